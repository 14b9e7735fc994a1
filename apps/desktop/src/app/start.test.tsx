import { act, cleanup, screen } from '@testing-library/react';
import { createRoot } from 'react-dom/client';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { COPY, fill } from '../copy/copy';
import { FakeNative, appState, silenceConsole } from '../testing/fake-ipc';
import { fakeServices } from '../testing/fake-services';
import { startShell } from './start';

const DESKTOP = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36';
const OLD_ANDROID = 'Mozilla/5.0 (Linux; Android 7.1.2; Tab) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.1 Safari/537.36';
const NEW_ANDROID = 'Mozilla/5.0 (Linux; Android 12; Tab) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.1 Safari/537.36';

const roots: ReturnType<typeof createRoot>[] = [];
const render = (container: HTMLElement, node: ReactNode) => {
  const root = createRoot(container);
  roots.push(root);
  act(() => root.render(node));
};

beforeEach(() => {
  document.body.innerHTML = '<div id="root"></div><div id="boot-splash"></div>';
  silenceConsole();
});
afterEach(() => {
  for (const root of roots.splice(0)) act(() => root.unmount());
  cleanup();
  vi.restoreAllMocks();
});

it('on a refused gate shows the Arabic gate screen, releases the splash and invokes nothing', () => {
  const native = new FakeNative({ app_state: () => appState() });
  const { services } = fakeServices();
  expect(startShell({ doc: document, userAgent: OLD_ANDROID, ipc: native.ipc, services, render })).toBeNull();
  expect(screen.getByText(COPY.ar.gateAndroidTitle)).toBeTruthy();
  expect(screen.getByText(fill(COPY.ar.gateAndroidBody, { found: '7.1', required: '8.0' }))).toBeTruthy();
  expect(document.getElementById('boot-splash')?.dataset.state).toBe('done');
  expect(native.calls).toEqual([]);
  expect(services.createPlatform).not.toHaveBeenCalled();
});

it('on the desktop installs the platform before the first render and starts no raster host', async () => {
  const native = new FakeNative({ app_state: () => appState() });
  const { services } = fakeServices();
  const order: string[] = [];
  services.installPlatform.mockImplementation(() => order.push('platform installed'));
  const wrapped = (container: HTMLElement, node: ReactNode) => {
    order.push('rendered');
    render(container, node);
  };
  const runtime = startShell({ doc: document, userAgent: DESKTOP, ipc: native.ipc, services, render: wrapped });
  expect(runtime).not.toBeNull();
  expect(order).toEqual(['platform installed', 'rendered']);
  expect(services.startRasterHost).not.toHaveBeenCalled();
  expect(services.createPlatform).toHaveBeenCalledWith(expect.objectContaining({ menuLabel: COPY.ar.menuOpen }));
  expect(await screen.findByText('setup wizard (ar)')).toBeTruthy();
});

it('starts the raster host on Android and logs when it fails', async () => {
  const native = new FakeNative({ app_state: () => appState() });
  const { services } = fakeServices();
  services.startRasterHost.mockRejectedValue(new Error('no frame'));
  startShell({ doc: document, userAgent: NEW_ANDROID, ipc: native.ipc, services, render });
  expect(services.startRasterHost).toHaveBeenCalledWith(native.ipc);
  await vi.waitFor(() => expect(console.error).toHaveBeenCalledWith('[print] the receipt renderer could not start', expect.anything()));
});

it('logs when the print job subscription cannot be made and runs on', async () => {
  const native = new FakeNative({ app_state: () => appState() });
  const failing = { ...native.ipc, listen: () => Promise.reject(new Error('no channel')) };
  const { services } = fakeServices();
  startShell({ doc: document, userAgent: DESKTOP, ipc: failing, services, render });
  await vi.waitFor(() => expect(console.error).toHaveBeenCalledWith('[print] job updates unavailable', expect.anything()));
  expect(await screen.findByText('setup wizard (ar)')).toBeTruthy();
});

it('throws without a root element and starts nothing', () => {
  document.body.innerHTML = '';
  const native = new FakeNative();
  const { services } = fakeServices();
  expect(() => startShell({ doc: document, userAgent: DESKTOP, ipc: native.ipc, services, render })).toThrow('Missing #root element');
  expect(services.createPlatform).not.toHaveBeenCalled();
});
