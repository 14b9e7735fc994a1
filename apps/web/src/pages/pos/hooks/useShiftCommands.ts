// The cashier's three shift commands: open with a float, record a drawer movement, close with the
// counted cash. Online only, sent straight to the back end; each resolves true once the back end
// accepted it (so the form that owns the inputs can clear itself) and false otherwise. Each keeps
// one command id per intent while its input is unchanged, so a retry after a lost reply is a replay.
//
// A shift never closes blind: the outbox is pushed and read first, and the close is refused while a
// push holds an item, an item is unresolved, or pending items are not acknowledged; what was sold
// offline must reach the back end before the count is compared with it.

import { useCallback, useMemo, useRef } from 'react';
import type { CashMovementKind, ShiftDto } from '@morvat/domain/contracts/shifts';
import { parseMajorAmount } from '@morvat/domain/money';
import { canCloseShiftWithOutbox } from '@morvat/offline/sync-worker';
import type { OutboxItem } from '@morvat/offline/offline-store';
import { api } from '../../../api/client.ts';
import type { CommandAttempts } from '../../../lib/command-id.ts';
import { UserFacingError } from '../../../lib/messages.ts';

export const SHIFT_TEXTS = {
  noDevice: 'سجّل الجهاز الأول من لوحة المالك',
  opened: 'اتفتحت الوردية ✓',
  moved: 'اتسجّلت حركة الدرج ✓',
  closed: 'اتقفلت الوردية ✓',
  syncRunning: 'المزامنة شغالة دلوقتي. استنى ثواني وجرّب تقفل الوردية تاني.',
  blockingItems: 'مينفعش تقفل الوردية قبل ما تراجع العمليات المعلّقة أو المتعارضة في المزامنة',
  ackRequired: 'أكّد إن فيه عمليات لسه متزامنتش قبل ما تقفل الوردية',
  countRequired: 'اكتب المبلغ المعدود في الدرج الأول.',
} as const;

export interface CashMovementInput {
  kind: CashMovementKind;
  amountEgp: string;
  reason: string;
}

export interface CloseShiftInput {
  countedEgp: string;
  varianceReason: string;
  ackPendingSync: boolean;
}

export interface ShiftCommandsDeps {
  branchId: string;
  deviceId: string | null;
  activeShift: ShiftDto | null;
  /** Sets the shift and mirrors it to the offline store. */
  setActiveShift(shift: ShiftDto | null): void;
  /** Pushes the outbox when it can; the list as it then stands, or nothing without a store. */
  syncOutbox(): Promise<OutboxItem[] | undefined>;
  commandAttempts: CommandAttempts;
  setBusy(busy: boolean): void;
  setError(error: unknown): void;
  notify(text: string): void;
}

export interface ShiftCommands {
  handleOpenShift(floatEgp: string): Promise<boolean>;
  handleCashMovement(input: CashMovementInput): Promise<boolean>;
  handleCloseShift(input: CloseShiftInput): Promise<boolean>;
}

const segment = encodeURIComponent;

export function useShiftCommands(deps: ShiftCommandsDeps): ShiftCommands {
  const depsRef = useRef(deps);
  depsRef.current = deps;

  /** Runs one command with busy set; any failure becomes the error and false. */
  const run = useCallback(async (command: (d: ShiftCommandsDeps) => Promise<void>): Promise<boolean> => {
    const d = depsRef.current;
    d.setBusy(true);
    d.setError(null);
    try {
      await command(d);
      return true;
    } catch (error) {
      depsRef.current.setError(error);
      return false;
    } finally {
      depsRef.current.setBusy(false);
    }
  }, []);

  return useMemo<ShiftCommands>(
    () => ({
      handleOpenShift: async (floatEgp) => {
        const { deviceId } = depsRef.current;
        if (!deviceId) {
          depsRef.current.setError(new UserFacingError(SHIFT_TEXTS.noDevice));
          return false;
        }
        return run(async (d) => {
          // An empty float opens the drawer with nothing in it.
          const openingFloat = parseMajorAmount(floatEgp.trim() === '' ? '0' : floatEgp);
          const intent = 'shift.open';
          const commandId = d.commandAttempts.idFor(intent, [deviceId, openingFloat]);
          const { shift } = await api<{ shift: ShiftDto }>('POST', `/v1/branches/${segment(d.branchId)}/shifts`, {
            command_id: commandId,
            device_id: deviceId,
            opening_float_minor: openingFloat,
          });
          d.commandAttempts.complete(intent);
          depsRef.current.setActiveShift(shift);
          depsRef.current.notify(SHIFT_TEXTS.opened);
        });
      },

      handleCashMovement: async ({ kind, amountEgp, reason }) => {
        const shift = depsRef.current.activeShift;
        const trimmed = reason.trim();
        if (!shift || trimmed === '') return false;
        return run(async (d) => {
          const amount = parseMajorAmount(amountEgp);
          const intent = 'shift.cash_movement';
          const commandId = d.commandAttempts.idFor(intent, [shift.id, kind, amount, trimmed]);
          const answer = await api<{ shift: ShiftDto }>('POST', `/v1/shifts/${segment(shift.id)}/cash-movements`, {
            command_id: commandId,
            kind,
            amount_minor: amount,
            reason: trimmed,
          });
          d.commandAttempts.complete(intent);
          depsRef.current.setActiveShift(answer.shift);
          depsRef.current.notify(SHIFT_TEXTS.moved);
        });
      },

      handleCloseShift: async ({ countedEgp, varianceReason, ackPendingSync }) => {
        const d = depsRef.current;
        const shift = d.activeShift;
        if (!shift) return false;
        // The count is read before anything is pushed or sent: an empty count is no count of 0.
        let counted: number;
        try {
          if (countedEgp.trim() === '') throw new UserFacingError(SHIFT_TEXTS.countRequired);
          counted = parseMajorAmount(countedEgp);
        } catch (error) {
          d.setError(error);
          return false;
        }
        let items: OutboxItem[] | undefined;
        const synced = await run(async (now) => {
          items = await now.syncOutbox();
        });
        if (!synced) return false;
        const list = items ?? [];
        if (list.some((item) => item.status === 'syncing' && item.resolution == null)) {
          depsRef.current.setError(new UserFacingError(SHIFT_TEXTS.syncRunning));
          return false;
        }
        const guard = canCloseShiftWithOutbox(list, ackPendingSync);
        if (!guard.allowed) {
          const text = guard.reason === 'blocking_items' ? SHIFT_TEXTS.blockingItems : SHIFT_TEXTS.ackRequired;
          depsRef.current.setError(new UserFacingError(text));
          return false;
        }
        return run(async (now) => {
          const current = now.activeShift ?? shift;
          const reason = varianceReason.trim() || null;
          const intent = 'shift.close';
          const commandId = now.commandAttempts.idFor(intent, [current.id, current.version, counted, reason]);
          await api('POST', `/v1/shifts/${segment(current.id)}/close`, {
            command_id: commandId,
            expected_version: current.version,
            counted_minor: counted,
            ...(reason ? { variance_reason: reason } : {}),
          });
          now.commandAttempts.complete(intent);
          depsRef.current.setActiveShift(null);
          depsRef.current.notify(SHIFT_TEXTS.closed);
        });
      },
    }),
    [run],
  );
}
