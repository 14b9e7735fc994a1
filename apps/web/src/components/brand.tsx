import enCompactReversed from '../brand/morvat-horizontal-en-compact-reversed.svg';
import enCompact from '../brand/morvat-horizontal-en-compact.svg';
import enReversed from '../brand/morvat-horizontal-en-reversed.svg';
import en from '../brand/morvat-horizontal-en.svg';
import arReversed from '../brand/morvat-horizontal-ar-reversed.svg';
import ar from '../brand/morvat-horizontal-ar.svg';
import { MARK } from '../brand/mark';

const LOGOS = {
  en: { plain: en, reversed: enReversed, compact: enCompact, compactReversed: enCompactReversed, width: 173 },
  ar: { plain: ar, reversed: arReversed, compact: null, compactReversed: null, width: 141 },
} as const;

/** The product name written in Arabic letters. */
const ARABIC_NAME = 'مورفات';

export interface BrandLogoProps {
  reversed?: boolean;
  lang?: 'en' | 'ar';
}

/** A horizontal lockup; phones (720 px and less) get the compact Latin artwork. */
export function BrandLogo({ reversed = false, lang = 'en' }: BrandLogoProps) {
  const logo = LOGOS[lang];
  const compact = reversed ? logo.compactReversed : logo.compact;
  return (
    <picture>
      {compact && <source media="(max-width: 720px)" srcSet={compact} />}
      <img
        className="brand-logo"
        src={reversed ? logo.reversed : logo.plain}
        width={logo.width}
        height={40}
        decoding="async"
        alt={lang === 'ar' ? `${ARABIC_NAME} Morvat` : 'Morvat'}
      />
    </picture>
  );
}

export function Brand() {
  return (
    <span className="brand">
      <BrandLogo />
    </span>
  );
}

/** The square mark as three separately animated shapes. */
export function BrandMark({ size = 72 }: { size?: number }) {
  const { pixelA: a, pixelB: b } = MARK;
  return (
    <svg viewBox="0 0 128 128" width={size} height={size} aria-hidden="true" focusable="false">
      <path data-role="body" d={MARK.body} />
      <rect data-role="pixel-a" x={a.x} y={a.y} width={a.size} height={a.size} rx={3} />
      <rect data-role="pixel-b" x={b.x} y={b.y} width={b.size} height={b.size} rx={3} />
    </svg>
  );
}

/** The transitional loading view: the animated mark (shown after 100 ms) and a label for assistive technology. */
export function BootLoading({ label = 'بنجهّز Morvat…' }: { label?: string }) {
  return (
    <div className="boot-loading" role="status" aria-live="polite">
      <span className="visually-hidden">{label}</span>
      <span className="boot-loading__mark" aria-hidden="true">
        <BrandMark />
      </span>
    </div>
  );
}
