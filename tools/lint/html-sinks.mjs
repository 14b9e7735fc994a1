// Fails when front-end source under the given folders writes HTML as text into the page:
// dangerouslySetInnerHTML, innerHTML, outerHTML, insertAdjacentHTML, document.write/writeln.
// The page builds every element through React, so none of these has a legitimate use, and each
// one would let a product name, a note or a back-end text become markup. Parsed with the
// TypeScript compiler the project already uses, so comments and strings never count.
// Test files (*.test.*) are not checked. Usage: node tools/lint/html-sinks.mjs DIR...
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import ts from 'typescript';

const SOURCE = /\.(ts|tsx|mts|js|mjs|jsx)$/;
// Tests build their fixtures as they like; they never reach the program.
const TEST = /\.test\.[a-z]+$/;
const SKIP = new Set(['node_modules', 'dist', 'build']);
const PROPERTIES = new Set(['innerHTML', 'outerHTML', 'insertAdjacentHTML']);

function* files(dir) {
  for (const name of readdirSync(dir)) {
    if (SKIP.has(name)) continue;
    const path = join(dir, name);
    if (statSync(path).isDirectory()) yield* files(path);
    else if (SOURCE.test(name) && !TEST.test(name)) yield path;
  }
}

function findings(path) {
  const text = readFileSync(path, 'utf8');
  const kind = path.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true, kind);
  const out = [];
  const report = (node, what) => {
    const { line, character } = source.getLineAndCharacterOfPosition(node.getStart(source));
    out.push(`${relative(process.cwd(), path)}:${line + 1}:${character + 1}: ${what}`);
  };
  const visit = (node) => {
    if (ts.isJsxAttribute(node) && node.name.getText(source) === 'dangerouslySetInnerHTML') {
      report(node, 'dangerouslySetInnerHTML');
    } else if (ts.isPropertyAccessExpression(node) || ts.isElementAccessExpression(node)) {
      const name = ts.isPropertyAccessExpression(node)
        ? node.name.text
        : ts.isStringLiteralLike(node.argumentExpression)
          ? node.argumentExpression.text
          : '';
      if (PROPERTIES.has(name)) report(node, name);
      const target = node.expression.getText(source);
      if ((name === 'write' || name === 'writeln') && /(^|\.)document$/.test(target)) report(node, `document.${name}`);
    } else if (ts.isPropertyAssignment(node) && node.name.getText(source) === 'dangerouslySetInnerHTML') {
      report(node, 'dangerouslySetInnerHTML');
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return out;
}

const roots = process.argv.slice(2);
if (roots.length === 0) {
  console.error('usage: node tools/lint/html-sinks.mjs DIR...');
  process.exit(2);
}
const all = roots.flatMap((root) => [...files(root)].flatMap(findings));
if (all.length > 0) {
  console.error(`HTML written as text into the page (build elements with React instead):\n${all.join('\n')}`);
  process.exit(1);
}
