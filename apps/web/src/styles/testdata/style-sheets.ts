// The style sheets of the screens read as plain rules, for the tests that hold rules over all of
// them: what a rule selects, what it declares and under which at-rule it stands.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const WEB_STYLES = join(__dirname, '..');
/** The desktop shell's own sheet, loaded on the same page after the web sheets. */
const DESKTOP_SHEET = join(__dirname, '../../../../desktop/src/app/desktop.css');

export interface StyleRule {
  /** The selector list as written. */
  selector: string;
  /** The declarations, comments dropped. */
  body: string;
  /** The preludes of the at-rules around it, outermost first ("@media (max-width: 720px)"). */
  within: string[];
}

/** Every style rule of a sheet, at-rules opened; comments dropped. */
export function styleRules(css: string): StyleRule[] {
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  const rules: StyleRule[] = [];
  const open: Array<{ prelude: string; at: boolean }> = [];
  let start = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '{') {
      const prelude = text.slice(start, i).trim();
      const at = prelude.startsWith('@');
      // A style rule holds declarations only: its text runs to the next closing brace.
      if (!at) {
        const end = text.indexOf('}', i);
        rules.push({ selector: prelude, body: text.slice(i + 1, end), within: open.map((o) => o.prelude) });
        i = end;
      } else {
        open.push({ prelude, at });
      }
      start = i + 1;
    } else if (c === '}') {
      open.pop();
      start = i + 1;
    } else if (c === ';' && open.length === 0) {
      start = i + 1; // a statement at-rule (@import, @charset)
    }
  }
  return rules;
}

/** A list split at its top-level commas (not those inside parentheses). */
export function splitTopLevel(list: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (c === ',' && depth === 0) {
      out.push(list.slice(start, i).trim());
      start = i + 1;
    }
  }
  out.push(list.slice(start).trim());
  return out;
}

/** The value of each declaration of `property` in a rule's body, in order. */
export function declared(body: string, property: string): string[] {
  const values: string[] = [];
  for (const match of body.matchAll(/(?:^|;)\s*([\w-]+)\s*:([^;]*)/g)) {
    if (match[1] === property) values.push(match[2]!.trim());
  }
  return values;
}

/** The web app's sheets, and with `desktop` the shell's own sheet too, as [file name, text]. */
export function styleSheets({ desktop = false } = {}): Array<[string, string]> {
  const sheets: Array<[string, string]> = readdirSync(WEB_STYLES)
    .filter((f) => f.endsWith('.css'))
    .map((f) => [f, readFileSync(join(WEB_STYLES, f), 'utf8')]);
  if (desktop) sheets.push(['desktop.css', readFileSync(DESKTOP_SHEET, 'utf8')]);
  return sheets;
}

/**
 * "file: selector fault" for every selector of every web sheet (and the shell's with `desktop`)
 * that `check` faults.
 */
export function faultsInStyleSheets(
  check: (selector: string, body: string, within: string[]) => string | null,
  options: { desktop?: boolean } = {},
): string[] {
  const faults: string[] = [];
  for (const [file, css] of styleSheets(options)) {
    for (const rule of styleRules(css)) {
      for (const selector of splitTopLevel(rule.selector)) {
        const fault = check(selector, rule.body, rule.within);
        if (fault) faults.push(`${file}: ${selector} ${fault}`);
      }
    }
  }
  return faults;
}
