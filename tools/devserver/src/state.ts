// The development back end's memory: everything it knows, seeded from fixture/seed.json.
// Nothing is written to disk; /__test/reset puts the seed back.
import { createHash, randomUUID } from 'node:crypto';
import seed from './fixture/seed.json' with { type: 'json' };

export interface DeviceRecord {
  id: string;
  branch_id: string;
  label: string;
  kind: 'primary' | 'secondary';
  status: 'active' | 'revoked';
  public_key: string | null;
  created_at: string;
  last_seen_at: string | null;
  revoked_at: string | null;
  version: number;
}

export interface StoredCommand {
  fingerprint: string; // what the command carried; a reuse with another body is refused
  status: number;
  body: unknown;
}

export interface SyncOperationRecord {
  id: string;
  branch_id: string;
  device_id: string;
  command_id: string;
  command_type: string;
  schema_version: number;
  actor_user_id: string;
  aggregate_id: string | null;
  occurred_at: string;
  received_at: string;
  status: 'accepted' | 'rejected' | 'conflict';
  result_code: string;
  response_body: unknown;
  resolution: 'kept' | 'discarded' | 'reissued' | null;
  resolved_at: string | null;
  resolved_by: string | null;
}

export interface Challenge {
  deviceId: string;
  nonce: string;
  expiresAt: number;
}

export type Seed = typeof seed;

export class DevState {
  readonly seed: Seed = seed;
  sessions = new Map<string, string>(); // session token -> user id
  devices = new Map<string, DeviceRecord>();
  commands = new Map<string, StoredCommand>(); // "{scope}:{command_id}" -> first answer
  challenges = new Map<string, Challenge>(); // challenge token -> challenge
  operations = new Map<string, SyncOperationRecord>(); // "{device}:{command_id}"
  clockShiftMs = 0;

  now(): Date {
    return new Date(Date.now() + this.clockShiftMs);
  }

  reset(): void {
    this.sessions.clear();
    this.devices.clear();
    this.commands.clear();
    this.challenges.clear();
    this.operations.clear();
    this.clockShiftMs = 0;
  }

  newSession(userId: string): string {
    const token = randomUUID().replace(/-/g, '') + randomUUID().replace(/-/g, '');
    this.sessions.set(token, userId);
    return token;
  }

  // Runs a command once per command id: a replay with the same body answers what the first
  // run answered; a reuse with another body is IDEMPOTENCY_KEY_REUSED.
  once(scope: string, commandId: string, body: unknown, run: () => StoredCommand): StoredCommand | 'reused' {
    const fingerprint = createHash('sha256').update(JSON.stringify(body)).digest('hex');
    const key = `${scope}:${commandId}`;
    const held = this.commands.get(key);
    if (held) return held.fingerprint === fingerprint ? held : 'reused';
    const answer = { ...run(), fingerprint };
    if (answer.status < 500) this.commands.set(key, answer);
    return answer;
  }
}
