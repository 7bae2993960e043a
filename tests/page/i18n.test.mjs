// The page's own texts in the person's language: its plural rules, placeholders and lookups (web/i18n.js
// run under Node), the catalogues the build writes from po/, and the page following the snapshot's
// language in Chromium.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { generatedDir, pageFiles, pageOpener, root, snapshot, webDir } from './support.mjs';

// A module without imports, as the page loads it.
const moduleOf = (file) => import('data:text/javascript,' + encodeURIComponent(readFileSync(file, 'utf8')));
const i18n = await moduleOf(path.join(webDir, 'i18n.js'));
const { fill, install, nt, pluralRule, pt, t } = i18n;

const RULES = {
  de: 'nplurals=2; plural=(n != 1);',
  fr: 'nplurals=2; plural=(n > 1);',
  ar: 'nplurals=6; plural=(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5);',
};
// A catalogue whose every plural form names its index, so that the form chosen shows.
function catalogueOf(language, plural_forms, messages = {}) {
  const { nplurals } = pluralRule(plural_forms) ?? { nplurals: 2 };
  const forms = Array.from({ length: nplurals }, (_, i) => `form ${i}: {count}`);
  return { language, plural_forms, messages: { '{count} file': forms, ...messages } };
}
const COUNTS = [0, 1, 2, 3, 11, 100, 101];

test('plural forms: each language picks its form for 0, 1, 2, 3, 11, 100 and 101', () => {
  const cases = [
    ['de', RULES.de, [1, 0, 1, 1, 1, 1, 1]],
    ['fr', RULES.fr, [0, 0, 1, 1, 1, 1, 1]],
    ['ar', RULES.ar, [0, 1, 2, 3, 4, 5, 5]],
    // C's precedence: && before ||, comparisons before both, parentheses first (Russian's rule).
    [
      'ru',
      'nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);',
      [2, 0, 1, 1, 2, 2, 0],
    ],
    // || and && give 1 or 0, as in C, not one of their operands; ! of a number is 0 or 1.
    ['x-logic', 'nplurals=3; plural=(n || 0) + !n;', [1, 1, 1, 1, 1, 1, 1]],
    // Integer division, left to right; an index past the forms is the first form's, as in gettext.
    ['x-arithmetic', 'nplurals=9; plural=n * 2 / 3 + n % 2;', [0, 1, 1, 3, 8, 0, 0]],
    ['x-left', 'nplurals=9; plural=n + 9 - 3 - 2;', [4, 5, 6, 7, 0, 0, 0]],
  ];
  for (const [language, rule, forms] of cases) {
    assert.ok(install(catalogueOf(language, rule)), language);
    assert.deepEqual(
      COUNTS.map((n) => nt('{count} file', '{count} files', n)),
      forms.map((form) => `form ${form}: {count}`),
      `${language}: ${rule}`,
    );
  }
  install(null);
});

test('a Plural-Forms that is not a plain C expression over n is refused, and English rule takes its place', () => {
  const junk = [
    'nplurals=2; plural=alert(1);',
    'nplurals=2; plural=n; x',
    'nplurals=2; plural=this.constructor;',
    'nplurals=2; plural=n = 1;',
    'nplurals=2; plural=(n != 1;',
    'nplurals=2; plural=n ? 1;',
    'nplurals=2; plural=1e3;',
    'nplurals=2; plural=;',
    'nplurals=0; plural=0;',
    'plural=(n != 1);',
    'nplurals=2; plural=' + '('.repeat(200) + 'n' + ')'.repeat(200) + ';',
    'nplurals=2; plural=' + '!'.repeat(200) + 'n;',
  ];
  for (const rule of junk) {
    assert.equal(pluralRule(rule), null, rule.slice(0, 60));
    assert.ok(install({ language: 'xx', plural_forms: rule, messages: { '{count} file': ['one', 'other'] } }));
    assert.deepEqual([0, 1, 2].map((n) => nt('{count} file', '{count} files', n)), ['other', 'one', 'other'], rule.slice(0, 60));
  }
  install(null);
});

