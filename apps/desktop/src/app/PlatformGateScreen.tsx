import { COPY, fill } from '../copy/copy';
import { Notice } from '@morvat/web/components/Notice';
import { NativeScreen } from '../screens/NativeScreen';
import type { PlatformGate } from './platform-gate';

/** Shown instead of the application on a host that is too old; always Arabic, offers no action. */
export function PlatformGateScreen({ gate }: { gate: Extract<PlatformGate, { ok: false }> }) {
  const t = COPY.ar;
  const android = gate.reason === 'android';
  return (
    <NativeScreen title={android ? t.gateAndroidTitle : t.gateWebviewTitle}>
      <div className="native-gate">
        <Notice tone="error">
          <p>{fill(android ? t.gateAndroidBody : t.gateWebviewBody, { found: gate.found, required: gate.required })}</p>
        </Notice>
      </div>
    </NativeScreen>
  );
}
