/*
 * Holds two page scripts as raw string literals. Each sets a window flag so that a second run does
 * nothing. Each acts only when the user agent contains KIRUClient, in any case, and the host
 * bridge's invoke exists.
 */
#include "shell/page_scripts.h"

namespace kiru {

// window.print becomes a call to the print_page command. If that rejects, the native print bound
// at install time runs instead. Outside the client or without the bridge, the native print runs
// directly. The user agent is tested at each call, not once.
std::string_view print_patch_script() {
    return R"js((function () {
  if (window.__kiruPrintPatched) return;
  window.__kiruPrintPatched = true;

  var nativePrint = window.print.bind(window);

  function inClient() {
    var ua = (typeof navigator !== 'undefined' && navigator.userAgent) || '';
    return /KIRUClient/i.test(ua);
  }

  function canInvoke() {
    var api = window.__HOST__;
    return !!(api && api.core && typeof api.core.invoke === 'function');
  }

  window.print = function () {
    if (inClient() && canInvoke()) {
      window.__HOST__.core.invoke('print_page').catch(function (err) {
        console.warn('[kiru] print_page failed, fallback to window.print', err);
        try {
          nativePrint();
        } catch (ignored) {}
      });
      return;
    }
    nativePrint();
  };
})();
)js";
}

std::string_view link_patch_script() {
    return R"js((function () {
  if (window.__kiruLinkPatched) return;
  window.__kiruLinkPatched = true;

  var ua = (typeof navigator !== 'undefined' && navigator.userAgent) || '';
  if (!/KIRUClient/i.test(ua)) return;

  function canInvoke() {
    var api = window.__HOST__;
    return !!(api && api.core && typeof api.core.invoke === 'function');
  }

  function opensNewWindow(target) {
    if (target === null) return false;
    var name = target.trim().toLowerCase();
    return name !== '' && name !== '_self' && name !== '_top' && name !== '_parent';
  }

  document.addEventListener('click', function (event) {
    if (event.defaultPrevented) return;
    if (event.button !== 0 && event.button !== 1) return;

    var start = event.target;
    var link = start && typeof start.closest === 'function' ? start.closest('a[href]') : null;
    if (!link) return;

    if (!opensNewWindow(link.getAttribute('target'))) return;

    // The href as written: fragments and script addresses stay with the page.
    var href = link.getAttribute('href') || '';
    if (href === '' || href.charAt(0) === '#' || /^javascript:/i.test(href)) return;

    var url;
    try {
      url = new URL(href, document.URL);
    } catch (invalid) {
      return;
    }
    if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
    if (!canInvoke()) return;

    event.preventDefault();
    window.__HOST__.core.invoke('open_external_url', { url: url.href }).catch(function (err) {
      console.warn('[kiru] open_external_url failed', err);
    });
  }, true);
})();
)js";
}

}  // namespace kiru