test('fill: placeholders by name in any order, doubled braces, and unknown names kept as written', () => {
  const cases = [
    ['{count} of {total}', { count: 3, total: 7 }, '3 of 7'],
    ['{total}: {count}', { count: 3, total: 7 }, '7: 3'],
    ['{{count}} is {count}', { count: 3 }, '{count} is 3'],
    ['}} and {{', {}, '} and {'],
    ['{unknown} {count}', { count: 3 }, '{unknown} 3'],
    ['{count', { count: 3 }, '{count'],
    ['{}', { count: 3 }, '{}'],
    // A value is never read again as a pattern.
    ['{path}', { path: '{count}/x' }, '{count}/x'],
    ['{toString}', {}, '{toString}'],
  ];
  for (const [pattern, values, filled] of cases) {
    assert.equal(fill(pattern, values), filled, pattern);
  }
});

test('lookups: a translation where the catalogue has one, the English text everywhere else', () => {
  install({
    language: 'de',
    plural_forms: RULES.de,
    messages: {
      Status: 'Zustand',
      'change\u0004added': 'hinzugefügt',
      Pause: ['not', 'a text'],
      Resume: 7,
      '{count} file': ['{count} Datei'],
    },
  });
  const cases = [
    [t('Status'), 'Zustand'],
    [pt('change', 'added'), 'hinzugefügt'],
    [t('added'), 'added', 'a context keeps its text apart'],
    [t('Pause'), 'Pause', 'plural forms are no text'],
    [t('Resume'), 'Resume', 'a number is no text'],
    [t('constructor'), 'constructor', "an object's own members are no texts"],
    [nt('{count} file', '{count} files', 1), '{count} Datei'],
    [nt('{count} file', '{count} files', 2), '{count} files', 'a form the catalogue lacks is English'],
    [nt('{count} dir', '{count} dirs', 1), '{count} dir'],
  ];
  for (const [shown, expected, why] of cases) {
    assert.equal(shown, expected, why);
  }
  install(null);
  assert.equal(t('Status'), 'Status');
  assert.equal(i18n.language(), 'en');
});

test('the catalogues the build writes from po/ are what the page installs', async () => {
  const catalogues = pageFiles.filter((name) => /^i18n-.+\.js$/.test(name));
  assert.ok(catalogues.length > 0, 'web/files.txt lists no catalogue');
  for (const name of catalogues) {
    const language = name.slice('i18n-'.length, -'.js'.length);
    const catalogue = (await moduleOf(path.join(generatedDir, name))).default;
    assert.equal(catalogue.language, language, name);
    const rule = pluralRule(catalogue.plural_forms);
    assert.ok(rule, `${name}: the page cannot read its Plural-Forms ${catalogue.plural_forms}`);
    for (const [key, value] of Object.entries(catalogue.messages)) {
      assert.ok(typeof value === 'string' || value.length === rule.nplurals, `${name}: ${key}`);
    }
    assert.ok(install(catalogue), name);
  }
  install(null);
});

