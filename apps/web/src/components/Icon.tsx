import { ICON_PATHS, type IconName } from './icon-paths';

export type { IconName };

/** A decorative line icon, always hidden from assistive technology: the control around it carries the words. */
export function Icon({ name, className }: { name: IconName; className?: string }) {
  const filled = name === 'windows';
  return (
    <svg
      className={className}
      viewBox="0 0 24 24"
      width="20"
      height="20"
      fill={filled ? 'currentColor' : 'none'}
      stroke={filled ? 'none' : 'currentColor'}
      strokeWidth={filled ? undefined : 1.65}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {ICON_PATHS[name].map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}
