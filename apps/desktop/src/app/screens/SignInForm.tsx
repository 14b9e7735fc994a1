import { LoginRequest } from '@morvat/domain/contracts/auth';
import { useState, type FormEvent } from 'react';
import { useCopy } from '../../copy/CopyProvider';
import { Button } from '@morvat/web/components/Button';
import { Field } from '@morvat/web/components/Field';
import { Notice } from '@morvat/web/components/Notice';
import { PasswordField } from '@morvat/web/components/PasswordField';
import { signInOwner } from '../setup/setup-actions';
import type { SetupDeps } from '../setup/setup-deps';
import { useStepRun } from '../setup/use-step-run';

export interface SignInFormProps {
  deps: SetupDeps;
  onSignedIn: () => void;
}

/**
 * The owner's sign-in. Input that the sign-in record refuses never reaches the back end; the session
 * cookie of the answer is kept by the native proxy.
 */
export function SignInForm({ deps, onSignedIn }: SignInFormProps) {
  const { t } = useCopy();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [invalid, setInvalid] = useState({ email: false, password: false });
  const { busy, error, run, mounted } = useStepRun();

  function submit(event: FormEvent) {
    event.preventDefault();
    const checked = LoginRequest.safeParse({ email, password });
    if (!checked.success) {
      const fields = new Set(checked.error.issues.map((issue) => issue.path[0]));
      setInvalid({ email: fields.has('email'), password: fields.has('password') });
      return;
    }
    setInvalid({ email: false, password: false });
    void run(async () => {
      await signInOwner(deps, checked.data.email, checked.data.password);
      if (mounted()) onSignedIn();
    });
  }

  return (
    <form className="stack" noValidate onSubmit={submit}>
      <p>{t.signInLede}</p>
      <Field
        label={t.email}
        type="email"
        dir="ltr"
        autoComplete="email"
        value={email}
        onChange={(event) => setEmail(event.target.value)}
        error={invalid.email ? t.emailInvalid : undefined}
      />
      <PasswordField
        label={t.password}
        dir="ltr"
        autoComplete="current-password"
        value={password}
        onChange={(event) => setPassword(event.target.value)}
        error={invalid.password ? t.passwordRequired : undefined}
      />
      {error && <Notice tone="error">{error}</Notice>}
      <Button type="submit" variant="primary" busy={busy}>
        {t.signIn}
      </Button>
    </form>
  );
}
