import { useId, useState } from 'react';
import { Field, type FieldProps } from './Field';
import { Icon } from './Icon';

export type PasswordFieldProps = Omit<FieldProps, 'type' | 'action' | 'children'>;

/**
 * A password input with a show/hide button inside its end edge. It always starts hidden; revealing
 * changes neither the value nor the autocomplete hint. The button's name is never the field's label,
 * so the input stays the only control with that name.
 */
export function PasswordField({ id, disabled, ...props }: PasswordFieldProps) {
  const generated = useId();
  const inputId = id ?? generated;
  const [shown, setShown] = useState(false);
  return (
    <Field
      {...props}
      id={inputId}
      disabled={disabled}
      type={shown ? 'text' : 'password'}
      action={
        <button
          type="button"
          className="field-action"
          aria-label={shown ? 'اخفي اللي مكتوب' : 'اظهر اللي مكتوب'}
          aria-pressed={shown}
          aria-controls={inputId}
          disabled={disabled}
          onClick={() => setShown((value) => !value)}
        >
          <Icon name={shown ? 'eye-off' : 'eye'} />
        </button>
      }
    />
  );
}
