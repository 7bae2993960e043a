// The page's own texts in the person's language, from the catalogues the tray's texts come from.
// English is the key: a text no catalogue has, or every text while none is installed, shows in
// English as written here. The names are the ones the template's extraction looks for
// (t, nt:1,2, pt:1c,2), so every text passed to them must be one plain string literal.

// English's plural rule, which gettext also takes where a catalogue's rule cannot be read.
const englishPlural = (n) => (n === 1 ? 0 : 1);
const english = { language: 'en', nplurals: 2, plural: englishPlural, messages: new Map() };
let installed = english;
let loads = 0;

// A language code as gettext names catalogues: "de", "pt_BR", "sr@latin", "en@pseudo".
const LANGUAGE_CODE = /^[A-Za-z]{2,3}(?:_[A-Za-z0-9]+)?(?:@[A-Za-z0-9]+)?$/;
// Languages written from right to left (as the tray's i18n::right_to_left has them).
const RIGHT_TO_LEFT = new Set(['ar', 'dv', 'fa', 'he', 'ps', 'sd', 'ug', 'ur']);

export function t(text) {
  const found = installed.messages.get(text);
  return typeof found === 'string' ? found : text;
}

// The form of `singular`/`plural` that the language uses for the count `n`.
export function nt(singular, plural, n) {
  const count = Number.isFinite(n) ? Math.trunc(Math.abs(n)) : 0;
  const forms = installed.messages.get(singular);
  if (Array.isArray(forms)) {
    const form = forms[installed.plural(count)];
    if (typeof form === 'string') {
      return form;
    }
  }
  return englishPlural(count) === 0 ? singular : plural;
}

// For one English word that means two things: `context` tells them apart for the translator.
export function pt(context, text) {
  const found = installed.messages.get(context + '\u0004' + text);
  return typeof found === 'string' ? found : text;
}

// `pattern` cut at its placeholders: strings, and each "{name}" that `values` has replaced by its
// value as given (a node stays a node). "{{" and "}}" stand for the braces themselves; a name
// without a value stays as it is written, so that a mistake in a translation shows.
export function fillParts(pattern, values) {
  const parts = [];
  let text = '';
  let at = 0;
  while (at < pattern.length) {
    const c = pattern[at];
    if ((c === '{' || c === '}') && pattern[at + 1] === c) {
      text += c;
      at += 2;
      continue;
    }
    if (c === '{') {
      const close = pattern.indexOf('}', at + 1);
      const name = close < 0 ? '' : pattern.slice(at + 1, close);
      if (close >= 0 && Object.hasOwn(values, name)) {
        if (text !== '') {
          parts.push(text);
          text = '';
        }
        parts.push(values[name]);
        at = close + 1;
        continue;
      }
    }
    text += c;
    at += 1;
  }
  if (text !== '') {
    parts.push(text);
  }
  return parts;
}

// `pattern` with each "{name}" replaced by its value, as text.
export function fill(pattern, values) {
  return fillParts(pattern, values).map(String).join('');
}

// ---- gettext's plural rule ----
// Plural-Forms is "nplurals=N; plural=EXPRESSION;", EXPRESSION in C over the count n. It is read
// here, never run as script: integers, n, ! ?: || && == != < > <= >= + - * / % and parentheses,
// nothing else. Gives a function from the count to a form's index, or null for anything else.

const TOKEN = /\s*(\d+|n|\|\||&&|==|!=|<=|>=|[!?:<>+\-*/%()])/y;
const MAX_TOKENS = 400;
const MAX_DEPTH = 40;

function tokens(text) {
  const list = [];
  TOKEN.lastIndex = 0;
  while (TOKEN.lastIndex < text.length) {
    const at = TOKEN.lastIndex;
    const match = TOKEN.exec(text);
    if (!match) {
      if (text.slice(at).trim() === '') {
        break;
      }
      return null;
    }
    list.push(match[1]);
    if (list.length > MAX_TOKENS) {
      return null;
    }
  }
  return list;
}

const BINARY = [
  ['||', (a, b) => a !== 0 || b !== 0],
  ['&&', (a, b) => a !== 0 && b !== 0],
  ['==', (a, b) => a === b, '!=', (a, b) => a !== b],
  ['<', (a, b) => a < b, '>', (a, b) => a > b, '<=', (a, b) => a <= b, '>=', (a, b) => a >= b],
  ['+', (a, b) => a + b, '-', (a, b) => a - b],
  ['*', (a, b) => a * b, '/', (a, b) => (b === 0 ? 0 : Math.trunc(a / b)), '%', (a, b) => (b === 0 ? 0 : a % b)],
];
const number = (value) => (typeof value === 'boolean' ? Number(value) : value);

