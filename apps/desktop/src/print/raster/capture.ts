// Draws one laid-out copy of the slip into a bitmap as many dots wide as the printer's head: the
// copy, wrapped in stand-ins for its ancestors, goes into an SVG image with the page's print rules
// and both font faces, so the engine that laid the page out also draws the bitmap (Arabic shaping
// and bidirectional text included; nothing lays text out by hand).

import regularFace from '@ibm/plex-sans-arabic/fonts/complete/woff2/IBMPlexSansArabic-Regular.woff2?inline';
import boldFace from '@ibm/plex-sans-arabic/fonts/complete/woff2/IBMPlexSansArabic-Bold.woff2?inline';
import { packMono } from './mono';
import { cssAsXmlText, slipCss } from './slip-css';

/** The class of the element that stands for `html` in the slip image. */
export const ROOT_CLASS = 'morvat-html';
/** The class of the element that stands for `body`. */
export const BODY_CLASS = 'morvat-body';

const XHTML = 'http://www.w3.org/1999/xhtml';

export interface CapturedCopy {
  width: number;
  height: number;
  packed: Uint8Array;
}

// An SVG image may load nothing from outside: the faces travel inside it as data.
const FONT_FACES = [
  [regularFace, 400],
  [boldFace, 700],
]
  .map(([url, weight]) => `@font-face{font-family:"Rivu Diveda";src:url(${url}) format("woff2");font-weight:${weight};font-style:normal}`)
  .join('\n');

/** The copy inside a new element for each ancestor up to the root, with the ancestor's tag and attributes only. */
function detachedTree(copy: Element, slipWidthPx: number): Element {
  const doc = copy.ownerDocument;
  let tree: Element = copy.cloneNode(true) as Element;
  for (let ancestor = copy.parentElement; ancestor; ancestor = ancestor.parentElement) {
    const tag = ancestor.localName;
    const wrapper = doc.createElementNS(XHTML, tag === 'html' || tag === 'body' ? 'div' : tag);
    for (const { name, value } of Array.from(ancestor.attributes)) wrapper.setAttribute(name, value);
    if (tag === 'html') {
      wrapper.classList.add(ROOT_CLASS);
      // It carries the paper and the slip width; the image is exactly one slip wide.
      wrapper.setAttribute('style', `${ancestor.getAttribute('style') ?? ''};margin:0;inline-size:${slipWidthPx}px`);
    } else if (tag === 'body') {
      wrapper.classList.add(BODY_CLASS);
    }
    wrapper.append(tree);
    tree = wrapper;
  }
  return tree;
}

function loadImage(doc: Document, svg: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = doc.createElement('img');
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('the slip image could not be drawn'));
    image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
  });
}

/** Draws one laid-out copy `widthDots` wide (its height to scale) and packs it to 1 bit. */
export async function captureCopy(copy: HTMLElement, widthDots: number): Promise<CapturedCopy> {
  const doc = copy.ownerDocument;
  const slip = copy.closest<HTMLElement>('.receipt-print') ?? copy;
  const slipWidth = slip.getBoundingClientRect().width;
  const copyHeight = copy.getBoundingClientRect().height;
  if (!(slipWidth > 0) || !(copyHeight > 0)) throw new Error('the slip has no size');
  const height = Math.ceil(copyHeight * (widthDots / slipWidth));

  const tree = new XMLSerializer().serializeToString(detachedTree(copy, slipWidth));
  const css = `${FONT_FACES}\n${slipCss(doc, { root: `.${ROOT_CLASS}`, body: `.${BODY_CLASS}` })}`;
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="${slipWidth}" height="${copyHeight}">` +
    `<foreignObject x="0" y="0" width="100%" height="100%">` +
    `<style xmlns="${XHTML}">${cssAsXmlText(css)}</style>${tree}</foreignObject></svg>`;
  const image = await loadImage(doc, svg);

  const canvas = doc.createElement('canvas');
  canvas.width = widthDots;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  if (!context) throw new Error('no 2D canvas');
  context.fillStyle = '#fff';
  context.fillRect(0, 0, widthDots, height);
  context.drawImage(image, 0, 0, widthDots, height);
  const pixels = context.getImageData(0, 0, widthDots, height).data;
  return { width: widthDots, height, packed: packMono(pixels, widthDots, height) };
}
