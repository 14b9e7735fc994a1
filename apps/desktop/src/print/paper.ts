import type { Paper } from '../platform/ipc-contract';

/** The printable slip width on each roll (58 or 80 mm): a thermal head does not print to the roll's edge. */
export const SLIP_WIDTH_MM: Readonly<Record<Paper, number>> = { '58': 48, '80': 72 };
/** A CSS pixel is 1/96 inch whatever the device scale. */
export const CSS_PX_PER_MM = 96 / 25.4;

/** Sets the paper on the page's root: the named page and type sizes of print-window.css, and the slip width. */
export function applyPaper(root: HTMLElement, paper: Paper): void {
  root.setAttribute('data-paper', paper);
  root.style.setProperty('--slip-width', `${SLIP_WIDTH_MM[paper]}mm`);
}
