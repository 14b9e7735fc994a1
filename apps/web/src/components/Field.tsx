import { useId, type InputHTMLAttributes, type ReactNode } from 'react';

export interface FieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label: string;
  /** A control drawn inside the input's end edge (a show/hide button). */
  action?: ReactNode;
  hint?: ReactNode;
  error?: string;
  optional?: boolean;
  /** Replaces the input entirely. */
  children?: ReactNode;
}

/** A labelled input. The error replaces the hint and is what the input is described by. */
export function Field({ label, action, hint, error, optional, children, id, className, ...input }: FieldProps) {
  const generated = useId();
  const inputId = id ?? generated;
  const hintId = `${inputId}-hint`;
  const errorId = `${inputId}-error`;
  const describedBy = error ? errorId : hint ? hintId : undefined;
  const control = children ?? (
    <input id={inputId} aria-invalid={error ? true : undefined} aria-describedby={describedBy} {...input} />
  );
  return (
    <div className={`field${className ? ` ${className}` : ''}`}>
      <label htmlFor={inputId}>
        {label}
        {optional && (
          <>
            {' '}
            <small>(اختياري)</small>
          </>
        )}
      </label>
      {action ? (
        <div className="field-control">
          {control}
          {action}
        </div>
      ) : (
        control
      )}
      {error ? (
        <p id={errorId} className="field-error">
          {error}
        </p>
      ) : hint ? (
        <small id={hintId}>{hint}</small>
      ) : null}
    </div>
  );
}
