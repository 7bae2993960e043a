// Defines window.velto.invoke(command, args) before any script of the page runs: a Promise of the
// command's JSON result, rejected with its failure text. Calls made before the web channel is ready
// wait for it.
(function () {
  'use strict';
  const pending = new Map();
  const waiting = [];
  let host = null;
  let nextId = 1;

  function forward(id, command, args) {
    host.call(id, command, args);
  }

  function answered(line) {
    let answer;
    try {
      answer = JSON.parse(line);
    } catch (error) {
      return;
    }
    const call = pending.get(answer.answer);
    if (call === undefined) {
      return;
    }
    pending.delete(answer.answer);
    if (Object.prototype.hasOwnProperty.call(answer, 'error')) {
      call.reject(String(answer.error));
    } else {
      call.resolve(answer.result === undefined ? null : answer.result);
    }
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      let text;
      try {
        text = JSON.stringify(args === undefined || args === null ? {} : args);
      } catch (error) {
        reject('the arguments of ' + String(command) + ' cannot be written as JSON');
        return;
      }
      const id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      if (host === null) {
        waiting.push([id, String(command), text]);
      } else {
        forward(id, String(command), text);
      }
    });
  }

  Object.defineProperty(window, 'velto', {
    value: Object.freeze({ invoke: invoke }),
    writable: false,
    configurable: false,
    enumerable: true,
  });

  new QWebChannel(qt.webChannelTransport, function (channel) {
    host = channel.objects.velto;
    host.answered.connect(answered);
    for (const call of waiting.splice(0)) {
      forward(call[0], call[1], call[2]);
    }
  });
})();
