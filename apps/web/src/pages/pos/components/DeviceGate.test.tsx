import { IDBFactory } from 'fake-indexeddb';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IndexedDbOfflineStore } from '@morvat/offline/indexeddb-store';
import { BranchRefContext } from '../../../lib/branch-ref.ts';
import { clearDeviceKeyPair } from '../../../lib/device-key.ts';
import { BY_CODE, DEVICE_MESSAGES } from '../../../lib/messages.ts';
import { BRANCH, device, FakeDeviceBackend } from '../../../lib/testdata/fake-device-backend.ts';
import { createBrowserPlatform, setPlatform } from '../../../platform/platform.ts';
import { SHELL_RECOVERY_SENTENCE, type GateIdentity } from '../device-identity-view.ts';
import { AWAITING_PROMOTION_TEXT, DeviceGate } from './DeviceGate.tsx';

let backend: FakeDeviceBackend;
let online: boolean;
const ID = device(1).id;
const UNREGISTERED: GateIdentity = { state: 'unregistered' };
const revoked = (unsyncedCount: number | null): GateIdentity => ({ state: 'revoked', deviceId: ID, label: 'القديم', unsyncedCount });

beforeEach(async () => {
  backend = new FakeDeviceBackend();
  online = true;
  Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => online });
  // The page's own key store and offline store, over an empty IndexedDB.
  (globalThis as { indexedDB?: IDBFactory }).indexedDB = new IDBFactory();
  setPlatform({ ...createBrowserPlatform(), http: backend.platform });
  await clearDeviceKeyPair();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
  setPlatform(null);
  delete (globalThis as { indexedDB?: IDBFactory }).indexedDB;
});

function SignIn() {
  return <p>sign-in for {String((useLocation().state as { ownerBranchId?: string } | null)?.ownerBranchId)}</p>;
}

function mount(identity: GateIdentity, onRegistered = vi.fn()) {
  render(
    <MemoryRouter>
      <BranchRefContext.Provider value={{ branchId: BRANCH, ref: 'main-st' }}>
        <Routes>
          <Route path="/" element={<DeviceGate branchId={BRANCH} branchRef="main-st" identity={identity} onRegistered={onRegistered} />} />
          <Route path="/login" element={<SignIn />} />
        </Routes>
      </BranchRefContext.Provider>
    </MemoryRouter>,
  );
  return onRegistered;
}

const text = () => document.body.textContent ?? '';
const register = () => fireEvent.click(screen.getByRole('button', { name: 'سجّل الجهاز ده ككاشير' }));

describe('the gate in a shell', () => {
  const shell = { menuLabel: 'قائمة الجهاز', openMenu: vi.fn() };
  beforeEach(() => setPlatform({ ...createBrowserPlatform(), http: backend.platform, shell }));

  it('for a revoked device with 2 unsynced entries: the revoked sentence alone, the warning naming 2, the menu button', () => {
    mount(revoked(2));
    expect(screen.getByText('الجهاز ده اتلغى')).toBeTruthy();
    expect(text()).toContain('تسجيل الجهاز ده اتلغى من لوحة المالك، فمش هيفتح شاشة الكاشير.');
    expect(text()).not.toContain(SHELL_RECOVERY_SENTENCE);
    expect(document.querySelector('.device-gate__stranded bdi')?.textContent).toBe('2');
    expect(screen.queryByRole('link', { name: 'لوحة المالك' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'قائمة الجهاز' }));
    expect(shell.openMenu).toHaveBeenCalledOnce();
    expect(backend.requests).toEqual([]);
  });

  it('for an unknown count: the recovery sentence and the owner console, never a registration', () => {
    mount(revoked(null));
    expect(text()).toContain(SHELL_RECOVERY_SENTENCE);
    expect(screen.getByRole('link', { name: 'لوحة المالك' }).getAttribute('href')).toBe('/branches/main-st');
    expect(document.querySelector('form')).toBeNull();
    expect(backend.requests).toEqual([]);
  });
});

