// @vitest-environment node
// The shared contract table against the real native store: the adapter talks to the
// command-line host (the real dispatcher and store bodies) on an activated app folder.
// Skipped until the host is built with the store commands.

import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { CONTRACT_BRANCH, CONTRACT_DEVICE, describeOfflineStoreContract } from '@morvat/offline/store-contract-cases';
import { it } from 'vitest';
import { CLI, cliBridge } from './cliBridge.ts';
import { SqliteOfflineStore } from './storeAdapter.ts';

function activatedRoot(): string {
  const root = mkdtempSync(join(tmpdir(), 'morvat-store-'));
  const activation = {
    tenant_id: null,
    branch_id: CONTRACT_BRANCH,
    branch_code: CONTRACT_BRANCH,
    device_id: CONTRACT_DEVICE,
    device_kind: 'primary',
    label: 'contract',
  };
  writeFileSync(join(root, 'activation.json'), JSON.stringify(activation, null, 2));
  return root;
}

/** Whether the host answers a store command on an activated folder. */
function nativeStoreAvailable(): boolean {
  if (!existsSync(CLI)) return false;
  const root = activatedRoot();
  try {
    const probe = spawnSync(CLI, ['--root', root, 'invoke', 'store_meta_get', '{"key":"outbox:last_seq"}'], {
      encoding: 'utf8',
      timeout: 20_000,
    });
    return probe.status === 0;
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

if (nativeStoreAvailable()) {
  describeOfflineStoreContract('SqliteOfflineStore over the native store', async () => {
    const root = activatedRoot();
    const bridge = cliBridge(root);
    return {
      store: new SqliteOfflineStore(bridge.invoke),
      multiBranch: false,
      dispose: () => {
        bridge.close();
        rmSync(root, { recursive: true, force: true });
      },
    };
  });
} else {
  it.skip('SqliteOfflineStore over the native store (needs the command-line host with the store commands)', () => undefined);
}
