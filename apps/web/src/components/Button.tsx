import type { ButtonHTMLAttributes } from 'react';

export type ButtonVariant = 'secondary' | 'primary' | 'quiet' | 'danger';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  /** Shows the button working: disabled, label hidden by the style sheet, a spinner in its place. */
  busy?: boolean;
  /** Full width. */
  block?: boolean;
}

export function Button({ variant = 'secondary', busy = false, block = false, className, disabled, type, ...rest }: ButtonProps) {
  const classes = ['btn'];
  if (variant !== 'secondary') classes.push(variant);
  if (block) classes.push('wide');
  if (className) classes.push(className);
  return (
    <button
      type={type ?? 'button'}
      {...rest}
      className={classes.join(' ')}
      disabled={busy || disabled}
      aria-busy={busy || undefined}
    />
  );
}
