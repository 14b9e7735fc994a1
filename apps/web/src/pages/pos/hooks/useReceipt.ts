// The receipt on the bar: the numbered receipt of a sale just paid, or of a paid check asked for
// again. Only the answer to the latest request may change what is shown; an older answer is
// dropped. A receipt that cannot be fetched never undoes the payment, which is recorded already.

import { useCallback, useMemo, useRef, useState } from 'react';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import { ReceiptDto, type SettlementDto } from '@morvat/domain/contracts/payments';
import { api } from '../../../api/client.ts';
import { getPlatform } from '../../../platform/platform.ts';

export type ReceiptSource = 'sale' | 'reprint';

export interface ReceiptLookup {
  /** The settlement id for a sale; "order:" and the order id for a reprint still looking for its sale. */
  key: string;
  status: 'loading' | 'failed';
}

export interface ReceiptState {
  receipt: ReceiptDto | null;
  source: ReceiptSource;
  /** The checks the receipt pays, kept for the printed slip, whose item lines are not in the receipt. */
  receiptOrders: OrderDto[];
  receiptLookup: ReceiptLookup | null;
  loadReceipt(settlementId: string, orders?: OrderDto[]): void;
  loadReceiptForOrder(order: OrderDto): void;
  retry(): void;
  dismiss(): void;
}

interface Shown {
  receipt: ReceiptDto | null;
  source: ReceiptSource;
  orders: OrderDto[];
  lookup: ReceiptLookup | null;
}

const NOTHING: Shown = { receipt: null, source: 'sale', orders: [], lookup: null };
const segment = encodeURIComponent;

class NoSale extends Error {}

async function fetchReceipt(settlementId: string): Promise<ReceiptDto> {
  const answer = await api<{ receipt?: unknown }>('GET', `/v1/settlements/${segment(settlementId)}/receipt`);
  // A receipt the bar cannot read is a failed fetch, not a broken screen. The receipt itself goes on
  // unchanged, every member it has, to the printing port.
  const receipt = answer?.receipt;
  if (!ReceiptDto.safeParse(receipt).success) throw new TypeError('unreadable receipt');
  return receipt as ReceiptDto;
}

export function useReceipt(): ReceiptState {
  const [shown, setShown] = useState<Shown>(NOTHING);
  // Each request takes the next number; only the latest one's answer is applied.
  const latest = useRef(0);
  const lastRequest = useRef<(() => void) | null>(null);

  const begin = useCallback((key: string, again: () => void): number => {
    latest.current += 1;
    lastRequest.current = again;
    setShown((now) => ({ ...now, lookup: { key, status: 'loading' } }));
    return latest.current;
  }, []);

  const finish = useCallback((request: number, key: string, load: Promise<Omit<Shown, 'lookup'>>) => {
    load.then(
      (next) => {
        if (request === latest.current) setShown({ ...next, lookup: null });
      },
      () => {
        if (request === latest.current) setShown((now) => ({ ...now, lookup: { key, status: 'failed' } }));
      },
    );
  }, []);

  const loadReceipt = useCallback(
    (settlementId: string, orders: OrderDto[] = []) => {
      const { printing } = getPlatform();
      // A platform that owns automatic printing queues this sale's print even if the fetch here fails
      // or a newer receipt replaces it on the bar; it keeps one automatic print per settlement.
      try {
        printing.saleSettled?.({ settlementId, orders });
      } catch {
        // Its failures are its own to report.
      }
      const request = begin(settlementId, () => loadReceipt(settlementId, orders));
      finish(
        request,
        settlementId,
        fetchReceipt(settlementId).then((receipt) => ({ receipt, source: 'sale' as const, orders })),
      );
    },
    [begin, finish],
  );

  const loadReceiptForOrder = useCallback(
    (order: OrderDto) => {
      const key = `order:${order.id}`;
      const request = begin(key, () => loadReceiptForOrder(order));
      const load = (async () => {
        const { settlements } = await api<{ settlements: SettlementDto[] }>(
          'GET',
          `/v1/orders/${segment(order.id)}/settlements`,
        );
        const sale = [...(settlements ?? [])].reverse().find((s) => s.kind === 'final');
        if (!sale) throw new NoSale();
        return { receipt: await fetchReceipt(sale.id), source: 'reprint' as const, orders: [order] };
      })();
      finish(request, key, load);
    },
    [begin, finish],
  );

  const retry = useCallback(() => lastRequest.current?.(), []);

  const dismiss = useCallback(() => {
    latest.current += 1;
    lastRequest.current = null;
    setShown(NOTHING);
  }, []);

  return useMemo(
    () => ({
      receipt: shown.receipt,
      source: shown.source,
      receiptOrders: shown.orders,
      receiptLookup: shown.lookup,
      loadReceipt,
      loadReceiptForOrder,
      retry,
      dismiss,
    }),
    [shown, loadReceipt, loadReceiptForOrder, retry, dismiss],
  );
}
