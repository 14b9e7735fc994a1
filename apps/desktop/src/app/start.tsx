import { StrictMode, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import type { Ipc } from '../platform/ipc';
import { App } from './App';
import { bootSplash } from './boot-splash';
import { isAndroid, platformGate } from './platform-gate';
import { PlatformGateScreen } from './PlatformGateScreen';
import { createRuntime, type DesktopRuntime } from './runtime';
import type { ShellServices } from './services';

export interface StartOptions {
  doc: Document;
  userAgent: string;
  ipc: Ipc;
  services: ShellServices;
  render?: (container: HTMLElement, node: ReactNode) => void;
}

const renderInto = (container: HTMLElement, node: ReactNode) => createRoot(container).render(node);

/**
 * Starts the main window's page: the platform gate, then the runtime and the root screen. A refused
 * gate starts nothing else: no runtime, no command, no store, no API call. Returns the runtime, or
 * null when the gate refused.
 */
export function startShell({ doc, userAgent, ipc, services, render = renderInto }: StartOptions): DesktopRuntime | null {
  const container = doc.getElementById('root');
  if (!container) throw new Error('Missing #root element');

  const gate = platformGate(userAgent);
  if (!gate.ok) {
    render(container, <PlatformGateScreen gate={gate} />);
    bootSplash(doc).release();
    return null;
  }

  const runtime = createRuntime(ipc, services, doc);
  if (isAndroid(userAgent)) {
    // No print window there: a hidden frame of this window renders the receipts.
    services.startRasterHost(ipc).catch((error: unknown) => console.error('[print] the receipt renderer could not start', error));
  }
  render(
    container,
    <StrictMode>
      <App runtime={runtime} />
    </StrictMode>,
  );
  return runtime;
}
