import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Button } from './Button';
import { Dialog } from './Dialog';
import { Field } from './Field';
import { Notice } from './Notice';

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

describe('Dialog', () => {
  function Opener({ onClose }: { onClose?: () => void }) {
    const [open, setOpen] = useState(false);
    const [disableOpener, setDisableOpener] = useState(false);
    return (
      <main id="main">
        <button type="button" disabled={disableOpener} onClick={() => setOpen(true)}>
          open
        </button>
        <Dialog open={open} onClose={onClose ?? (() => setOpen(false))} title="Menu">
          <button type="button" data-autofocus>
            first
          </button>
          <button type="button" onClick={() => setDisableOpener(true)}>
            last
          </button>
          <button type="button" onClick={() => setOpen(false)}>
            done
          </button>
        </Dialog>
      </main>
    );
  }

  it('focuses the autofocus control, traps Tab and gives the focus back to the opener', () => {
    render(<Opener />);
    const opener = screen.getByText('open');
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement?.textContent).toBe('first');
    screen.getByText('done').focus();
    fireEvent.keyDown(document.activeElement!, { key: 'Tab' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('إغلاق');
    fireEvent.keyDown(document.activeElement!, { key: 'Tab', shiftKey: true });
    expect(document.activeElement?.textContent).toBe('done');
    fireEvent.click(screen.getByText('done'));
    expect(document.activeElement).toBe(opener);
  });

  it('asks the parent on Escape; a parent that ignores it keeps the dialog open', () => {
    const onClose = vi.fn();
    render(<Opener onClose={onClose} />);
    fireEvent.click(screen.getByText('open'));
    fireEvent.keyDown(screen.getByText('first'), { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(document.querySelector('dialog')?.hasAttribute('open')).toBe(true);
  });

  it('falls back to the main landmark when the opener was disabled meanwhile', () => {
    render(<Opener />);
    screen.getByText('open').focus();
    fireEvent.click(screen.getByText('open'));
    fireEvent.click(screen.getByText('last'));
    fireEvent.click(screen.getByText('done'));
    expect(document.activeElement?.id).toBe('main');
  });

  it('keeps the page behind out of reach: focus comes back inside, Escape from the body still asks', () => {
    const onClose = vi.fn();
    render(<Opener onClose={onClose} />);
    const opener = screen.getByText('open');
    fireEvent.click(opener);
    expect(document.querySelector('dialog')?.getAttribute('aria-modal')).toBe('true');
    expect(document.querySelector('.dialog-scrim')).not.toBeNull();
    opener.focus();
    expect(document.activeElement?.textContent).toBe('first');
    (document.activeElement as HTMLElement).blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stacks a dialog opened over another: the later one is above, keeps the focus and takes Escape', () => {
    function Two() {
      const [second, setSecond] = useState(false);
      const [first, setFirst] = useState(true);
      return (
        <>
          <Dialog open={first} onClose={() => setFirst(false)} title="One">
            <button type="button" onClick={() => setSecond(true)}>
              more
            </button>
          </Dialog>
          <Dialog open={second} onClose={() => setSecond(false)} title="Two">
            <button type="button">inner</button>
          </Dialog>
          <button type="button">behind</button>
        </>
      );
    }
    render(<Two />);
    const more = screen.getByText('more');
    more.focus();
    fireEvent.click(more);
    const [one, two] = Array.from(document.querySelectorAll('dialog'));
    const depth = (el: Element | null | undefined) => (el as HTMLElement | null)?.style.getPropertyValue('--modal-depth');
    expect([depth(one), depth(one?.previousElementSibling), depth(two), depth(two?.previousElementSibling)]).toEqual(['0', '0', '1', '1']);
    more.focus();
    expect(two?.contains(document.activeElement)).toBe(true);
    (document.activeElement as HTMLElement).blur();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect([one?.hasAttribute('open'), two?.hasAttribute('open'), document.activeElement]).toEqual([true, false, more]);
    fireEvent.keyDown(more, { key: 'Escape' });
    expect(document.querySelectorAll('dialog[open], .dialog-scrim').length).toBe(0);
    // Nothing open: the page's controls take the focus again.
    screen.getByText('behind').focus();
    expect(document.activeElement?.textContent).toBe('behind');
  });

  it('never gives the focus to the page body when nothing had it', () => {
    render(<Opener />);
    fireEvent.click(screen.getByText('open'));
    fireEvent.click(screen.getByText('done'));
    expect(document.activeElement?.id).toBe('main');
  });
});
