// The main window's entry: gate, runtime, root screen. It exports nothing and runs once.
import '../styles/shared';
import '../styles/base.css';
import '../styles/components.css';
import '../styles/app.css';
import './desktop.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { nativeIpc } from '../platform/native-ipc';
import { App } from './App';
import { bootSplash } from './boot-splash';
import { isAndroid, platformGate } from './platform-gate';
import { PlatformGateScreen } from './PlatformGateScreen';
import { createRuntime } from './runtime';
import { defaultServices } from './services-default';

const container = document.getElementById('root');
if (!container) throw new Error('Missing #root element');

const userAgent = navigator.userAgent;
const gate = platformGate(userAgent);

if (!gate.ok) {
  // Nothing else starts: no runtime, no command, no store, no API call.
  createRoot(container).render(<PlatformGateScreen gate={gate} />);
  bootSplash().release();
} else {
  const runtime = createRuntime(nativeIpc, defaultServices);
  if (isAndroid(userAgent)) {
    // No print window there: a hidden frame of this window renders the receipts.
    defaultServices.startRasterHost(nativeIpc).catch(() => console.error('[print] the receipt renderer could not start'));
  }
  createRoot(container).render(
    <StrictMode>
      <App runtime={runtime} />
    </StrictMode>,
  );
}
