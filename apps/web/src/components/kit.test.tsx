import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Button } from './Button';
import { Dialog } from './Dialog';
import { Field } from './Field';
import { Notice } from './Notice';
import { topDialogStatus } from './open-dialogs';

afterEach(cleanup);

describe('Button', () => {
  it('is disabled, marked busy and ignores clicks while busy', () => {
    const onClick = vi.fn();
    render(
      <Button variant="primary" busy onClick={onClick}>
        Save
      </Button>,
    );
    const button = screen.getByRole('button') as HTMLButtonElement;
    fireEvent.click(button);
    expect([button.disabled, button.getAttribute('aria-busy'), button.className, onClick.mock.calls.length]).toEqual([true, 'true', 'btn primary', 0]);
  });
});

describe('Field', () => {
  it('shows the hint until an error replaces it, and is described by whichever shows', () => {
    const { rerender } = render(<Field id="f" label="Name" hint="A hint" />);
    const input = screen.getByLabelText('Name');
    expect(input.getAttribute('aria-describedby')).toBe('f-hint');
    rerender(<Field id="f" label="Name" hint="A hint" error="Wrong" />);
    expect(screen.queryByText('A hint')).toBeNull();
    expect([input.getAttribute('aria-describedby'), input.getAttribute('aria-invalid')]).toEqual(['f-error', 'true']);
    rerender(<Field id="f" label="Name" hint="A hint" />);
    expect(screen.getByText('A hint')).toBeTruthy();
  });
});

describe('Notice', () => {
  it('announces errors as alerts, others as status, and nothing when told not to', () => {
    render(
      <>
        <Notice tone="error">e</Notice>
        <Notice tone="success">s</Notice>
        <Notice tone="warning" announce={false}>
          w
        </Notice>
      </>,
    );
    expect([screen.getByText('e').getAttribute('role'), screen.getByText('s').getAttribute('role'), screen.getByText('w').getAttribute('role')]).toEqual(['alert', 'status', null]);
  });
});

/**
 * The engine's modal dialogs, as far as the kit relies on them (jsdom has none): showModal() puts the
 * dialog on top of the top layer, close() takes it off and fires "close" (the engine queues that
 * event; firing it at once is the stricter test of who hears it).
 */
function engineModalDialogs() {
  const topLayer: HTMLDialogElement[] = [];
  const proto = HTMLDialogElement.prototype as Partial<Pick<HTMLDialogElement, 'showModal' | 'close'>>;
  proto.showModal = function (this: HTMLDialogElement) {
    if (this.open || !this.isConnected) throw new DOMException('cannot open', 'InvalidStateError');
    this.setAttribute('open', '');
    topLayer.push(this);
  };
  proto.close = function (this: HTMLDialogElement) {
    if (!this.open) return;
    this.removeAttribute('open');
    topLayer.splice(topLayer.indexOf(this), 1);
    this.dispatchEvent(new Event('close'));
  };
  return {
    topLayer,
    uninstall() {
      delete proto.showModal;
      delete proto.close;
    },
  };
}

