// A small DevTools protocol client for the real window's page: plain DevTools messages over a WebSocket,
// because Qt WebEngine's browser end does not take Playwright's connectOverCDP. Node 22 and later have a
// WebSocket of their own; older ones (Debian's Node 18) take the one of the `ws` package.
const WebSocketClient = globalThis.WebSocket ?? (await import('ws')).WebSocket;

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page of the window, once the helper's DevTools port lists it (within `timeout` ms).
export async function connect(port, timeout = 30000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json`)).json();
      const page = list.find((target) => target.type === 'page' && target.url === 'velto://app/index.html');
      if (page) {
        return await open(page.webSocketDebuggerUrl);
      }
    } catch (error) {
      if (Date.now() > deadline) {
        throw new Error(`no window page on port ${port}: ${error}`);
      }
    }
    if (Date.now() > deadline) {
      throw new Error(`no window page on port ${port}`);
    }
    await sleep(100);
  }
}

async function open(address) {
  const socket = new WebSocketClient(address);
  await new Promise((resolve, reject) => {
    socket.onopen = resolve;
    socket.onerror = () => reject(new Error('cannot reach ' + address));
  });
  let next = 0;
  const waiting = new Map();
  socket.onmessage = (message) => {
    const data = JSON.parse(message.data);
    if (waiting.has(data.id)) {
      waiting.get(data.id)(data);
      waiting.delete(data.id);
    }
  };
  socket.onclose = () => {
    for (const resolve of waiting.values()) {
      resolve({ closed: true });
    }
    waiting.clear();
  };

  // Sends one DevTools command and gives its whole reply: { result } or { error }, or { closed: true }
  // when the page went away first.
  function send(method, params = {}) {
    const id = ++next;
    return new Promise((resolve) => {
      waiting.set(id, resolve);
      socket.send(JSON.stringify({ id, method, params }));
    });
  }

  // Sends a command that must succeed and gives its result.
  async function command(method, params = {}) {
    const reply = await send(method, params);
    if (reply.closed) {
      throw new Error(`${method}: the page went away`);
    }
    if (reply.error) {
      throw new Error(`${method}: ${reply.error.message}`);
    }
    return reply.result;
  }

  // Evaluates in the page and gives the value, or { rejected: text } for a rejected promise.
  async function evaluate(expression) {
    const reply = await send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true });
    if (reply.closed) {
      return { closed: true };
    }
    if (reply.result.exceptionDetails) {
      const thrown = reply.result.exceptionDetails.exception;
      return { rejected: thrown && 'value' in thrown ? thrown.value : reply.result.exceptionDetails.text };
    }
    return reply.result.result.value;
  }

  return { send, command, evaluate, close: () => socket.close() };
}

// Evaluates until `check` holds for the value (at most `tries` times, 100 ms apart), and gives the
// last value.
export async function until(page, expression, check, tries = 100) {
  let value;
  for (let attempt = 0; attempt < tries; ++attempt) {
    value = await page.evaluate(expression);
    if (check(value)) {
      return value;
    }
    await sleep(100);
  }
  return value;
}

// A left click at the middle of the element that `finder` (an expression in the page) gives, through
// the browser's input as a person's mouse makes it: the element is scrolled into view first, and
// whatever stands on top of it at that point gets the click. Gives an error text, or null once clicked.
export async function click(page, finder) {
  const box = await page.evaluate(`(() => {
    const node = (${finder});
    if (!node) {
      return 'not found';
    }
    if (node.disabled) {
      return 'disabled';
    }
    node.scrollIntoView({ block: 'center', inline: 'center' });
    const rect = node.getBoundingClientRect();
    const x = rect.left + rect.width / 2;
    const y = rect.top + rect.height / 2;
    const top = document.elementFromPoint(x, y);
    if (top !== node && !node.contains(top)) {
      return 'covered by ' + (top ? top.outerHTML.slice(0, 80) : 'nothing');
    }
    return { x, y };
  })()`);
  if (typeof box !== 'object' || box === null || box.rejected !== undefined) {
    return typeof box === 'string' ? box : JSON.stringify(box);
  }
  for (const type of ['mousePressed', 'mouseReleased']) {
    await page.command('Input.dispatchMouseEvent', { type, x: box.x, y: box.y, button: 'left', clickCount: 1 });
  }
  return null;
}
