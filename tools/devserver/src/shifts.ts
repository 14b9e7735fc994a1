// Shifts and the drawer: open with a float, cash movements, close with the counted cash.
//
// Invariants: a terminal has at most one open shift; a shift's version rises with each of its own
// commands (movement, close) but not with the sales it takes, so a close sent with the version the
// terminal last saw is not refused because a sale came in meanwhile. The summary's expected cash
// is always computeExpectedShiftCash of its figures.
import { randomUUID } from 'node:crypto';
import {
  computeExpectedShiftCash, type CashMovementCommand, type CloseShiftCommand, type OpenShiftCommand, type ShiftDto,
} from '@morvat/domain/contracts/shifts';
import { addMinor, MoneyError } from '@morvat/domain/money';
import { requirePermission, type Actor } from './access.ts';
import { fail } from './http.ts';
import type { DevState } from './state.ts';

function withExpected(shift: ShiftDto, figures: Omit<ShiftDto['summary'], 'expected_minor'>): ShiftDto {
  try {
    return { ...shift, summary: { ...figures, expected_minor: computeExpectedShiftCash(figures) } };
  } catch (e) {
    if (e instanceof MoneyError) return fail(422, 'VALIDATION_FAILED', 'the drawer would exceed the money bounds');
    throw e;
  }
}

export function requireOpenShift(state: DevState, shiftId: string): ShiftDto {
  const shift = state.shifts.get(shiftId.toLowerCase());
  if (!shift) return fail(404, 'NOT_FOUND', 'shift not found');
  if (shift.status !== 'open') return fail(409, 'SHIFT_CLOSED', 'the shift is closed');
  return shift;
}

export function openShift(state: DevState, command: OpenShiftCommand, actor: Actor, at: Date): ShiftDto {
  requirePermission(actor, 'shift.open');
  const deviceId = command.device_id.toLowerCase();
  const device = state.devices.get(deviceId);
  if (!device || device.branch_id !== state.seed.branch.id) return fail(404, 'NOT_FOUND', 'device not found');
  if (device.status === 'revoked') fail(403, 'DEVICE_REVOKED', 'device revoked');
  if ([...state.shifts.values()].some((s) => s.device_id === deviceId && s.status === 'open')) {
    fail(409, 'SHIFT_OPEN', 'this terminal already has an open shift');
  }
  const shift = withExpected(
    {
      id: randomUUID(), branch_id: device.branch_id, device_id: deviceId, cashier_user_id: actor.userId,
      opened_by: actor.userId, opened_at: at.toISOString(), opening_float_minor: command.opening_float_minor,
      status: 'open', closed_at: null, closed_by: null, counted_minor: null, expected_minor: null, variance_minor: null,
      variance_reason: null, version: 1, summary: {} as ShiftDto['summary'], movements: [],
    },
    { opening_float_minor: command.opening_float_minor, cash_sales_minor: 0, cash_refunds_minor: 0, pay_in_minor: 0, pay_out_minor: 0 },
  );
  state.shifts.set(shift.id, shift);
  return shift;
}

export function recordCashMovement(state: DevState, shiftId: string, command: CashMovementCommand, actor: Actor, at: Date): ShiftDto {
  requirePermission(actor, 'cash.movement');
  const shift = requireOpenShift(state, shiftId);
  const { summary } = shift;
  const figures = {
    ...summary,
    pay_in_minor: command.kind === 'pay_in' ? addMinor(summary.pay_in_minor, command.amount_minor) : summary.pay_in_minor,
    pay_out_minor: command.kind === 'pay_out' ? addMinor(summary.pay_out_minor, command.amount_minor) : summary.pay_out_minor,
  };
  const movement = {
    id: randomUUID(), shift_id: shift.id, kind: command.kind, amount_minor: command.amount_minor, reason: command.reason,
    actor_user_id: actor.userId, occurred_at: command.occurred_at ?? at.toISOString(), recorded_at: at.toISOString(),
  };
  const next = withExpected({ ...shift, version: shift.version + 1, movements: [...shift.movements, movement] }, figures);
  state.shifts.set(shift.id, next);
  return next;
}

// Refused while this terminal's pushed work holds refusals the owner has not decided on: what the
// count should include is not settled yet.
export function closeShift(state: DevState, shiftId: string, command: CloseShiftCommand, actor: Actor, at: Date): ShiftDto {
  const shift = requireOpenShift(state, shiftId);
  if (!actor.permissions.has('shift.close_any')) {
    requirePermission(actor, 'shift.close_own');
    if (shift.cashier_user_id !== actor.userId) fail(403, 'FORBIDDEN', 'only the cashier of the shift may close it');
  }
  if (command.expected_version !== shift.version) fail(409, 'VERSION_CONFLICT', `shift is at version ${shift.version}`);
  const unresolved = [...state.operations.values()].some(
    (op) => op.device_id === shift.device_id && op.status !== 'accepted' && op.resolution === null,
  );
  if (unresolved) fail(409, 'SHIFT_SYNC_PENDING', 'this terminal has refused operations that are not resolved');
  const expected = shift.summary.expected_minor;
  const variance = command.counted_minor - expected;
  if (variance !== 0 && command.variance_reason === undefined) {
    fail(422, 'VARIANCE_REASON_REQUIRED', 'the count differs from the expected cash; give a reason');
  }
  const closed: ShiftDto = {
    ...shift, status: 'closed', closed_at: at.toISOString(), closed_by: actor.userId, counted_minor: command.counted_minor,
    expected_minor: expected, variance_minor: variance, variance_reason: command.variance_reason ?? null,
    version: shift.version + 1,
  };
  state.shifts.set(shift.id, closed);
  return closed;
}

// A cash sale (or its part paid in cash) counted into the shift's figures.
export function addCashSale(state: DevState, shift: ShiftDto, cashMinor: number): void {
  if (cashMinor === 0) return;
  state.shifts.set(shift.id, withExpected(shift, { ...shift.summary, cash_sales_minor: addMinor(shift.summary.cash_sales_minor, cashMinor) }));
}
