/**
 * The web POS in a plain browser, for tests only (never part of the program): the cashier page under
 * "/branches/{ref}/pos" on the browser platform, and a bare owner sign-in under "/login". It is
 * served with the development back end's "/api" from one loopback origin (tests/e2e/browser-host.ts).
 *
 * The branch ref of the address is the branch's UUID, or a public code this page remembers.
 */
import '../styles/shared.ts';
import '../styles/base.css';
import '../styles/components.css';
import '../styles/app.css';
import { useState, type FormEvent } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter, Route, Routes, useLocation, useNavigate, useParams } from 'react-router';
import type { OutboxInput } from '@morvat/offline/offline-store';
import { api } from '../api/client.ts';
import { Button } from '../components/Button.tsx';
import { Field } from '../components/Field.tsx';
import { Notice } from '../components/Notice.tsx';
import { PasswordField } from '../components/PasswordField.tsx';
import { BranchRefContext, isBranchUuid, readBranchPairs } from '../lib/branch-ref.ts';
import { messageFor } from '../lib/messages.ts';
import { PosPage } from '../pages/pos/PosPage.tsx';
import { getPlatform } from '../platform/platform.ts';

function PosRoute() {
  const { ref = '' } = useParams();
  const branchId = isBranchUuid(ref) ? ref : (readBranchPairs().find(([code]) => code === ref)?.[1] ?? null);
  if (branchId === null) return <p role="alert">unknown branch {ref}</p>;
  return (
    <BranchRefContext.Provider value={{ branchId, ref }}>
      <PosPage />
    </BranchRefContext.Provider>
  );
}

function LoginRoute() {
  const navigate = useNavigate();
  const back = (useLocation().state as { ownerBranchId?: unknown } | null)?.ownerBranchId;
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const form = new FormData(event.currentTarget);
    setBusy(true);
    setError(null);
    try {
      await api('POST', '/v1/auth/login', { email: form.get('email'), password: form.get('password') });
      if (typeof back === 'string') void navigate(`/branches/${back}/pos`);
    } catch (cause) {
      setError(messageFor(cause));
    } finally {
      setBusy(false);
    }
  };
  return (
    <main id="main" className="lock-screen" dir="rtl" lang="ar-EG">
      <form className="lock-screen__card stack" onSubmit={(event) => void submit(event)}>
        <h1>تسجيل الدخول</h1>
        {typeof back === 'string' && <p className="muted host-login__branch">{back}</p>}
        <Field label="الإيميل" name="email" type="email" dir="ltr" autoComplete="username" />
        <PasswordField label="كلمة السر" name="password" autoComplete="current-password" />
        {error && <Notice tone="error">{error}</Notice>}
        <Button type="submit" variant="primary" block busy={busy}>
          دخول
        </Button>
      </form>
    </main>
  );
}

function Elsewhere() {
  return (
    <main id="main" className="lock-screen" dir="rtl" lang="ar-EG">
      <p className="lock-screen__card">{useLocation().pathname}</p>
    </main>
  );
}

/** What the end-to-end suite reaches in the page: the browser's offline store. */
const host = {
  async enqueueOutbox(input: OutboxInput): Promise<void> {
    const store = await getPlatform().openOfflineStore();
    try {
      await store.enqueueOutbox(input);
    } finally {
      store.close();
    }
  },
  async listOutbox(): Promise<unknown[]> {
    const store = await getPlatform().openOfflineStore();
    try {
      return await store.listOutbox();
    } finally {
      store.close();
    }
  },
};
(globalThis as Record<string, unknown>).morvatTestHost = host;

createRoot(document.getElementById('root')!).render(
  <BrowserRouter>
    <Routes>
      <Route path="/branches/:ref/pos" element={<PosRoute />} />
      <Route path="/login" element={<LoginRoute />} />
      <Route path="*" element={<Elsewhere />} />
    </Routes>
  </BrowserRouter>,
);
