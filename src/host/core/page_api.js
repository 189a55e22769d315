// The page-world bootstrap: the top frame's command and event API. The
// native side appends the call with the run's invoke key and whether the
// global API object is exposed.
(function (invokeKey, exposeGlobal) {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__HOST_INTERNALS__')) return;

  // Taken now, before the page's own scripts can replace them.
  const dispatch = EventTarget.prototype.dispatchEvent.bind(window);
  const CustomEventCtor = window.CustomEvent;
  const stringify = JSON.stringify;
  const parse = JSON.parse;

  const pending = new Map();
  const listeners = new Map();
  let nextCall = 1;
  let nextListener = 1;

  window.addEventListener('__host_reply', function (event) {
    if (typeof event.detail !== 'string') return;
    let reply;
    try {
      reply = parse(event.detail);
    } catch (e) {
      return;
    }
    const entry = pending.get(reply.id);
    if (!entry) return;
    pending.delete(reply.id);
    (reply.ok ? entry.resolve : entry.reject)(reply.value);
  });

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const id = nextCall++;
      let detail;
      try {
        detail = stringify({ id: id, cmd: String(cmd), key: invokeKey, args: args === undefined ? {} : args });
      } catch (e) {
        reject(String(e));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      dispatch(new CustomEventCtor('__host_invoke', { detail: detail }));
    });
  }

  function deliver(event, payloadText) {
    const payload = parse(payloadText);
    listeners.forEach(function (entry, id) {
      if (entry.event !== event) return;
      try {
        entry.handler({ event: event, id: id, payload: payload });
      } catch (e) {
        console.error(e);
      }
    });
  }

  function listen(event, handler) {
    const id = nextListener++;
    listeners.set(id, { event: event, handler: handler });
    return invoke('plugin:event|listen', { event: event, handler: id }).then(
      function () {
        return function unlisten() {
          listeners.delete(id);
          return invoke('plugin:event|unlisten', { event: event, eventId: id });
        };
      },
      function (error) {
        listeners.delete(id);
        throw error;
      });
  }

  Object.defineProperty(window, '__HOST_INTERNALS__', {
    value: Object.freeze({ invoke: invoke, deliver: deliver }),
  });

  if (exposeGlobal) {
    window.__HOST__ = {
      core: { invoke: invoke },
      event: {
        listen: listen,
        emit: function (event, payload) {
          return invoke('plugin:event|emit', { event: event, payload: payload });
        },
        emitTo: function (target, event, payload) {
          return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
        },
      },
    };
  }
})
