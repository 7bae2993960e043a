// Fails when the page's modules import each other in a circle, or import a module the window does not
// serve (one web/files.txt does not list). Usage: node tests/page/import_cycles.mjs [WEB_DIR]
// Reads the static imports (`import … from './x.js'`, `export … from './x.js'`, `import './x.js'`)
// of web/*.js; a listed module the build writes (tabs.js) imports nothing.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = path.resolve(process.argv[2] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '../../web'));
const listed = readFileSync(path.join(webDir, 'files.txt'), 'utf8')
  .split('\n')
  .map((line) => line.trim())
  .filter((line) => line !== '' && !line.startsWith('#'));

const importPattern = /(?:^|[;\n])\s*(?:import|export)\s+(?:[^'";]*?\s+from\s+)?['"]([^'"]+)['"]/g;

function importsOf(name) {
  const file = path.join(webDir, name);
  if (!existsSync(file)) {
    return [];
  }
  const text = readFileSync(file, 'utf8').replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, '');
  return [...text.matchAll(importPattern)].map((match) => path.posix.normalize(match[1]).replace(/^\.\//, ''));
}

const faults = [];
const modules = readdirSync(webDir).filter((name) => name.endsWith('.js'));
const graph = new Map(modules.map((name) => [name, importsOf(name)]));
for (const [name, imports] of graph) {
  if (!listed.includes(name)) {
    faults.push(`${name} is not in web/files.txt, so the window does not serve it`);
  }
  for (const target of imports) {
    if (!listed.includes(target)) {
      faults.push(`${name} imports ${target}, which web/files.txt does not list`);
    }
    if (!graph.has(target)) {
      graph.set(target, importsOf(target));
    }
  }
}

// Depth first; a module met again while still on the path closes a circle.
const state = new Map();
const reported = new Set();
function visit(name, trail) {
  if (state.get(name) === 'done') {
    return;
  }
  if (state.get(name) === 'on path') {
    const circle = [...trail.slice(trail.indexOf(name)), name];
    const key = [...circle.slice(0, -1)].sort().join(' ');
    if (!reported.has(key)) {
      reported.add(key);
      faults.push('import cycle: ' + circle.join(' → '));
    }
    return;
  }
  state.set(name, 'on path');
  for (const target of graph.get(name) ?? []) {
    visit(target, [...trail, name]);
  }
  state.set(name, 'done');
}
for (const name of [...graph.keys()].sort()) {
  visit(name, []);
}

if (faults.length) {
  for (const fault of faults) {
    console.error('page imports: ' + fault);
  }
  process.exit(1);
}
console.log(`page imports: ${graph.size} modules, no cycle`);
