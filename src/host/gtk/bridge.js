// The page's bridge to the window host, injected at document start into the top frame of the
// application's own pages. The host appends "(config);" with the window's label and the key
// that marks this page's messages as its own; neither leaves this closure except the label.
(function (config) {
  "use strict";
  const channel = window.webkit.messageHandlers.quenlow;
  const listeners = new Map();
  let nextId = 1;

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      let message;
      try {
        message = JSON.stringify({ id: nextId++, cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (error) {
        reject(String(error));
        return;
      }
      channel.postMessage(config.key + message).then(
        (text) => {
          let answer;
          try {
            answer = JSON.parse(text);
          } catch (error) {
            reject("invalid answer from the host");
            return;
          }
          if ("err" in answer) reject(answer.err);
          else resolve(answer.ok);
        },
        (error) => reject(String((error && error.message) || error)),
      );
    });
  }

  function listen(event, handler) {
    const subscription = { handler };
    let subscriptions = listeners.get(event);
    if (!subscriptions) {
      subscriptions = new Set();
      listeners.set(event, subscriptions);
    }
    subscriptions.add(subscription);
    return () => {
      subscriptions.delete(subscription);
    };
  }

  function deliver(event, payload) {
    const subscriptions = listeners.get(event);
    if (!subscriptions) return 0;
    for (const subscription of [...subscriptions]) {
      try {
        subscription.handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
    return subscriptions.size;
  }

  // Called by the host with event messages ({"event","payload"} texts), in emit order.
  function dispatch(messages) {
    for (const text of messages) {
      let message;
      try {
        message = JSON.parse(text);
      } catch (error) {
        continue;
      }
      deliver(message.event, message.payload);
    }
  }

  // Called by the host when the window is asked to close: true when the page listens and so
  // decides itself (it ends the window with plugin:window|destroy).
  function closeRequested() {
    return deliver("window://close-requested", null) > 0;
  }

  const hidden = { value: Object.freeze({ dispatch, closeRequested }) };
  Object.defineProperty(window, "__QUENLOW_HOST__", hidden);
  Object.defineProperty(window, "__QUENLOW__", {
    value: Object.freeze({ invoke, listen, windowLabel: config.label }),
    enumerable: true,
  });
})
