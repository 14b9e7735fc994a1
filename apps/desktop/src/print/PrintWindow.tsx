// The hidden print window's page: lays out the receipt slip of one print job at a time on the job's
// paper, measures one copy once the fonts are loaded and two frames are painted, and answers the
// native side with print_window_ready (the height) or print_window_failed (a reason). After a ready
// answer the slip stays laid out: the printer backend prints this same page.
//
// Only the newest slip is answered: a newer request replaces the slip, and the older sequence stops
// at its check after the waits (the worker has given up on it by then). Each job is reported failed
// at most once, and a job once failed is never answered again while the page lives.

import { PrintableReceipt, type SlipOrder } from '@morvat/web/pages/pos/components/PrintableReceipt';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { Ipc } from '../platform/ipc';
import { applyPaper } from './paper';
import { parsePrintPayload, type PrintRequest } from './print-payload-schema';
import { RenderBoundary } from './RenderBoundary';
import { loadSlipFonts } from './slip-fonts';
import { layOutPrintRulesOnScreen, nextFrame, slipCopyHeightMm } from './slip-measure';

interface Slip {
  jobId: string;
  request: PrintRequest;
  copies: number;
}

/** One job's slip: the request's receipt, orders, branch name and footer; the copies of the render request, not the payload's. */
export function JobSlip({ request, copies }: { request: PrintRequest; copies: number }) {
  const { receipt, orders, branchName, footer } = request;
  return (
    <PrintableReceipt receipt={receipt} orders={orders as unknown as SlipOrder[]} branchName={branchName} footer={footer} copies={copies} />
  );
}

export function PrintWindow({ ipc }: { ipc: Ipc }) {
  const [slip, setSlip] = useState<Slip | null>(null);
  const failed = useRef(new Set<string>());

  const fail = useCallback(
    (jobId: string, reason: string) => {
      if (failed.current.has(jobId)) return;
      failed.current.add(jobId);
      ipc.invoke('print_window_failed', { job_id: jobId, reason }).catch((error: unknown) => {
        console.error('[print] print_window_failed', error);
      });
    },
    [ipc],
  );

  useEffect(() => {
    let gone = false;
    let unlisten: (() => void) | null = null;
    ipc
      .listen('print-job-render', (event) => {
        const request = parsePrintPayload(event.payload);
        // The slip shown so far, if any, stays.
        if (!request) return fail(event.job_id, 'invalid payload');
        applyPaper(document.documentElement, event.paper);
        setSlip({ jobId: event.job_id, request, copies: event.copies });
      })
      .then(
        (stop) => {
          if (gone) stop();
          else unlisten = stop;
        },
        // Not retried: every job then ends with the native render time-out.
        (error: unknown) => console.error('[print] render requests unavailable', error),
      );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [ipc, fail]);

  useEffect(() => {
    if (!slip) return;
    let current = true;
    const { jobId } = slip;
    (async () => {
      layOutPrintRulesOnScreen(document);
      await loadSlipFonts(document);
      await nextFrame();
      await nextFrame();
      if (!current || failed.current.has(jobId)) return;
      const height = slipCopyHeightMm(document);
      if (height === null) return fail(jobId, 'the slip has no height');
      await ipc.invoke('print_window_ready', { job_id: jobId, content_height_mm: height });
    })().catch((error: unknown) => fail(jobId, String(error)));
    return () => {
      current = false;
    };
  }, [ipc, slip, fail]);

  if (!slip) return null;
  return (
    <RenderBoundary key={slip.jobId} onError={(error) => fail(slip.jobId, String(error))}>
      <JobSlip request={slip.request} copies={slip.copies} />
    </RenderBoundary>
  );
}
