// Where the toast's text goes. A screen reader reads out a change of a live region it already
// knows; a region that appears with its text in it is often skipped. So every text must land in a
// status region that was in the document, empty, before the step that raised the toast: the
// root's, or the topmost open dialog's (the page behind a modal dialog is hidden from it), also
// when the dialog opens or closes in the same update as the toast.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Dialog } from '../../../components/Dialog.tsx';
import { useNotices } from '../hooks/useNotices.ts';
import { PosToast } from './PosShell.tsx';

let raise: (text: string) => void = () => undefined;
let setMenu: (open: boolean) => void = () => undefined;

/** The workspace as far as the toast sees it; the device menu is a dialog of the shell, outside it. */
function Till() {
  const { status, notify } = useNotices();
  const [paying, setPaying] = useState(false);
  const [menu, showMenu] = useState(false);
  raise = notify;
  setMenu = showMenu;
  return (
    <>
      <div className="pos">
        <main id="main">
          {/* An offline confirm: the sale is queued and the payment sheet opens, in one update. */}
          <button
            type="button"
            onClick={() => {
              notify('queued');
              setPaying(true);
            }}
          >
            confirm
          </button>
        </main>
        <PosToast status={status} />
        <Dialog open={paying} onClose={() => setPaying(false)} title="payment">
          {/* Both payment paths close the sheet and raise their toast in one update. */}
          <button
            type="button"
            onClick={() => {
              setPaying(false);
              notify('paid');
            }}
          >
            collect
          </button>
        </Dialog>
      </div>
      <Dialog open={menu} onClose={() => showMenu(false)} title="device menu">
        <p>menu</p>
      </Dialog>
    </>
  );
}

interface Landing {
  text: string;
  region: Node;
  known: boolean;
}

/**
 * Every toast text written into the document, with the region it went into and whether that region
 * had been through a frame before: was in the document when an animation frame began (the engine
 * draws it in that frame, and shows it to assistive technology, empty).
 */
function watchToasts() {
  const landings: Landing[] = [];
  const known = new Set<Node>();
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node instanceof HTMLElement && node.classList.contains('pos-toast__text')) {
          landings.push({ text: node.textContent ?? '', region: record.target, known: known.has(record.target) });
        }
      }
    }
  });
  observer.observe(document.body, { childList: true, subtree: true });
  let frame = 0;
  const onFrame = () => {
    for (const region of document.querySelectorAll('[role="status"]')) known.add(region);
    frame = requestAnimationFrame(onFrame);
  };
  onFrame();
  return {
    landings,
    stop() {
      cancelAnimationFrame(frame);
      observer.disconnect();
    },
  };
}

const rootRegion = () => document.querySelector('.pos > .pos-toast');
const dialogRegion = (title: string) =>
  [...document.querySelectorAll('dialog[open]')].find((d) => d.querySelector('h2')?.textContent === title)?.querySelector('.dialog-status') ?? null;

describe('the toast', () => {
  let watch: ReturnType<typeof watchToasts>;
  beforeEach(() => {
    render(<Till />);
    watch = watchToasts();
  });
  afterEach(() => {
    watch.stop();
    cleanup();
  });

  /** One step: `action`, then until `text` stands in the region `where` (it waits for its region to be drawn). */
  async function step(action: () => void, text: string, where: () => Element | null) {
    act(action);
    await waitFor(() => expect(screen.queryByText(text)?.parentElement ?? 'nowhere').toBe(where()));
  }

  it('lands only in regions drawn before it: at the root, in a sheet opened and closed with it, in the device menu', async () => {
    await step(() => raise('hello'), 'hello', rootRegion);
    await step(() => fireEvent.click(screen.getByText('confirm')), 'queued', () => dialogRegion('payment'));
    const sheet = dialogRegion('payment');
    await step(() => fireEvent.click(screen.getByText('collect')), 'paid', rootRegion);
    expect(document.querySelector('dialog[open]')).toBeNull();
    await step(() => setMenu(true), 'paid', () => dialogRegion('device menu'));
    const menu = dialogRegion('device menu');
    await step(() => raise('synced'), 'synced', () => menu);

    const root = rootRegion();
    expect(watch.landings).toEqual([
      { text: 'hello', region: root, known: true },
      { text: 'queued', region: sheet, known: true },
      // Straight to the root as the sheet closes: never into the closing sheet.
      { text: 'paid', region: root, known: true },
      { text: 'paid', region: menu, known: true },
      { text: 'synced', region: menu, known: true },
    ]);
    expect([sheet, menu].map((region) => [region?.getAttribute('role'), region?.getAttribute('aria-live')])).toEqual([
      ['status', 'polite'],
      ['status', 'polite'],
    ]);
  });
});
