// Building nodes: everything from outside goes in through textContent or text nodes, never as markup.
import { fillParts } from './i18n.js';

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

// A name, path, version, time or size from outside, isolated from the text around it: it reads in
// its own direction inside a sentence of the other (a Latin path in Arabic), and its neutral
// characters (/ . - : and spaces between numbers) do not take the surrounding direction.
export function bdi(text) {
  return el('bdi', '', text);
}

// The same for a text that can hold no element (a title, an aria-label): Unicode's isolates, where
// the page is laid out from right to left.
export function isolated(text) {
  return document.documentElement.dir === 'rtl' ? '\u2068' + text + '\u2069' : text;
}

// A translated sentence's parts as children for el(): each value given as a node stays one.
export function sentence(pattern, values) {
  return fillParts(pattern, values).map((part) => (part instanceof Node ? part : String(part)));
}

// Children for el(): the items (a text, or a sentence's parts) one after the other, with a
// separator between them.
export function joined(items, separator = ' · ') {
  return items.flatMap((item, i) => [...(i ? [separator] : []), ...(Array.isArray(item) ? item : [item])]);
}

export function rootTitle(root) {
  return el(
    'div',
    'title',
    el('h2', '', dot(root.light), el('span', 'name', bdi(root.name)), el('span', 'light-word', root.light_word)),
    el('div', 'path', bdi(root.path)),
  );
}

export function empty(text) {
  return el('div', 'empty', text);
}
