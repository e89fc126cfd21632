// Finds circles among the page's module imports: groups of modules that import one another, directly
// or through others (strongly connected components of the import graph). Imports run one way, so
// every group of more than one module is listed and the run fails.
//   node tools/import-cycles.mjs [frontend]

import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';

const root = resolve(process.argv[2] || 'frontend');
const SKIP = new Set(['node_modules', 'vendor']);

/** @param {string} dir @param {string[]} out */
function modules(dir, out = []) {
  for (const name of readdirSync(dir)) {
    if (SKIP.has(name)) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) modules(path, out);
    else if (path.endsWith('.js')) out.push(path);
  }
  return out;
}

// Static imports and re-exports with a relative path: `import … from './x.js'`, `import './x.js'`,
// `export … from './x.js'`. Type-only references in JSDoc (`import('./x.js')`) load nothing.
const IMPORT = /(?:import|export)\s[^'"`;]*?from\s*['"]([^'"]+)['"]|import\s*['"]([^'"]+)['"]/g;

const files = modules(root);
const known = new Set(files);
/** @type {Map<string, string[]>} */
const imports = new Map();
for (const file of files) {
  const targets = new Set();
  for (const match of readFileSync(file, 'utf8').matchAll(IMPORT)) {
    const target = match[1] || match[2];
    if (target.startsWith('.')) targets.add(resolve(dirname(file), target));
  }
  imports.set(file, [...targets].filter((t) => known.has(t)));
}

// Tarjan's algorithm.
let counter = 0;
const index = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
/** @type {string[][]} */
const circles = [];

/** @param {string} file */
function visit(file) {
  index.set(file, counter);
  low.set(file, counter);
  counter += 1;
  stack.push(file);
  onStack.add(file);
  for (const target of imports.get(file) || []) {
    if (!index.has(target)) {
      visit(target);
      low.set(file, Math.min(low.get(file), low.get(target)));
    } else if (onStack.has(target)) {
      low.set(file, Math.min(low.get(file), index.get(target)));
    }
  }
  if (low.get(file) !== index.get(file)) return;
  const group = [];
  let member;
  do {
    member = stack.pop();
    onStack.delete(member);
    group.push(member);
  } while (member !== file);
  if (group.length > 1) circles.push(group);
}

for (const file of files) if (!index.has(file)) visit(file);

for (const group of circles) console.log(`${group.length} files: ${group.map((f) => relative(root, f)).sort().join(' ')}`);
console.log(`${circles.length} circles among ${files.length} modules`);
process.exitCode = circles.length ? 1 : 0;
