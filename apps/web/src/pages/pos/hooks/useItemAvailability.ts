// Stopping and bringing back products and extras from the availability sheet.
//
// Contract:
// - A switch moves at once (an optimistic value, read in place of the catalogue's) and falls back
//   when the back end refuses; the optimistic value leaves once a catalogue agrees with it.
// - One change per item in flight: further taps on that item are ignored until it has settled,
//   so two quick taps never send conflicting commands. Different items change side by side.
// - Each change carries the command id of intent "item.availability:{kind}:{id}" fingerprinted by
//   its value: retrying the same change after a lost reply replays it; the opposite value is a new
//   command. Offline nothing is sent and no undo is offered.
// - After a success the catalogue is refreshed (awaited), then the undo is offered; a change that
//   was itself an undo offers none. An answer that arrives after the sheet closed still refreshed
//   the catalogue but touches no state.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import { api } from '../../../api/client.ts';
import { CommandAttempts } from '../../../lib/command-id.ts';
import { userMessage } from '../../../lib/messages.ts';
import { catalogAvailability, settleOptimistic, switchKey, type AvailabilityKind } from '../item-availability-view.ts';

export interface ItemAvailabilityDeps {
  catalog: CatalogDto | null;
  online: boolean;
  /** The conditional catalogue read; never fails (a failed refresh keeps the last catalogue). */
  refreshCatalog: () => Promise<void>;
}

export interface AvailabilityUndo {
  text: string;
  /** Grows with every change, so the undo bar restarts its six seconds. */
  stamp: number;
  kind: AvailabilityKind;
  id: string;
  name: string;
  /** The value the change set; the undo sends the opposite. */
  available: boolean;
}

export interface ItemAvailability {
  availableOf: (kind: AvailabilityKind, id: string, catalogValue: boolean) => boolean;
  isBusy: (kind: AvailabilityKind, id: string) => boolean;
  toggle: (kind: AvailabilityKind, id: string, name: string, current: boolean) => void;
  error: string | null;
  dismissError: () => void;
  undo: AvailabilityUndo | null;
  handleUndo: () => void;
  clearUndo: () => void;
}

const NO_VALUES: ReadonlyMap<string, boolean> = new Map();
const NOTHING_IN_FLIGHT: ReadonlySet<string> = new Set();
const isolate = (text: string) => `\u2068${text}\u2069`;

const pathOf = (kind: AvailabilityKind, id: string) =>
  kind === 'product'
    ? `/v1/products/${encodeURIComponent(id)}/availability`
    : `/v1/modifier-options/${encodeURIComponent(id)}/availability`;

export function useItemAvailability({ catalog, online, refreshCatalog }: ItemAvailabilityDeps): ItemAvailability {
  const [attempts] = useState(() => new CommandAttempts());
  const [optimistic, setOptimistic] = useState<ReadonlyMap<string, boolean>>(NO_VALUES);
  const [inFlight, setInFlight] = useState<ReadonlySet<string>>(NOTHING_IN_FLIGHT);
  const [error, setError] = useState<string | null>(null);
  const [undo, setUndo] = useState<AvailabilityUndo | null>(null);
  // Refs follow at once, so a second tap in the same frame already sees the first.
  const inFlightRef = useRef(new Set<string>());
  const undoRef = useRef(undo);
  const stampRef = useRef(0);
  const mounted = useRef(true);
  const live = useRef({ catalog, online, refreshCatalog });
  useLayoutEffect(() => {
    live.current = { catalog, online, refreshCatalog };
  });
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const settle = useCallback(() => {
    setOptimistic((current) => settleOptimistic(current, inFlightRef.current, catalogAvailability(live.current.catalog)));
  }, []);
  useEffect(settle, [catalog, settle]);

  const offerUndo = useCallback((next: AvailabilityUndo | null) => {
    undoRef.current = next;
    setUndo(next);
  }, []);

  const change = useCallback(
    async (kind: AvailabilityKind, id: string, name: string, available: boolean, asUndo: boolean) => {
      const key = switchKey(kind, id);
      if (!live.current.online || inFlightRef.current.has(key)) return;
      inFlightRef.current.add(key);
      setInFlight(new Set(inFlightRef.current));
      setError(null);
      setOptimistic((current) => new Map(current).set(key, available));
      const intent = `item.availability:${kind}:${id}`;
      const commandId = attempts.idFor(intent, { available });
      try {
        await api('POST', pathOf(kind, id), { command_id: commandId, available });
        attempts.complete(intent);
        await live.current.refreshCatalog();
        if (!mounted.current) return;
        if (asUndo) offerUndo(null);
        else {
          stampRef.current += 1;
          const text = available ? `اتفعّل «${isolate(name)}»` : `اتوقف «${isolate(name)}»`;
          offerUndo({ text, stamp: stampRef.current, kind, id, name, available });
        }
      } catch (cause) {
        if (!mounted.current) return;
        setOptimistic((current) => {
          const next = new Map(current);
          next.delete(key);
          return next;
        });
        setError(userMessage(cause));
      } finally {
        inFlightRef.current.delete(key);
        if (mounted.current) {
          setInFlight(new Set(inFlightRef.current));
          settle();
        }
      }
    },
    [attempts, offerUndo, settle],
  );

  const toggle = useCallback(
    (kind: AvailabilityKind, id: string, name: string, current: boolean) => void change(kind, id, name, !current, false),
    [change],
  );

  const clearUndo = useCallback(() => offerUndo(null), [offerUndo]);

  const handleUndo = useCallback(() => {
    const last = undoRef.current;
    if (!last) return;
    offerUndo(null);
    void change(last.kind, last.id, last.name, !last.available, true);
  }, [change, offerUndo]);

  const availableOf = useCallback(
    (kind: AvailabilityKind, id: string, catalogValue: boolean) => optimistic.get(switchKey(kind, id)) ?? catalogValue,
    [optimistic],
  );
  const isBusy = useCallback((kind: AvailabilityKind, id: string) => inFlight.has(switchKey(kind, id)), [inFlight]);
  const dismissError = useCallback(() => setError(null), []);

  return { availableOf, isBusy, toggle, error, dismissError, undo, handleUndo, clearUndo };
}
