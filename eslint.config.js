// ESLint for the window's page (web/), the window helper's bridge script and the page tests
// (tests/page/); run by the test command. ESLint and its packages are installed in
// tests/page/node_modules with the page tests' other packages, so they are found from there.
const path = require('node:path');
const { createRequire } = require('node:module');

const fromPageTests = createRequire(path.join(__dirname, 'tests/page/package.json'));
const js = fromPageTests('@eslint/js');
const globals = fromPageTests('globals');

const faults = {
  eqeqeq: 'error',
  'no-undef': 'error',
  'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
  // A use before the declaration in the same scope throws; from a function called later it does not.
  'no-use-before-define': ['error', { functions: false, classes: false, variables: false }],
  'array-callback-return': 'error',
  'no-self-compare': 'error',
  'no-template-curly-in-string': 'error',
  'no-unmodified-loop-condition': 'error',
  'no-unreachable-loop': 'error',
};

module.exports = [
  js.configs.recommended,
  {
    files: ['web/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.browser },
    rules: {
      ...faults,
      // What comes from outside goes into the page as text, never as markup.
      'no-restricted-properties': [
        'error',
        { property: 'innerHTML', message: 'build nodes with el() and textContent' },
        { property: 'outerHTML', message: 'build nodes with el() and textContent' },
        { property: 'insertAdjacentHTML', message: 'build nodes with el() and textContent' },
        { object: 'document', property: 'write', message: 'build nodes with el() and textContent' },
      ],
    },
  },
  {
    // The window helper's bridge: a classic script injected before the page, after Qt's qwebchannel.js.
    files: ['src/window_helper/bridge.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: { ...globals.browser, QWebChannel: 'readonly', qt: 'readonly' },
    },
    rules: faults,
  },
  {
    // The tests run under Node, and hand some of their functions to the page to run there.
    files: ['tests/page/**/*.mjs'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
    rules: faults,
  },
];
