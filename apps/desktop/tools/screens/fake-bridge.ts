// A scripted native side for screenshots of the built pages (vite build --mode screens). The page's
// address picks the scenario: #{setup|recovery|activated|failed}-{ar|en}. Never part of a release.
import type { AppState, DeviceSettings, IpcCommandName } from '../../src/platform/ipc-contract';
import type { RawInvoke, RawListen } from '../../src/platform/ipc-types';

const [scenario = 'setup', language = 'ar'] = window.location.hash.slice(1).split('-');

let settings: DeviceSettings = {
  printer: 'Counter printer',
  paper: '80',
  drawer_pulse: true,
  autostart: true,
  kiosk: false,
  language: language === 'en' ? 'en' : 'ar',
};

function state(): AppState {
  return {
    version: '0.3.2',
    os: 'linux',
    printing_supported: true,
    api_origin: 'https://api.example.test',
    web_origin: 'https://example.test',
    activation:
      scenario === 'setup'
        ? null
        : {
            tenant_id: null,
            branch_id: 'b-1',
            branch_code: 'downtown',
            device_id: '6f1c1a52-3d4e-4f5a-9b6c-7d8e9f0a1b2c',
            device_kind: 'primary',
            label: 'Front counter',
          },
    settings,
    database:
      scenario === 'recovery' ? { status: 'corrupt', detail: 'database disk image is malformed' } : { status: 'ok' },
    clock_trusted: true,
    updates_configured: false,
    free_disk_bytes: 52_000_000_000,
  };
}

export const rawInvoke: RawInvoke = async (command, args) => {
  // Only the contract's names can be scripted here.
  switch (command as IpcCommandName) {
    case 'app_state':
      if (scenario === 'failed') throw { code: 'INTERNAL', message: 'background task failed' };
      return state();
    case 'settings_set':
      settings = (args as { settings: DeviceSettings }).settings;
      return settings;
    case 'printers_list':
      return [
        { name: 'Kitchen printer', is_default: true, status: 'ready', label: null },
        { name: 'Bar printer', is_default: false, status: 'offline', label: null },
      ];
    case 'store_outbox_list':
      return [];
    case 'diagnostics_export':
      return { path: '/home/cashier/.local/share/com.morvat.pos/diagnostics/morvat-diagnostics-1765933200000.json' };
    case 'app_set_busy':
    case 'open_web':
    case 'session_clear':
      return null;
    default:
      throw `Command ${command} not found`;
  }
};

export const rawListen: RawListen = async () => () => undefined;
