/**
 * The workspace's chrome: the loading skeleton, the navigation rail, the top bar and the toast.
 * Components only render; what a control does comes in through its props.
 */
import { memo } from 'react';
import { Link } from 'react-router';
import { Brand, BrandMark } from '../../../components/brand.tsx';
import { Icon, type IconName } from '../../../components/Icon.tsx';
import { Skeleton } from '../../../components/Skeleton.tsx';
import { branchPath } from '../../../lib/branch-ref.ts';
import { getPlatform } from '../../../platform/platform.ts';
import type { SyncPillView } from '../sync-pill-view.ts';
import type { StatusNotice } from '../hooks/useNotices.ts';

export type NavView = 'cashier' | 'tables' | 'orders' | 'operations';

export interface AvailabilityEntry {
  stoppedCount: number;
  onOpen: () => void;
}

export interface GuestActivityEntry {
  onOpen: () => void;
}

const NAV_ITEMS: ReadonlyArray<{ view: NavView; label: string; icon: IconName }> = [
  { view: 'cashier', label: 'الكاشير', icon: 'grid' },
  { view: 'tables', label: 'الترابيزات', icon: 'table' },
  { view: 'orders', label: 'الطلبات', icon: 'receipt' },
  { view: 'operations', label: 'التشغيل', icon: 'sliders' },
];

const SKELETON_CHIPS = ['64px', '120px', '112px', '88px'];
const SKELETON_TILES = 10;

/** Shaped like the workspace, so the cashier never sees a blank page while it loads. */
export function PosSkeleton() {
  return (
    <div className="pos pos-booting" role="status" aria-live="polite" dir="rtl" lang="ar-EG">
      <span className="visually-hidden">بنجهّز شاشة الكاشير…</span>
      <aside className="rail" aria-hidden="true">
        <span className="brandmark">
          <BrandMark size={30} />
        </span>
      </aside>
      <div className="work" aria-hidden="true">
        <header className="top">
          <Brand />
        </header>
        <div className="workspace">
          <section className="catalog">
            <Skeleton height="46px" className="skeleton-search" />
            <div className="skeleton-chips">
              {SKELETON_CHIPS.map((width, index) => (
                <Skeleton key={index} width={width} height="44px" />
              ))}
            </div>
            <div className="grid">
              {Array.from({ length: SKELETON_TILES }, (_, index) => (
                <div key={index} className="skeleton-tile">
                  <Skeleton className="picture" />
                  <Skeleton width="70%" height="14px" />
                  <Skeleton width="40%" height="14px" />
                </div>
              ))}
            </div>
          </section>
          <section className="cart skeleton-cart">
            <Skeleton height="48px" />
            <Skeleton height="160px" />
          </section>
        </div>
      </div>
    </div>
  );
}

export interface PosRailProps {
  current: NavView | null;
  actorName: string;
  onNavigate: (view: NavView) => void;
  onLock: () => void;
}

export const PosRail = memo(function PosRail({ current, actorName, onNavigate, onLock }: PosRailProps) {
  const initial = actorName.trim() ? Array.from(actorName.trim())[0] : '؟';
  const lockLabel = `${actorName} · اقفل الجهاز`;
  return (
    <aside className="rail" aria-label="التنقل">
      <span className="brandmark" aria-hidden="true">
        <BrandMark size={30} />
      </span>
      <nav className="nav">
        {NAV_ITEMS.map((item) => (
          <button
            key={item.view}
            type="button"
            aria-current={current === item.view ? 'page' : undefined}
            onClick={() => onNavigate(item.view)}
          >
            <Icon name={item.icon} />
            <span>{item.label}</span>
          </button>
        ))}
      </nav>
      <button type="button" className="avatar" aria-label={lockLabel} title={lockLabel} onClick={onLock}>
        {initial}
      </button>
    </aside>
  );
});

export function ShellMenuButton({ className = 'btn status' }: { className?: string }) {
  const shell = getPlatform().shell;
  if (!shell) return null;
  return (
    <button type="button" className={className} aria-label={shell.menuLabel} onClick={() => shell.openMenu()}>
      <Icon name="more" />
      <span className="shell-menu__label">{shell.menuLabel}</span>
    </button>
  );
}