test('a .po becomes the catalogue of its translated entries', async (t) => {
  const dir = mkdtempSync(path.join(tmpdir(), 'velto-page-catalogue-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  const po = path.join(dir, 'fr.po');
  writeFileSync(
    po,
    [
      '# A translator\'s comment.',
      'msgid ""',
      'msgstr ""',
      '"Language: fr\\n"',
      '"Plural-Forms: nplurals=2; plural=(n > 1);\\n"',
      '',
      '#: web/state.js',
      'msgid "Status"',
      'msgstr "État"',
      '',
      'msgid "Quoted \\"{name}\\"\\tand\\\\ continued"',
      'msgstr ""',
      '"Cité \\"{name}\\"\\t"',
      '"et\\\\ suivi"',
      '',
      'msgctxt "change"',
      'msgid "added"',
      'msgstr "ajouté"',
      'msgid "{count} file"',
      'msgid_plural "{count} files"',
      'msgstr[0] "{count} fichier"',
      'msgstr[1] "{count} fichiers"',
      '',
      '#, fuzzy, no-c-format',
      'msgid "Pause"',
      'msgstr "Peut-être"',
      '',
      'msgid "Resume"',
      'msgstr ""',
      '',
      'msgid "{count} dir"',
      'msgid_plural "{count} dirs"',
      'msgstr[0] "{count} dossier"',
      'msgstr[1] ""',
      '',
      '#~ msgid "Gone"',
      '#~ msgstr "Parti"',
      '',
    ].join('\n'),
  );
  const script = path.join(webDir, '../cmake/page_catalogue.py');
  const output = path.join(dir, 'out', 'i18n-fr.js');
  execFileSync('python3', [script, 'fr', po, output]);
  assert.deepEqual((await moduleOf(output)).default, {
    language: 'fr',
    plural_forms: 'nplurals=2; plural=(n > 1);',
    messages: {
      'Quoted "{name}"\tand\\ continued': 'Cité "{name}"\tet\\ suivi',
      Status: 'État',
      'change\u0004added': 'ajouté',
      '{count} file': ['{count} fichier', '{count} fichiers'],
    },
  });
  // A catalogue is only ever the language it is named for.
  assert.throws(() => execFileSync('python3', [script, 'de', po, path.join(dir, 'i18n-de.js')], { stdio: 'pipe' }), /not 'de'/);
});

// ---- the page in Chromium ----

const open = pageOpener();

test("the page's texts follow the snapshot's language, its layout the language's direction", async (t) => {
  const catalogues = {
    de: catalogueOf('de', RULES.de, {
      'Recent activity': 'Letzte Aktivität',
      Views: 'Ansichten',
      'Last {count} day': ['Letzter {count} Tag', 'Letzte {count} Tage'],
    }),
    ar: catalogueOf('ar', RULES.ar, { 'Recent activity': 'النشاط الأخير' }),
  };
  const cases = [
    { language: 'de', lang: 'de', dir: 'ltr', recent: 'Letzte Aktivität', week: 'Letzte 7 Tage', views: 'Ansichten' },
    { language: 'ar', lang: 'ar', dir: 'rtl', recent: 'النشاط الأخير', week: 'Last 7 days', views: 'Views' },
    // No catalogue for it: the page's texts stay English, the document says what the tray's are in.
    { language: 'pt_BR', lang: 'pt-BR', dir: 'ltr', recent: 'Recent activity', week: 'Last 7 days', views: 'Views' },
  ];
  for (const expected of cases) {
    const p = await open(snapshot([root('r1', { name: 'Documents' })], { language: expected.language }), { catalogues });
    t.after(() => p.close());
    const shown = {
      language: expected.language,
      lang: await p.page.getAttribute('html', 'lang'),
      dir: await p.page.getAttribute('html', 'dir'),
      recent: await p.text('#tabs [data-tab="recent"]'),
      week: await p.text('#deleted-days option[value="7"]'),
      views: await p.page.getAttribute('#tabs', 'aria-label'),
    };
    assert.deepEqual(shown, expected);
    // A name from outside is isolated from the sentence around it.
    assert.equal(await p.text('#content .card .name bdi'), 'Documents');
    assert.deepEqual(await p.errors(), []);

    // Back in English: English texts, laid out left to right.
    await p.snapshot(snapshot([root('r1')], { language: 'en' }));
    assert.equal(await p.text('#tabs [data-tab="recent"]'), 'Recent activity');
    assert.equal(await p.page.getAttribute('html', 'lang'), 'en');
    assert.equal(await p.page.getAttribute('html', 'dir'), 'ltr');
  }
});
