/** The slip's two faces: the family the application serves with its pages, regular and bold. */
export const SLIP_FONTS = ['400 12px "Rivu Diveda"', '700 12px "Rivu Diveda"'] as const;

/**
 * Loads both faces and settles once they are loaded or found missing. The slip is hidden until it
 * is laid out, so nothing else would make the faces load, and the font set's readiness alone
 * would resolve at once. A missing face is no failure: the slip prints with a fallback font.
 */
export async function loadSlipFonts(doc: Document = document): Promise<void> {
  const fonts = (doc as Partial<Pick<Document, 'fonts'>>).fonts;
  if (!fonts) return;
  await Promise.all(SLIP_FONTS.map((font) => fonts.load(font, 'إيصال 0123').catch(() => [])));
  await fonts.ready;
  if (!SLIP_FONTS.every((font) => fonts.check(font, 'إيصال'))) {
    console.warn('[print] the receipt font is not available; the slip prints with a fallback font');
  }
}