// Recursive descent in C's order of precedence; each step gives a function of n.
function parser(list) {
  let at = 0;
  let depth = 0;
  const peek = () => list[at];
  const expect = (token) => {
    if (list[at] !== token) {
      throw new SyntaxError('expected ' + token);
    }
    at += 1;
  };
  function conditional() {
    if (++depth > MAX_DEPTH) {
      throw new SyntaxError('too deep');
    }
    const test = binary(0);
    let result = test;
    if (peek() === '?') {
      at += 1;
      const yes = conditional();
      expect(':');
      const no = conditional();
      result = (n) => (test(n) !== 0 ? yes(n) : no(n));
    }
    depth -= 1;
    return result;
  }
  function binary(level) {
    if (level === BINARY.length) {
      return unary();
    }
    let left = binary(level + 1);
    for (;;) {
      const operators = BINARY[level];
      const index = operators.indexOf(peek());
      if (index < 0 || index % 2 !== 0) {
        return left;
      }
      at += 1;
      const apply = operators[index + 1];
      const [a, b] = [left, binary(level + 1)];
      left = (n) => number(apply(a(n), b(n)));
    }
  }
  function unary() {
    if (peek() === '!') {
      at += 1;
      if (++depth > MAX_DEPTH) {
        throw new SyntaxError('too deep');
      }
      const operand = unary();
      depth -= 1;
      return (n) => (operand(n) === 0 ? 1 : 0);
    }
    return primary();
  }
  function primary() {
    const token = list[at];
    at += 1;
    if (token === 'n') {
      return (n) => n;
    }
    if (token !== undefined && /^\d+$/.test(token)) {
      const value = Number(token);
      return () => value;
    }
    if (token === '(') {
      const inner = conditional();
      expect(')');
      return inner;
    }
    throw new SyntaxError('unexpected ' + token);
  }
  return () => {
    const whole = conditional();
    if (at !== list.length) {
      throw new SyntaxError('unexpected ' + list[at]);
    }
    return whole;
  };
}

// The rule of a Plural-Forms header: { nplurals, plural(n) }, or null when it is not one.
export function pluralRule(header) {
  const match = /^\s*nplurals\s*=\s*(\d+)\s*;\s*plural\s*=([^;]*);?\s*$/.exec(String(header));
  if (!match) {
    return null;
  }
  const nplurals = Number(match[1]);
  const list = tokens(match[2]);
  if (nplurals < 1 || !list || list.length === 0) {
    return null;
  }
  let expression;
  try {
    expression = parser(list)();
  } catch {
    return null;
  }
  // As gettext: an index the catalogue has no form for takes the first.
  const plural = (n) => {
    const index = expression(n);
    return index >= 0 && index < nplurals ? index : 0;
  };
  return { nplurals, plural };
}

// ---- catalogues ----

// Installs a catalogue as the page's build writes them ({language, plural_forms, messages}); gives
// whether it was one. A rule that cannot be read is English's; entries that are neither a text nor a
// list of texts are left out.
export function install(catalogue) {
  if (!catalogue || typeof catalogue.language !== 'string' || !catalogue.messages || typeof catalogue.messages !== 'object') {
    installed = english;
    return false;
  }
  const rule = pluralRule(catalogue.plural_forms) || { nplurals: 2, plural: englishPlural };
  const messages = new Map();
  for (const [key, value] of Object.entries(catalogue.messages)) {
    if (typeof value === 'string' || (Array.isArray(value) && value.every((form) => typeof form === 'string'))) {
      messages.set(key, value);
    }
  }
  installed = { language: catalogue.language, nplurals: rule.nplurals, plural: rule.plural, messages };
  return true;
}

// The language of the installed catalogue, "en" for none.
export function language() {
  return installed.language;
}

// Loads and installs the catalogue of `code` (a gettext language code) that the page's own origin
// serves as i18n-CODE.js; "en", a code that is not one, a catalogue that is missing or another
// language's leave English installed. Gives whether a catalogue was installed; never fails. Of loads
// that overlap, the one asked for last decides.
export async function useLanguage(code) {
  const ticket = ++loads;
  if (typeof code !== 'string' || code === 'en' || !LANGUAGE_CODE.test(code)) {
    installed = english;
    return false;
  }
  let catalogue = null;
  try {
    catalogue = (await import('./i18n-' + code + '.js')).default;
  } catch {
    catalogue = null;
  }
  if (ticket !== loads) {
    return false;
  }
  if (!catalogue || catalogue.language !== code) {
    installed = english;
    return false;
  }
  return install(catalogue);
}

// Whether `code` ("ar", "he_IL") is written from right to left.
export function rightToLeft(code) {
  return RIGHT_TO_LEFT.has(String(code).split(/[_@.-]/)[0]);
}

// `code` as HTML's lang attribute has languages: "pt_BR" is "pt-BR", and a modifier such as
// "@pseudo" a private-use subtag.
export function htmlLanguage(code) {
  if (typeof code !== 'string' || !LANGUAGE_CODE.test(code)) {
    return 'en';
  }
  const [base, modifier] = code.split('@');
  return base.replace('_', '-') + (modifier ? '-x-' + modifier : '');
}