describe('Dialog', () => {
  let engine: ReturnType<typeof engineModalDialogs>;
  beforeEach(() => {
    engine = engineModalDialogs();
  });
  afterEach(() => engine.uninstall());

  function Opener({ onClose, onParentClose }: { onClose?: () => void; onParentClose?: () => void }) {
    const [open, setOpen] = useState(false);
    const [mounted, setMounted] = useState(true);
    const [disableOpener, setDisableOpener] = useState(false);
    const close = () => {
      onParentClose?.();
      setOpen(false);
    };
    return (
      <main id="main">
        <button type="button" disabled={disableOpener} onClick={() => setOpen(true)}>
          open
        </button>
        {mounted && (
          <Dialog open={open} onClose={onClose ?? close} title="Menu">
            <button type="button" data-autofocus>
              first
            </button>
            <button type="button" onClick={() => setDisableOpener(true)}>
              last
            </button>
            <button type="button" onClick={() => setOpen(false)}>
              done
            </button>
            <button type="button" onClick={() => setMounted(false)}>
              gone
            </button>
          </Dialog>
        )}
      </main>
    );
  }

  const shown = () => document.querySelector('dialog');

  it('opens as modal, focuses the autofocus control, traps Tab and gives the focus back to the opener', () => {
    render(<Opener />);
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    expect([engine.topLayer, shown()?.classList.contains('dialog-inplace')]).toEqual([[shown()], false]);
    expect(document.activeElement?.textContent).toBe('first');
    screen.getByText('gone').focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('إغلاق');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement?.textContent).toBe('gone');
    fireEvent.click(screen.getByText('done'));
    expect([engine.topLayer.length, shown()?.hasAttribute('open'), document.activeElement]).toEqual([0, false, opener]);
  });

  it.each([
    ['closed by the parent', 'done'],
    ['unmounted by the parent', 'gone'],
  ])('%s: the focus goes back to the opener, and the parent is not asked', (_name, button) => {
    const onParentClose = vi.fn();
    render(<Opener onParentClose={onParentClose} />);
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    fireEvent.click(screen.getByText(button));
    expect([engine.topLayer.length, document.activeElement, onParentClose.mock.calls.length]).toEqual([0, opener, 0]);
  });

  it('sets the open attribute where the engine has no modal dialogs, classed to stand over the page, and takes it off again', () => {
    engine.uninstall();
    render(<Opener />);
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    expect([shown()?.hasAttribute('open'), shown()?.classList.contains('dialog-inplace'), document.activeElement?.textContent]).toEqual([
      true,
      true,
      'first',
    ]);
    fireEvent.click(screen.getByText('done'));
    expect([shown()?.hasAttribute('open'), document.activeElement]).toEqual([false, opener]);
  });

  it("asks the parent on Escape and on the engine's cancel; a parent that ignores both keeps it open", () => {
    const onClose = vi.fn();
    render(<Opener onClose={onClose} />);
    fireEvent.click(screen.getByText('open'));
    const escape = fireEvent.keyDown(screen.getByText('first'), { key: 'Escape' });
    // Escape with the focus on the body reaches the topmost modal dialog as a cancel.
    const cancel = shown()!.dispatchEvent(new Event('cancel', { cancelable: true }));
    expect([escape, cancel, onClose.mock.calls.length, shown()?.hasAttribute('open')]).toEqual([false, false, 2, true]);
  });

  it('follows a close the engine made by itself, and only that one', () => {
    const onParentClose = vi.fn();
    render(<Opener onParentClose={onParentClose} />);
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    // A dialog form's submit or a platform gesture: the engine closes the dialog.
    act(() => shown()!.close());
    expect([onParentClose.mock.calls.length, shown()?.querySelector('.modal-head'), document.activeElement]).toEqual([1, null, opener]);
  });

  it('falls back to the main landmark when the opener was disabled meanwhile', () => {
    render(<Opener />);
    screen.getByText('open').focus();
    fireEvent.click(screen.getByText('open'));
    fireEvent.click(screen.getByText('last'));
    fireEvent.click(screen.getByText('done'));
    expect(document.activeElement?.id).toBe('main');
  });

  it('never gives the focus to the page body when nothing had it', () => {
    render(<Opener />);
    fireEvent.click(screen.getByText('open'));
    fireEvent.click(screen.getByText('done'));
    expect(document.activeElement?.id).toBe('main');
  });

  it('marks the entry animation while it runs, by the dialog\'s own end: not a toast\'s inside it, not an earlier opening\'s', () => {
    // One entry animation per opening; the test plays the engine's events.
    const proto = HTMLDialogElement.prototype as unknown as { getAnimations?: () => unknown[] };
    proto.getAnimations = () => [{}];
    try {
      render(<Opener />);
      const opener = screen.getByText('open');
      const dialog = () => shown()!;
      const entering = () => dialog().hasAttribute('data-entering');
      fireEvent.click(opener);
      const marked = [entering()];
      // The toast's own animation ends inside the rising dialog.
      fireEvent.animationEnd(dialog().querySelector('.dialog-status')!);
      marked.push(entering());
      fireEvent.animationEnd(dialog());
      marked.push(entering());
      // Closed while it rises, opened again: the new rise is marked until its own end.
      fireEvent.click(screen.getByText('done'));
      fireEvent.click(opener);
      marked.push(entering());
      fireEvent(dialog(), new Event('animationcancel'));
      marked.push(entering());
      fireEvent.click(screen.getByText('done'));
      fireEvent.click(opener);
      fireEvent.click(screen.getByText('done'));
      marked.push(document.querySelector('dialog[data-entering]') !== null);
      expect(marked).toEqual([true, true, false, true, false, false]);
    } finally {
      delete proto.getAnimations;
    }
  });

  it('holds an empty status region while open; the last one opened is the top, also after a lower one closed', () => {
    function Three() {
      const [open, setOpen] = useState({ one: true, two: false, three: false });
      const show = (name: 'one' | 'two' | 'three', on: boolean) => setOpen((now) => ({ ...now, [name]: on }));
      return (
        <>
          <Dialog open={open.one} onClose={() => show('one', false)} title="One">
            <button type="button" onClick={() => show('two', true)}>
              two
            </button>
          </Dialog>
          <Dialog open={open.two} onClose={() => show('two', false)} title="Two">
            <button type="button" onClick={() => show('one', false)}>
              close one
            </button>
            <button type="button" onClick={() => show('three', true)}>
              three
            </button>
          </Dialog>
          <Dialog open={open.three} onClose={() => show('three', false)} title="Three">
            <button type="button">inner</button>
          </Dialog>
        </>
      );
    }
    render(<Three />);
    const [one, two, three] = Array.from(document.querySelectorAll('dialog'));
    const region = (dialog: Element | undefined) => dialog?.querySelector('[role="status"][aria-live="polite"]') ?? null;
    expect([region(one)?.childNodes.length, topDialogStatus()]).toEqual([0, region(one)]);
    fireEvent.click(screen.getByText('two'));
    fireEvent.click(screen.getByText('close one'));
    expect([engine.topLayer, topDialogStatus()]).toEqual([[two], region(two)]);
    screen.getByText('three').focus();
    fireEvent.click(screen.getByText('three'));
    expect([engine.topLayer, topDialogStatus(), three?.contains(document.activeElement)]).toEqual([[two, three], region(three), true]);
    fireEvent.keyDown(screen.getByText('inner'), { key: 'Escape' });
    expect([engine.topLayer, topDialogStatus(), document.activeElement?.textContent]).toEqual([[two], region(two), 'three']);
  });
});
