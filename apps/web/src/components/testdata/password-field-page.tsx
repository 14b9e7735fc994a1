// A page with the password field in both directions of the page, styled by the kit's own sheets:
// what the browser test of PasswordField measures and photographs.
import { createRoot } from 'react-dom/client';
import '../../styles/tokens.css';
import '../../styles/base.css';
import '../../styles/components.css';
import { PasswordField } from '../PasswordField';

const SIDES = [
  { dir: 'rtl', lang: 'ar', label: 'كلمة السر' },
  { dir: 'ltr', lang: 'en', label: 'Password' },
] as const;

createRoot(document.getElementById('root')!).render(
  <>
    {SIDES.map(({ dir, lang, label }) => (
      <section key={dir} id={`page-${dir}`} dir={dir} lang={lang} style={{ inlineSize: 360, padding: 16 }}>
        <PasswordField label={label} autoComplete="current-password" />
      </section>
    ))}
  </>,
);
