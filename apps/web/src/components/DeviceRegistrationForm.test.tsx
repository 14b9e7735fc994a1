import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { device } from '../lib/testdata/fake-device-backend.ts';
import { readinessVerdict } from '../lib/device-registration-view.ts';
import { DEVICE_MESSAGES } from '../lib/messages.ts';
import { DeviceRegistrationForm } from './DeviceRegistrationForm.tsx';

afterEach(cleanup);

const READY = readinessVerdict({ webCrypto: true, indexedDb: true, serviceWorker: true });
const PRIMARY = device(1, { kind: 'primary', label: 'كاشير الصالة' });

function mount(devices = [PRIMARY], readiness = READY) {
  const onSubmit = vi.fn();
  render(
    <DeviceRegistrationForm devices={devices} readiness={readiness} busy={false} submitLabel="سجّل" layout="stacked" prominent onSubmit={onSubmit} />,
  );
  const label = document.getElementById('dev-label') as HTMLInputElement;
  const kind = document.getElementById('dev-kind') as HTMLSelectElement;
  const submit = () => fireEvent.click(screen.getByRole('button', { name: 'سجّل' }));
  return { onSubmit, label, kind, submit };
}

const optionTexts = (select: HTMLSelectElement) => [...select.options].map((o) => `${o.value}: ${o.text}`);

describe('DeviceRegistrationForm', () => {
  it('refuses a label of blanks with its sentence and sends nothing; trims one with surrounding blanks', () => {
    const { onSubmit, label, submit } = mount();
    expect(label.value).toBe('كاشير الكاونتر');
    expect(label.maxLength).toBe(40);
    fireEvent.change(label, { target: { value: '   ' } });
    submit();
    expect(screen.getByText('اكتب اسم الجهاز.')).toBeTruthy();
    expect(label.getAttribute('aria-invalid')).toBe('true');
    expect(onSubmit).not.toHaveBeenCalled();
    fireEvent.change(label, { target: { value: '  كاشير ٢  ' } });
    expect(screen.queryByText('اكتب اسم الجهاز.')).toBeNull();
    submit();
    expect(onSubmit).toHaveBeenCalledWith({ label: 'كاشير ٢', kind: 'secondary' });
  });

  it('with an active primary offers secondary first, names the primary, and warns when this page is to replace it', () => {
    const { kind, onSubmit, submit } = mount();
    expect(optionTexts(kind)).toEqual(['secondary: جهاز فرعي (بالنت بس)', 'primary: خلّي الجهاز ده هو الأساسي']);
    expect(kind.getAttribute('aria-describedby')).toBe('dev-kind-hint');
    expect(document.getElementById('dev-kind-hint')?.textContent).toBe(
      'جهاز الكاشير الأساسي في الفرع ده هو «كاشير الصالة». الجهاز ده هيشتغل بالنت بس.',
    );
    fireEvent.change(kind, { target: { value: 'primary' } });
    expect(document.getElementById('dev-kind-hint')).toBeNull();
    expect(screen.getByRole('status').textContent).toBe(
      '«كاشير الصالة» هيبقى جهاز فرعي ومش هيبيع من غير نت. لو عليه عمليات لسه متزامنتش، زامنها الأول.',
    );
    submit();
    expect(onSubmit).toHaveBeenCalledWith({ label: 'كاشير الكاونتر', kind: 'primary' });
  });

  it('without a primary starts on the primary cashier, with no hint', () => {
    const { kind } = mount([device(2, { kind: 'primary', status: 'revoked' })]);
    expect(optionTexts(kind)).toEqual(['primary: كاشير أساسي (بالنت ومن غير نت)', 'secondary: جهاز فرعي (بالنت بس)']);
    expect(kind.value).toBe('primary');
    expect(document.getElementById('dev-kind-hint')).toBeNull();
  });

  it.each([
    [{ webCrypto: false, indexedDb: true, serviceWorker: true }, [DEVICE_MESSAGES.noWebCrypto], true],
    [{ webCrypto: false, indexedDb: false, serviceWorker: false }, [DEVICE_MESSAGES.noWebCrypto, DEVICE_MESSAGES.noIndexedDb], true],
    [{ webCrypto: true, indexedDb: true, serviceWorker: false }, [DEVICE_MESSAGES.noServiceWorker], false],
  ])('readiness %j shows %j, the button disabled: %s', (readiness, notices, disabled) => {
    mount([], readinessVerdict(readiness));
    expect([...document.querySelectorAll('.notice')].map((n) => n.textContent)).toEqual(notices);
    expect((screen.getByRole('button', { name: 'سجّل' }) as HTMLButtonElement).disabled).toBe(disabled);
  });
});
