import { CSS_PX_PER_MM } from './paper';

/** Resolves at the next animation frame (a view never shown has none: the print window is shown off screen). */
export function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

interface MediaRuleLike {
  type: number;
  media?: MediaList;
  cssRules?: CSSRuleList;
}

const MEDIA_RULE = 4;

function promote(rules: ArrayLike<MediaRuleLike>): void {
  for (const rule of Array.from(rules)) {
    if (rule.type !== MEDIA_RULE || !rule.media || !rule.cssRules) continue;
    const media = rule.media.mediaText.split(',').map((medium) => medium.trim());
    if (media.includes('print') && !media.includes('screen')) rule.media.appendMedium('screen');
    promote(rule.cssRules as unknown as ArrayLike<MediaRuleLike>);
  }
}

/**
 * Makes the print-only rules apply on screen too: the slip exists only under print media, and this
 * window, never visible, shows nothing but the slip, so its measured layout is the printed one.
 * Sheets whose rules cannot be read are skipped; a second run changes nothing more.
 */
export function layOutPrintRulesOnScreen(doc: Document): void {
  for (const sheet of Array.from(doc.styleSheets)) {
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue;
    }
    promote(rules as unknown as ArrayLike<MediaRuleLike>);
  }
}

/** The height of one copy (the tallest) in millimetres with one decimal, or null when it has none. */
export function slipCopyHeightMm(doc: Document): number | null {
  let px = 0;
  for (const copy of Array.from(doc.querySelectorAll('.receipt-print .receipt-copy'))) {
    px = Math.max(px, copy.getBoundingClientRect().height);
  }
  if (!Number.isFinite(px) || px <= 0) return null;
  return Math.round((px / CSS_PX_PER_MM) * 10) / 10;
}
