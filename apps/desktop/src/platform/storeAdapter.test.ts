import { outboxWireBytes } from '@morvat/offline/offline-store';
import { CONTRACT_DEVICE, contractInput, describeOfflineStoreContract } from '@morvat/offline/store-contract-cases';
import { UserFacingError } from '@morvat/web/lib/messages';
import { describe, expect, it } from 'vitest';
import { INPUT_KEYS, createFakeStoreIpc } from './fakeStoreIpc.ts';
import { IpcFailure } from './ipc';
import { STORE_BROKEN_MESSAGE, STORE_FULL_MESSAGE, SqliteOfflineStore, StoreFailure, toStoreError } from './storeAdapter.ts';

describeOfflineStoreContract('SqliteOfflineStore', async () => {
  const ipc = createFakeStoreIpc();
  ipc.setNow(1_000);
  return { store: new SqliteOfflineStore(ipc.invoke), setNow: ipc.setNow, multiBranch: false };
});

function setup() {
  const ipc = createFakeStoreIpc();
  ipc.setNow(1_000);
  return { ipc, store: new SqliteOfflineStore(ipc.invoke) };
}

describe('SqliteOfflineStore commands', () => {
  it('sends the nine members of each input with its wire size, and no time', async () => {
    const { ipc, store } = setup();
    const input = { ...contractInput('c-1'), status: 'accepted', seq: 4 } as never;
    await store.enqueueOutboxBatch([input]);
    const [call] = ipc.calls;
    expect(call).toEqual({
      command: 'store_outbox_enqueue_batch',
      args: { inputs: [{ ...contractInput('c-1'), wire_bytes: outboxWireBytes(contractInput('c-1')) }] },
    });
    expect(Object.keys((call!.args as { inputs: object[] }).inputs[0]!)).toEqual(INPUT_KEYS);
  });

  it('lists every branch with an empty object, and an empty branch id is sent as given', async () => {
    const { ipc, store } = setup();
    await store.listOutbox();
    expect(ipc.calls.at(-1)).toEqual({ command: 'store_outbox_list', args: {} });
    await expect(store.listOutbox('')).rejects.toMatchObject({ name: 'IpcFailure', code: 'BRANCH_MISMATCH' });
    expect(ipc.calls.at(-1)).toEqual({ command: 'store_outbox_list', args: { branch_id: '' } });
  });

  it('sends claims with the page clock and patches as given', async () => {
    const { ipc, store } = setup();
    await store.claimPending('branch-1', { maxItems: 50, maxBytes: 49152, now: 77 });
    await store.updateOutboxItem('c-1', { last_error: null });
    expect(ipc.calls).toEqual([
      { command: 'store_outbox_claim', args: { branch_id: 'branch-1', max_items: 50, max_bytes: 49152, now: 77 } },
      { command: 'store_outbox_update', args: { command_id: 'c-1', patch: { last_error: null } } },
    ]);
  });

  it('keeps working after close: the database is the application’s', async () => {
    const { store } = setup();
    store.close();
    await store.setMeta(`locked:${CONTRACT_DEVICE}`, false);
    expect(await store.getMeta(`locked:${CONTRACT_DEVICE}`)).toBe(false);
  });
});

describe('store failures', () => {
  it.each([
    ['STORE_FULL', STORE_FULL_MESSAGE],
    ['STORE_CORRUPT', STORE_BROKEN_MESSAGE],
    ['STORE_SQLITE', STORE_BROKEN_MESSAGE],
  ])('%s reaches the caller as a StoreFailure with the cashier text', async (code, text) => {
    const { ipc, store } = setup();
    ipc.failNext(code, 'local database error: disk I/O error');
    const error = await store.putOrder({ id: 'o-1', branch_id: 'branch-1' }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(StoreFailure);
    expect(error).toBeInstanceOf(UserFacingError);
    expect(error).toMatchObject({ name: 'StoreFailure', code, message: text });
  });

  it('passes every other refusal on as the IpcFailure with its native code and message', async () => {
    const { store } = setup();
    await expect(store.setMeta('bootstrap:branch-2', {})).rejects.toMatchObject({
      name: 'IpcFailure',
      code: 'BRANCH_MISMATCH',
      message: 'branch branch-2 does not match the activated branch',
    });
    await expect(store.setMeta('outbox:last_seq', 5)).rejects.toMatchObject({ code: 'META_KEY_NOT_ALLOWED' });
  });

  it.each([
    ['an object with a code', { code: 'NOT_ACTIVATED', message: 'this device is not activated yet' }, 'NOT_ACTIVATED'],
    ['a plain text', 'Command store_meta_get not found', 'INTERNAL'],
    ['an object without a code', { message: 'x' }, 'INTERNAL'],
  ])('toStoreError of %s gives an IpcFailure %s', (_name, rejection, code) => {
    const error = toStoreError(rejection);
    expect(error).toBeInstanceOf(IpcFailure);
    expect(error.code).toBe(code);
  });
});
