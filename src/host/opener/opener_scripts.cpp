/*
 * Holds the opener service's two page scripts as raw string literals. The link script routes
 * qualifying link clicks to "plugin:opener|open_url". The page API wraps the three opener commands
 * for page code.
 */
#include "host/opener/opener_scripts.h"

namespace host::opener {

std::string_view link_script() {
    // Clicks already handled, made without the main button, or made with Meta or Alt are ignored.
    // composedPath lets a link inside a shadow root be found. The default navigation is prevented
    // only once the bridge's invoke function exists, so without the bridge the browser keeps its
    // own handling.
    return R"js((function () {
  var OPENED_PROTOCOLS = ['http:', 'https:', 'mailto:', 'tel:'];

  function firstLinkOnPath(event) {
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node && typeof node.matches === 'function' && node.matches('a[href], area[href]')) return node;
    }
    return null;
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;

    var link = firstLinkOnPath(event);
    if (!link || !link.href) return;
    if (link.getAttribute('target') !== '_blank' && !event.ctrlKey && !event.shiftKey) return;

    var url;
    try {
      url = new URL(link.href);
    } catch (invalid) {
      return;
    }
    if (OPENED_PROTOCOLS.indexOf(url.protocol) === -1) return;

    var api = window.__HOST__;
    if (!api || !api.core || typeof api.core.invoke !== 'function') return;

    event.preventDefault();
    api.core.invoke('plugin:opener|open_url', { url: url.href });
  });
})();
)js";
}

std::string_view page_api_script() {
    // revealItemInDir wraps a single path in a one-element list, because the command accepts only
    // a non-empty array of strings.
    return R"js((function () {
  if (!window.__HOST__) return;

  // Looked up at each call, so a bridge set up after this script still serves.
  function invoke(command, args) {
    return window.__HOST__.core.invoke(command, args);
  }

  window.__HOST__.opener = {
    openUrl: function (url, openWith) {
      return invoke('plugin:opener|open_url', { url: url, with: openWith });
    },
    openPath: function (path, openWith) {
      return invoke('plugin:opener|open_path', { path: path, with: openWith });
    },
    revealItemInDir: function (path) {
      return invoke('plugin:opener|reveal_item_in_dir', { paths: Array.isArray(path) ? path : [path] });
    }
  };
})();
)js";
}

}  // namespace host::opener
