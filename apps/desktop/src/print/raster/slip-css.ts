// The page's style rules as one CSS text for the slip image. An SVG image is a document of its
// own: the rules that lay the slip out in print must travel with it, with `html` and `body`
// pointed at the elements that stand for them inside the image.

export interface RootSelectors {
  /** Stands for `html` and `:root`. */
  root: string;
  /** Stands for `body`. */
  body: string;
}

const ROOT_WORDS = /(^|[\s,>+~(])(html|:root|body)(?=$|[\s.:#[,>+~)])/g;

/** Points `html`, `:root` and `body` in a selector at the given selectors; other words stay. */
export function rewriteSelector(selector: string, selectors: RootSelectors): string {
  return selector.replace(ROOT_WORDS, (_, before: string, word: string) => before + (word === 'body' ? selectors.body : selectors.root));
}

/** A media list applies to print when one of its queries is print or all, begins with print, or is empty. */
function appliesToPrint(mediaText: string): boolean {
  return mediaText.split(',').some((query) => {
    const q = query.trim().toLowerCase();
    return q === '' || q === 'all' || q.startsWith('print');
  });
}

// CSSRule type numbers: a page rule has a selector and a style too, so the kind is read from these.
const STYLE_RULE = 1;
const MEDIA_RULE = 4;

interface RuleLike {
  type: number;
  selectorText?: string;
  style?: { cssText: string };
  media?: { mediaText: string };
  cssRules?: ArrayLike<RuleLike>;
}

function rulesText(rules: ArrayLike<RuleLike>, selectors: RootSelectors, out: string[]): void {
  for (const rule of Array.from(rules)) {
    if (rule.type === STYLE_RULE && rule.selectorText !== undefined && rule.style) {
      out.push(`${rewriteSelector(rule.selectorText, selectors)}{${rule.style.cssText}}`);
    } else if (rule.type === MEDIA_RULE && rule.media && rule.cssRules && appliesToPrint(rule.media.mediaText)) {
      rulesText(rule.cssRules, selectors, out);
    }
    // Font faces, page rules, keyframes and imports have no place in the image.
  }
}

/** Every readable style rule of the document that applies in print, in order; unreadable sheets are skipped. */
export function slipCss(doc: Document, selectors: RootSelectors): string {
  const out: string[] = [];
  for (const sheet of Array.from(doc.styleSheets)) {
    let rules: ArrayLike<RuleLike>;
    try {
      rules = sheet.cssRules as unknown as ArrayLike<RuleLike>;
    } catch {
      continue;
    }
    rulesText(rules, selectors, out);
  }
  return out.join('\n');
}

/** CSS text as XML character data: the image is parsed as XML, where a raw "&", "<" or "]]>" breaks it. */
export function cssAsXmlText(css: string): string {
  return css.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}