export interface PosTopBarProps {
  branchName: string;
  branchRef: string;
  deviceId: string | null;
  actorName: string;
  pill: SyncPillView;
  pendingCount: number;
  onSync: () => void;
  autoPrint: boolean;
  onToggleAutoPrint: () => void;
  shiftOpen: boolean;
  onOpenOperations: () => void;
  onLock: () => void;
  availability?: AvailabilityEntry;
  guest?: GuestActivityEntry;
}

export const PosTopBar = memo(function PosTopBar(props: PosTopBarProps) {
  const { pill, pendingCount } = props;
  const lockLabel = `${props.actorName} · اقفل الجهاز`;
  const printState = props.autoPrint ? 'شغالة' : 'مقفولة';
  const shiftState = props.shiftOpen ? 'مفتوحة' : 'مقفولة';
  const pillClasses = ['btn', 'status', 'sync-state', pill.tone, `is-${pill.state}`];
  if (!pill.actionable) pillClasses.push('is-static');
  return (
    <header className={getPlatform().shell ? 'top has-shell-menu' : 'top'}>
      <div className="row top__start">
        <Brand />
        <span className="divider" aria-hidden="true" />
        <span className="branch">
          <bdi>{props.branchName}</bdi>
        </span>
      </div>
      <div className="row top__end">
        <Link
          className="btn status owner-shortcut"
          to={branchPath(props.branchRef)}
          state={{ posDeviceId: props.deviceId }}
        >
          لوحة المالك
        </Link>
        <button type="button" className="btn status mobile-access" aria-label={lockLabel} onClick={props.onLock}>
          <Icon name="lock" />
        </button>
        <button
          type="button"
          className={pillClasses.join(' ')}
          aria-label={pill.label}
          onClick={pill.actionable ? props.onSync : undefined}
        >
          <Icon name={pill.icon} />
          <span className="sync-word">{pill.word}</span>
          {pendingCount > 0 && (
            <span className="sync-count">
              <bdi>{pendingCount}</bdi>
              <span className="sync-count__label"> في الانتظار</span>
            </span>
          )}
        </button>
        <button
          type="button"
          className={props.autoPrint ? 'btn status print-toggle is-on' : 'btn status print-toggle'}
          aria-pressed={props.autoPrint}
          aria-label={`طباعة الإيصال تلقائي: ${printState}`}
          title="اطبع الإيصال لوحده بعد كل تحصيل"
          onClick={props.onToggleAutoPrint}
        >
          <Icon name="print" />
          <span className="lbl-pre">طباعة تلقائية </span>
          <span className="print-toggle__state">{printState}</span>
          {props.autoPrint && (
            <span className="print-toggle__badge" aria-hidden="true">
              <Icon name="check" />
            </span>
          )}
        </button>
        {props.availability && (
          <button
            type="button"
            className="btn status avail-entry"
            aria-label={
              props.availability.stoppedCount > 0
                ? `الأصناف المتاحة، ${props.availability.stoppedCount} غير متاح`
                : 'الأصناف المتاحة'
            }
            onClick={props.availability.onOpen}
          >
            <Icon name="cup" />
            <span className="avail-entry__label">الأصناف المتاحة</span>
            {props.availability.stoppedCount > 0 && (
              <span className="avail-entry__badge">{props.availability.stoppedCount}</span>
            )}
          </button>
        )}
        <button
          type="button"
          className={props.shiftOpen ? 'btn status shift-state is-open' : 'btn status shift-state'}
          aria-label={`الوردية ${shiftState}، افتح التشغيل`}
          onClick={props.onOpenOperations}
        >
          <span className={props.shiftOpen ? 'dot is-open' : 'dot'} aria-hidden="true" />
          <span className="lbl-pre">وردية </span>
          <span>{shiftState}</span>
        </button>
        <ShellMenuButton />
      </div>
    </header>
  );
});

/** Always mounted, so every status is announced; each status is a new element (keyed by its id). */
export function PosToast({ status }: { status: StatusNotice | null }) {
  return (
    <div className="pos-toast" role="status" aria-live="polite" aria-atomic="true">
      {status && <span key={status.id}>{status.text}</span>}
    </div>
  );
}
