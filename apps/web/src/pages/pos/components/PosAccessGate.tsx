import type { StaffSessionDto } from '@morvat/domain/contracts/staff';
import type { AccessGate } from '../access-gate.ts';
import { LockScreen, type LockScreenStaffOption } from '../LockScreen.tsx';
import { OwnerConsoleLink, PosGateCard } from './PosGateCard.tsx';

export interface PosAccessGateProps {
  gate: AccessGate;
  device: { deviceId: string | null; deviceLabel: string; onDeviceRevoked?: () => void };
  staff: LockScreenStaffOption[];
  onUnlocked: (session: StaffSessionDto) => unknown;
  beforeUnlock?: () => Promise<unknown>;
}

const OFFLINE_BODY =
  'فتح الجهاز محتاج نت عشان نتأكد من الـ PIN. أول ما النت يرجع هتقدر تدخل تاني، والطلبات المحفوظة مش هتضيع.';

export function PosAccessGate({ gate, device, staff, onUnlocked, beforeUnlock }: PosAccessGateProps) {
  if (gate === 'lock-screen') {
    return (
      <LockScreen
        deviceId={device.deviceId}
        deviceLabel={device.deviceLabel}
        staff={staff}
        onUnlocked={onUnlocked}
        beforeUnlock={beforeUnlock}
        onDeviceRevoked={device.onDeviceRevoked}
        footer={<OwnerConsoleLink />}
      />
    );
  }
  const title = gate === 'device-locked' ? 'الجهاز مقفول' : 'تصريح الشغل من غير نت خلص';
  return <PosGateCard title={title} body={OFFLINE_BODY} action={<OwnerConsoleLink />} />;
}
