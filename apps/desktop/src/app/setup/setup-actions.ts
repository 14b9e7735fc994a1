/**
 * The calls of the setup steps. Registration and promotion carry command ids from the shell's one
 * `CommandAttempts`: a retry with the same body replays the same command at the back end, an edited
 * body is a new command, and the id is released once the back end has accepted.
 */
import type { DeviceDto, DeviceKind } from '@morvat/domain/contracts/devices';
import type { BranchDto, CafeDto, PosBootstrapDto } from '@morvat/domain/contracts/tenancy';
import type { CopyKey } from '../../copy/copy';
import type { AppState } from '../../platform/ipc-contract';
import { isApiErrorCode, type SetupDeps } from './setup-deps';
import type { BranchChoice } from './wizard';

export const LOW_DISK_BYTES = 200 * 1024 * 1024;

export type Outcome<T> = { ok: true; value: T } | { ok: false; error: unknown };
export type RegisterResult = Outcome<DeviceDto> | { ok: false; primaryExists: true };

export async function attempt<T>(task: () => Promise<T>): Promise<Outcome<T>> {
  try {
    return { ok: true, value: await task() };
  } catch (error) {
    return { ok: false, error };
  }
}

export interface ReadinessCheck {
  id: 'storage' | 'network' | 'disk' | 'printing';
  level: 'ok' | 'warning' | 'blocker';
  problem: CopyKey | null;
}

const segment = (id: string) => encodeURIComponent(id);

/** Never throws: a failed app_state makes storage a blocker, a failed "/health" the network. */
export async function runReadinessChecks(deps: SetupDeps): Promise<ReadinessCheck[]> {
  const app = await attempt(() => deps.ipc.invoke('app_state', {}));
  const health = await attempt(() => deps.api('GET', '/health'));
  const state = app.ok ? app.value : null;
  const storageOk = state !== null && (state.database.status === 'none' || state.database.status === 'ok');
  const lowDisk = state !== null && state.free_disk_bytes !== null && state.free_disk_bytes < LOW_DISK_BYTES;
  const noPrinting = state !== null && !state.printing_supported;
  return [
    { id: 'storage', level: storageOk ? 'ok' : 'blocker', problem: storageOk ? null : 'checkStorageFail' },
    { id: 'network', level: health.ok ? 'ok' : 'blocker', problem: health.ok ? null : 'checkNetworkFail' },
    { id: 'disk', level: lowDisk ? 'warning' : 'ok', problem: lowDisk ? 'checkDiskLow' : null },
    { id: 'printing', level: noPrinting ? 'warning' : 'ok', problem: noPrinting ? 'checkPrintingUnsupported' : null },
  ];
}

export function canContinue(checks: readonly ReadinessCheck[]): boolean {
  return checks.length > 0 && checks.every((check) => check.level !== 'blocker');
}

export async function signInOwner(deps: SetupDeps, email: string, password: string): Promise<void> {
  await deps.api('POST', '/v1/auth/login', { email, password });
}

/** The cafés first, then each café's branches in the order of the answers; any failure fails all. */
export async function loadBranchChoices(deps: SetupDeps): Promise<BranchChoice[]> {
  const { cafes } = await deps.api<{ cafes: CafeDto[] }>('GET', '/v1/cafes');
  const choices: BranchChoice[] = [];
  for (const cafe of cafes) {
    const { branches } = await deps.api<{ branches: BranchDto[] }>('GET', `/v1/cafes/${segment(cafe.id)}/branches`);
    for (const branch of branches) {
      choices.push({
        cafeId: cafe.id,
        cafeName: cafe.name,
        branchId: branch.id,
        branchCode: branch.public_code === '' ? branch.id : branch.public_code,
        branchName: branch.settings.name,
      });
    }
  }
  return choices;
}

export async function loadActivePrimary(deps: SetupDeps, branchId: string): Promise<DeviceDto | null> {
  const { devices } = await deps.api<{ devices: DeviceDto[] }>('GET', `/v1/branches/${segment(branchId)}/devices`);
  return devices.find((device) => device.status === 'active' && device.kind === 'primary') ?? null;
}

export async function registerDevice(
  deps: SetupDeps,
  branchId: string,
  label: string,
  kind: DeviceKind,
): Promise<RegisterResult> {
  const result = await attempt(async () => {
    const publicKey = await deps.publicKey();
    const intent = `device.register:${branchId}`;
    const body = { label, kind, public_key: publicKey };
    const commandId = deps.attempts.idFor(intent, body);
    const answer = await deps.api<{ device: DeviceDto }>('POST', `/v1/branches/${segment(branchId)}/devices`, {
      command_id: commandId,
      ...body,
    });
    deps.attempts.complete(intent);
    return answer.device;
  });
  if (!result.ok && isApiErrorCode(result.error, 'PRIMARY_DEVICE_EXISTS')) return { ok: false, primaryExists: true };
  return result;
}

/** The back end refuses while the current primary still has work to synchronise. */
export function promoteDevice(deps: SetupDeps, device: DeviceDto): Promise<Outcome<DeviceDto>> {
  return attempt(async () => {
    const intent = `device.promote:${device.id}`;
    const commandId = deps.attempts.idFor(intent, device.version);
    const answer = await deps.api<{ device: DeviceDto }>('POST', `/v1/devices/${segment(device.id)}/promote-primary`, {
      command_id: commandId,
      expected_version: device.version,
    });
    deps.attempts.complete(intent);
    return answer.device;
  });
}

/** The label comes from the registered device, never from the typed field. */
export function activate(deps: SetupDeps, branch: BranchChoice, device: DeviceDto): Promise<Outcome<AppState>> {
  return attempt(() =>
    deps.ipc.invoke('activation_set', {
      activation: {
        tenant_id: null,
        branch_id: branch.branchId,
        branch_code: branch.branchCode,
        device_id: device.id,
        device_kind: device.kind,
        label: device.label,
      },
    }),
  );
}

/** Saving the same snapshot again overwrites it, so a retry never duplicates anything. */
export async function downloadBranchData(deps: SetupDeps, branchId: string): Promise<void> {
  const snapshot = await deps.api<PosBootstrapDto>('GET', `/v1/branches/${segment(branchId)}/bootstrap`);
  const store = await deps.openStore();
  await store.saveBootstrap(branchId, snapshot);
}
