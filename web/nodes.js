// Building nodes: everything from outside goes in through textContent or text nodes, never as markup.

export const $ = (id) => document.getElementById(id);

// el('div', 'a b', child, 'text', ...): an element with classes and children; strings become text nodes.
export function el(tag, className, ...children) {
  const node = document.createElement(tag);
  if (className) {
    node.className = className;
  }
  for (const child of children) {
    if (child === null || child === undefined || child === false) {
      continue;
    }
    node.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
  }
  return node;
}

// Without `onClick` the button is left to a listener on the list it stands in.
export function button(label, onClick, options = {}) {
  const node = el('button', options.className || 'act', label);
  node.type = 'button';
  node.disabled = Boolean(options.disabled);
  if (options.title) {
    node.title = options.title;
  }
  if (onClick) {
    node.addEventListener('click', onClick);
  }
  return node;
}

export function dot(light) {
  const node = el('span', 'dot ' + light);
  node.setAttribute('aria-hidden', 'true');
  return node;
}

export function card(...children) {
  return el('section', 'card', ...children);
}

export function rootTitle(root) {
  return el(
    'div',
    'title',
    el('h2', '', dot(root.light), el('span', 'name', root.name), el('span', 'light-word', root.light_word)),
    el('div', 'path', root.path),
  );
}

export function empty(text) {
  return el('div', 'empty', text);
}
