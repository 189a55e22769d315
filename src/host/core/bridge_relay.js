// The isolated-world half of the command bridge, in the top frame only. The
// page cannot reach this world, so the frame address it adds is the real one.
(function () {
  'use strict';
  const handler = window.webkit.messageHandlers.host_bridge;
  window.addEventListener('__host_invoke', function (event) {
    if (event.target !== window || !(event instanceof CustomEvent) || typeof event.detail !== 'string') return;
    handler.postMessage(JSON.stringify({ call: event.detail, url: window.location.href })).then(
      function (reply) {
        if (typeof reply !== 'string') return;
        window.dispatchEvent(new CustomEvent('__host_reply', { detail: reply }));
      },
      function () {});
  }, true);
})();
