// Loaded into the real program's main page by the offline sync suite: the desktop platform, the
// store adapter and the synchronisation worker over the page's own command bridge, as the web POS
// uses them. Bundled for the embedded engine by the suite.
import { SyncWorker } from '@morvat/offline/sync-worker';
import type { OutboxInput } from '@morvat/offline/offline-store';
import { api } from '@morvat/web/api/client';
import { syncTransport } from '@morvat/web/api/sync-transport';
import { setPlatform } from '@morvat/web/platform/platform';
import { createDesktopPlatform } from '../../apps/desktop/src/platform/desktopPlatform';
import { createIpc } from '../../apps/desktop/src/platform/ipc';
import type { RawInvoke, RawListen } from '../../apps/desktop/src/platform/ipc-types';
import { PrintJobEvents } from '../../apps/desktop/src/platform/print-job-events';

const bridge = (globalThis as unknown as Record<symbol, { invoke: RawInvoke; listen: RawListen }>)[Symbol.for('morvat.bridge')]!;
const ipc = createIpc(bridge.invoke, bridge.listen);
const platform = createDesktopPlatform({
  ipc,
  events: new PrintJobEvents(),
  recordPrintAttempt: () => undefined,
  menuLabel: 'قائمة الجهاز',
});
setPlatform(platform);
const storeReady = platform.openOfflineStore();
let worker: SyncWorker | null = null;

/**
 * Signs the owner in, registers this terminal as the branch's primary device, activates it, and
 * unlocks `staff` on it for the offline grant under which the back end takes pushed work.
 */
export async function activate(branchId: string, branchCode: string, staff: { id: string; pin: string }): Promise<string> {
  await api('POST', '/v1/auth/login', { email: 'owner@morvat.test', password: 'morvat-dev-pass' });
  const { device } = await api<{ device: { id: string } }>('POST', `/v1/branches/${branchId}/devices`, {
    command_id: crypto.randomUUID(),
    label: 'Till 1',
    kind: 'primary',
    public_key: 'A'.repeat(24),
  });
  await ipc.invoke('activation_set', {
    activation: { tenant_id: null, branch_id: branchId, branch_code: branchCode, device_id: device.id, device_kind: 'primary', label: 'Till 1' },
  });
  await api('POST', `/v1/devices/${device.id}/unlock`, { staff_id: staff.id, pin: staff.pin });
  await api('POST', `/v1/devices/${device.id}/offline-grant`, {});
  return device.id;
}

export async function enqueue(branchId: string, deviceId: string): Promise<string> {
  const input: OutboxInput = {
    command_id: crypto.randomUUID(),
    command_type: 'order.create_draft',
    schema_version: 1,
    branch_id: branchId,
    device_id: deviceId,
    aggregate_id: crypto.randomUUID(),
    occurred_at: new Date().toISOString(),
    payload: { service_mode: 'takeaway' },
  };
  return (await (await storeReady).enqueueOutbox(input)).command_id;
}

export async function flush(branchId: string, deviceId: string) {
  worker ??= new SyncWorker(await storeReady, syncTransport);
  return worker.flush(branchId, deviceId);
}

export async function status(commandId: string): Promise<string | null> {
  return (await (await storeReady).getOutboxItem(commandId))?.status ?? null;
}
