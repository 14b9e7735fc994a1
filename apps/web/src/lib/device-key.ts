/**
 * The device's signing key: an ECDSA P-256 pair made by the browser engine with its private half
 * non-extractable, kept in IndexedDB "tovrel-device-keys" (store "keys", one record
 * "device-ecdsa-p256"). Page code can sign with it but never read it; clearing the page's storage
 * loses it for good, and the device must then be registered again.
 *
 * Every operation runs alone: operations are queued one after the other, and making the pair (read,
 * generate, write) is one queued step. Two first calls at the same moment therefore get the same pair;
 * without the queue each could make its own, one would be registered and the other stored, and the
 * device could never pass its challenge.
 */
import { encodeBase64 } from '@morvat/domain/devices/signature';

export const DEVICE_KEY_DB = 'tovrel-device-keys';
export const DEVICE_KEY_STORE = 'keys';
export const KEY_ID = 'device-ecdsa-p256';

export interface StoredKeyRecord {
  id: typeof KEY_ID;
  keyPair: CryptoKeyPair;
  /** ISO-8601 UTC with milliseconds. */
  createdAt: string;
}

export interface DeviceKeyEnvironment {
  indexedDB: () => IDBFactory;
  subtle: () => SubtleCrypto;
  now: () => Date;
}

export interface DeviceKeys {
  getOrCreateDeviceKeyPair(): Promise<CryptoKeyPair>;
  getDevicePublicKeyBase64(): Promise<string>;
  hasDeviceKeyPair(): Promise<boolean>;
  /** Null when no pair is stored: a pair made now could never match the registered one. */
  signDeviceChallenge(nonce: string): Promise<string | null>;
  clearDeviceKeyPair(): Promise<void>;
}

const ALGORITHM: EcKeyGenParams = { name: 'ECDSA', namedCurve: 'P-256' };
const SIGNATURE: EcdsaParams = { name: 'ECDSA', hash: 'SHA-256' };

function openDatabase(factory: IDBFactory): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = factory.open(DEVICE_KEY_DB, 1);
    request.onupgradeneeded = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains(DEVICE_KEY_STORE)) db.createObjectStore(DEVICE_KEY_STORE, { keyPath: 'id' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('Failed to open IndexedDB for device keys'));
  });
}

interface Operation {
  mode: 'readonly' | 'readwrite';
  run: (store: IDBObjectStore) => IDBRequest;
  /** The message when the request fails without an error of its own. */
  failure: string;
}

/** Open, one request in one transaction, close (whether the request succeeded or not). */
async function once<T>(factory: IDBFactory, operation: Operation): Promise<T> {
  const db = await openDatabase(factory);
  try {
    return await new Promise<T>((resolve, reject) => {
      const transaction = db.transaction(DEVICE_KEY_STORE, operation.mode);
      const request = operation.run(transaction.objectStore(DEVICE_KEY_STORE));
      // A write counts once its transaction has committed, a read once its request answered.
      let value: T;
      request.onsuccess = () => {
        value = request.result as T;
        if (operation.mode === 'readonly') resolve(value);
      };
      request.onerror = () => reject(request.error ?? new Error(operation.failure));
      transaction.oncomplete = () => resolve(value);
      transaction.onabort = () => reject(transaction.error ?? request.error ?? new Error(operation.failure));
    });
  } finally {
    db.close();
  }
}

export function createDeviceKeys(env: DeviceKeyEnvironment): DeviceKeys {
  let tail: Promise<unknown> = Promise.resolve();
  function exclusive<T>(task: () => Promise<T>): Promise<T> {
    const run = tail.then(task, task);
    tail = run.catch(() => undefined);
    return run;
  }

  const read = () =>
    once<StoredKeyRecord | undefined>(env.indexedDB(), {
      mode: 'readonly',
      run: (store) => store.get(KEY_ID),
      failure: 'Failed to read device key',
    });

  async function getOrCreate(): Promise<CryptoKeyPair> {
    const stored = await read();
    if (stored) return stored.keyPair;
    const keyPair = (await env.subtle().generateKey(ALGORITHM, false, ['sign', 'verify'])) as CryptoKeyPair;
    const record: StoredKeyRecord = { id: KEY_ID, keyPair, createdAt: env.now().toISOString() };
    await once(env.indexedDB(), {
      mode: 'readwrite',
      run: (store) => store.put(record),
      failure: 'Failed to store device key',
    });
    return keyPair;
  }

  const getOrCreateDeviceKeyPair = () => exclusive(getOrCreate);

  return {
    getOrCreateDeviceKeyPair,
    async getDevicePublicKeyBase64() {
      const keyPair = await getOrCreateDeviceKeyPair();
      const spki = await env.subtle().exportKey('spki', keyPair.publicKey);
      return encodeBase64(new Uint8Array(spki));
    },
    hasDeviceKeyPair: () => exclusive(async () => (await read()) !== undefined),
    signDeviceChallenge: (nonce) =>
      exclusive(async () => {
        const stored = await read();
        if (!stored) return null;
        const signature = await env.subtle().sign(SIGNATURE, stored.keyPair.privateKey, new TextEncoder().encode(nonce));
        return encodeBase64(new Uint8Array(signature));
      }),
    clearDeviceKeyPair: () =>
      exclusive(() =>
        once<void>(env.indexedDB(), {
          mode: 'readwrite',
          run: (store) => store.delete(KEY_ID),
          failure: 'Failed to clear device key',
        }),
      ),
  };
}

/** The page's key store, over the page's own IndexedDB and Web Cryptography API. */
const pageKeys = createDeviceKeys({
  indexedDB: () => globalThis.indexedDB,
  subtle: () => globalThis.crypto.subtle,
  now: () => new Date(),
});

export const { getOrCreateDeviceKeyPair, getDevicePublicKeyBase64, hasDeviceKeyPair, signDeviceChallenge, clearDeviceKeyPair } =
  pageKeys;
