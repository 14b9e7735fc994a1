import { createPublicKey, verify } from 'node:crypto';
import { IDBFactory } from 'fake-indexeddb';
import { describe, expect, it } from 'vitest';
import { createDeviceKeys, DEVICE_KEY_DB, DEVICE_KEY_STORE, KEY_ID, type DeviceKeyEnvironment } from './device-key';

function environment(overrides: Partial<DeviceKeyEnvironment> = {}) {
  const factory = new IDBFactory();
  const env: DeviceKeyEnvironment = {
    indexedDB: () => factory,
    subtle: () => globalThis.crypto.subtle,
    now: () => new Date('2026-12-17T01:30:00.123Z'),
    ...overrides,
  };
  return { factory, env, keys: createDeviceKeys(env) };
}

function records(factory: IDBFactory): Promise<unknown[]> {
  return new Promise((resolve, reject) => {
    const open = factory.open(DEVICE_KEY_DB);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const all = db.transaction(DEVICE_KEY_STORE, 'readonly').objectStore(DEVICE_KEY_STORE).getAll();
      all.onsuccess = () => {
        db.close();
        resolve(all.result);
      };
    };
  });
}

function verifies(publicKeyBase64: string, nonce: string, signatureBase64: string): boolean {
  const key = createPublicKey({ key: Buffer.from(publicKeyBase64, 'base64'), format: 'der', type: 'spki' });
  return verify('sha256', Buffer.from(nonce, 'utf8'), { key, dsaEncoding: 'ieee-p1363' }, Buffer.from(signatureBase64, 'base64'));
}

describe('device key', () => {
  it('on a fresh profile holds no key, creates the store, and signs nothing', async () => {
    const { factory, keys } = environment();
    expect(await keys.hasDeviceKeyPair()).toBe(false);
    expect(await keys.signDeviceChallenge('nonce')).toBeNull();
    expect(await keys.hasDeviceKeyPair()).toBe(false);
    expect(await records(factory)).toEqual([]);
  });

  it('makes one non-extractable pair, exports it as SPKI and signs in P1363 form that Node verifies', async () => {
    const { factory, keys } = environment();
    const publicKey = await keys.getDevicePublicKeyBase64();
    expect(publicKey).toHaveLength(124);
    expect(publicKey.endsWith('==')).toBe(true);
    expect(await keys.getDevicePublicKeyBase64()).toBe(publicKey);

    const stored = (await records(factory)) as { id: string; createdAt: string; keyPair: CryptoKeyPair }[];
    expect(stored).toHaveLength(1);
    expect(stored[0]).toMatchObject({ id: KEY_ID, createdAt: '2026-12-17T01:30:00.123Z' });
    expect(stored[0]!.keyPair.privateKey.extractable).toBe(false);
    await expect(globalThis.crypto.subtle.exportKey('pkcs8', stored[0]!.keyPair.privateKey)).rejects.toThrow();

    const nonce = 'nonce-٣-☕-𝄞';
    const signature = await keys.signDeviceChallenge(nonce);
    expect(signature).toHaveLength(88);
    expect(verifies(publicKey, nonce, signature!)).toBe(true);
    expect(verifies(publicKey, 'another nonce', signature!)).toBe(false);
  });

  it('gives a different key after clearing', async () => {
    const { keys } = environment();
    const before = await keys.getDevicePublicKeyBase64();
    await keys.clearDeviceKeyPair();
    await keys.clearDeviceKeyPair();
    expect(await keys.hasDeviceKeyPair()).toBe(false);
    const after = await keys.getDevicePublicKeyBase64();
    expect(after).not.toBe(before);
    const signature = await keys.signDeviceChallenge('n');
    expect(verifies(after, 'n', signature!)).toBe(true);
  });

  it('two first calls at the same moment make one pair, the one that is stored and signs', async () => {
    const { factory, env } = environment();
    let generated = 0;
    const subtle = globalThis.crypto.subtle;
    const counting = {
      generateKey: (...args: Parameters<SubtleCrypto['generateKey']>) => {
        generated += 1;
        return subtle.generateKey(...args);
      },
      exportKey: subtle.exportKey.bind(subtle),
      sign: subtle.sign.bind(subtle),
    } as unknown as SubtleCrypto;
    const keys = createDeviceKeys({ ...env, subtle: () => counting });

    const [first, second] = await Promise.all([keys.getDevicePublicKeyBase64(), keys.getDevicePublicKeyBase64()]);
    expect(generated).toBe(1);
    expect(second).toBe(first);
    expect(await records(factory)).toHaveLength(1);
    expect(verifies(first, 'x', (await keys.signDeviceChallenge('x'))!)).toBe(true);
  });

  it('rejects with the fixed messages when the database gives no error of its own', async () => {
    const failingOpen = {
      open: () => {
        const request = {} as IDBOpenDBRequest & { error: null };
        Object.defineProperty(request, 'error', { value: null });
        queueMicrotask(() => request.onerror?.(new Event('error')));
        return request;
      },
    } as unknown as IDBFactory;
    const { env } = environment({ indexedDB: () => failingOpen });
    const keys = createDeviceKeys(env);
    await expect(keys.hasDeviceKeyPair()).rejects.toThrow('Failed to open IndexedDB for device keys');
    // A failed operation does not block the ones queued after it.
    await expect(keys.clearDeviceKeyPair()).rejects.toThrow('Failed to open IndexedDB for device keys');
  });
});
