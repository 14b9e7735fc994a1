// An online command as the back end takes it: once per command id (a replay answers the first
// result, another body under the same id is IDEMPOTENCY_KEY_REUSED), and logged in arrival order
// for the test hooks, applied, replayed or refused.
import { ApiFailure, fail, ok, type Answer } from './http.ts';
import type { CommandArrival, DevState } from './state.ts';

export interface CommandInfo {
  scope: string; // commands of one scope share the id space
  commandId: string;
  commandType: string;
  aggregateId: string | null;
  deviceId: string | null;
  fingerprint: unknown; // what a replay must carry again
}

export function runOnlineCommand(state: DevState, info: CommandInfo, run: () => { status: number; body: unknown }): Answer {
  const arrival = (outcome: CommandArrival['outcome'], code: string) =>
    state.logArrival({
      via: 'online', command_id: info.commandId, command_type: info.commandType, aggregate_id: info.aggregateId,
      device_id: info.deviceId, outcome, code,
    });
  try {
    const answer = state.applyOnce(info.scope, info.commandId, info.fingerprint, run);
    if (answer === 'reused') return fail(409, 'IDEMPOTENCY_KEY_REUSED', 'command id reused with another body');
    arrival(answer.replayed ? 'replayed' : 'applied', 'OK');
    return ok(answer.body, answer.status);
  } catch (e) {
    if (e instanceof ApiFailure) arrival('refused', e.code);
    throw e;
  }
}
