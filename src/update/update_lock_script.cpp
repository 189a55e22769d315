/*
 * Supplies the page script that locks the main window during a forced update.
 */
#include "update/update_lock_script.h"

namespace kiru {

std::string_view update_lock_script() {
    // The window flag makes a repeat evaluation do nothing, so a second lock adds no second style
    // or listeners; passive: false lets preventDefault cancel wheel and touch scrolling.
    return R"JS((function () {
  if (window.__kiruUpdateLock) return;
  window.__kiruUpdateLock = true;
  var style = document.createElement('style');
  style.id = '__kiru-update-lock-style';
  style.textContent = [
    'html, body { overflow: hidden !important; }',
    'body::after {',
    '  content: "";',
    '  position: fixed;',
    '  inset: 0;',
    '  z-index: 2147483647;',
    '  background: rgba(15, 23, 42, 0.45);',
    '  pointer-events: auto;',
    '}'
  ].join('\n');
  (document.head || document.documentElement).appendChild(style);
  var block = function (event) { event.preventDefault(); };
  window.__kiruUpdateBlock = block;
  ['wheel', 'touchmove', 'keydown'].forEach(function (name) {
    window.addEventListener(name, block, { passive: false, capture: true });
  });
})();)JS";
}

}  // namespace kiru