describe('the gate in a browser', () => {
  it('registers a fresh page and hands the device over', async () => {
    const onRegistered = mount(UNREGISTERED);
    await screen.findByRole('button', { name: 'سجّل الجهاز ده ككاشير' });
    expect(text()).toContain('سجّله من هنا عشان تفتح شاشة الكاشير.');
    register();
    await waitFor(() => expect(onRegistered).toHaveBeenCalledWith(expect.objectContaining({ kind: 'primary', label: 'كاشير الكاونتر' })));
  });

  it('joins as secondary and promotes when asked for primary; a refused promotion waits for the owner', async () => {
    backend.add(device(1, { kind: 'primary', label: 'كاشير الصالة' }));
    backend.primaryHasPendingSync = true;
    const onRegistered = mount(UNREGISTERED);
    fireEvent.change(await screen.findByLabelText('النوع'), { target: { value: 'primary' } });
    register();
    await screen.findByText(AWAITING_PROMOTION_TEXT, { exact: false });
    expect(text()).toContain(`${AWAITING_PROMOTION_TEXT} ${BY_CODE.PRIMARY_HAS_PENDING_SYNC}`);
    expect(backend.sent('POST', /\/devices$/)[0]!.body).toMatchObject({ kind: 'secondary' });
    expect(onRegistered).not.toHaveBeenCalled();

    backend.primaryHasPendingSync = false;
    fireEvent.click(screen.getByRole('button', { name: 'جرّب تاني' }));
    await waitFor(() => expect(onRegistered).toHaveBeenCalledWith(expect.objectContaining({ kind: 'primary' })));
  });

  it('continues as secondary when the owner says so', async () => {
    backend.add(device(1, { kind: 'primary' }));
    backend.primaryHasPendingSync = true;
    const onRegistered = mount(UNREGISTERED);
    fireEvent.change(await screen.findByLabelText('النوع'), { target: { value: 'primary' } });
    register();
    fireEvent.click(await screen.findByRole('button', { name: 'كمّل كجهاز فرعي' }));
    expect(onRegistered).toHaveBeenCalledWith(expect.objectContaining({ kind: 'secondary' }));
  });

  it('blocks a registration while the outbox has unsynced work, with its own sentence', async () => {
    const store = await IndexedDbOfflineStore.open();
    await store.enqueueOutbox({
      command_id: device(70).id, command_type: 'order.create_draft', schema_version: 1, aggregate_id: device(71).id,
      occurred_at: '2026-07-01T10:00:00.000Z', payload: {}, branch_id: BRANCH, device_id: ID,
    });
    store.close();
    mount({ state: 'replace', cause: 'key_missing', deviceId: ID, label: 'القديم' });
    expect(await screen.findByText('بعد التسجيل الغي الجهاز القديم', { exact: false })).toBeTruthy();
    expect(text()).toContain('بعد التسجيل الغي الجهاز القديم «القديم» من لوحة المالك › الأجهزة والمزامنة.');
    register();
    await screen.findByText(DEVICE_MESSAGES.unsyncedBlocksRegistration);
    expect(backend.sent('POST', /\/devices$/)).toEqual([]);
  });

  it.each([
    ['a staff account without device.manage', { permissions: ['order.create'] }, UNREGISTERED, DEVICE_MESSAGES.ownerOnly],
    ['nobody signed in, unregistered', { signedIn: false }, UNREGISTERED, BY_CODE.UNAUTHENTICATED],
    ['nobody signed in, revoked', { signedIn: false }, revoked(null), DEVICE_MESSAGES.ownerOnly],
  ] as const)('%s: the note and the sign-in link back to this branch', async (_, session, identity, note) => {
    Object.assign(backend, session);
    mount(identity);
    await screen.findByText(note);
    expect(document.querySelector('form')).toBeNull();
    fireEvent.click(screen.getByRole('link', { name: 'سجّل دخول' }));
    expect(await screen.findByText('sign-in for main-st')).toBeTruthy();
  });

  it('offline: says registration needs the network and asks nothing more', async () => {
    online = false;
    mount(UNREGISTERED);
    expect(await screen.findByText(DEVICE_MESSAGES.offline)).toBeTruthy();
  });

  it('a failed load shows its sentence and loads again on request, and by itself when the page comes online', async () => {
    backend.fail('GET', /bootstrap$/, { status: 500, code: 'INTERNAL' });
    backend.fail('GET', /bootstrap$/, 'network');
    mount(UNREGISTERED);
    await screen.findByText(BY_CODE.INTERNAL);
    fireEvent.click(screen.getByRole('button', { name: 'جرّب تاني' }));
    await screen.findByText(BY_CODE.NETWORK);
    expect(backend.sent('GET', /bootstrap$/)).toHaveLength(2);
    window.dispatchEvent(new Event('online'));
    await screen.findByRole('button', { name: 'سجّل الجهاز ده ككاشير' });
    expect(backend.sent('GET', /bootstrap$/)).toHaveLength(3);
  });

  it('for a revoked device with stranded work: the warning alone, nothing to register', async () => {
    mount(revoked(3));
    expect(document.querySelector('.device-gate__stranded bdi')?.textContent).toBe('3');
    expect(document.querySelector('form')).toBeNull();
    expect(text()).toContain('سجّله من جديد عشان يرجع يشتغل.');
  });
});
