/**
 * The workspace's chrome: the loading skeleton, the navigation rail, the top bar and the toast.
 * Components only render; what a control does comes in through its props.
 */
import { Fragment, memo, useEffect, useId, useLayoutEffect, useReducer, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { Link } from 'react-router';
import { Brand, BrandMark } from '../../../components/brand.tsx';
import { Icon, type IconName } from '../../../components/Icon.tsx';
import { Skeleton } from '../../../components/Skeleton.tsx';
import { useTopDialogStatus } from '../../../components/open-dialogs.ts';
import { branchPath } from '../../../lib/branch-ref.ts';
import { getPlatform } from '../../../platform/platform.ts';
import { GUEST_COPY } from '../guest-activity-copy.ts';
import type { SyncPillView } from '../sync-pill-view.ts';
import type { StatusNotice } from '../hooks/useNotices.ts';
import { useTopBarFit } from '../hooks/useTopBarFit.ts';
import { FIT_LEVELS, fitLevel, type MovableEntry } from '../top-bar-fit.ts';
import { TopBarMore } from './TopBarMore.tsx';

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

export function ShellMenuButton({ className = 'btn status', inert = false }: { className?: string; inert?: boolean }) {
  const shell = getPlatform().shell;
  if (!shell) return null;
  return (
    <button type="button" className={className} aria-label={shell.menuLabel} onClick={inert ? undefined : () => shell.openMenu()}>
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

type EndEntry = MovableEntry | 'sync';
/** The end side's entries in their order; the overflow button and the device menu follow them. */
const END_ENTRIES: readonly EndEntry[] = ['owner', 'lock', 'sync', 'print', 'avail', 'guest', 'shift'];

/**
 * One entry of the end side. `live` false draws it for the hidden measuring copy: same classes and
 * words, no actions.
 */
function endEntry(entry: EndEntry, props: PosTopBarProps, live: boolean): ReactNode {
  const act = <T,>(handler: T) => (live ? handler : undefined);
  switch (entry) {
    case 'owner':
      return live ? (
        <Link className="btn status owner-shortcut" to={branchPath(props.branchRef)} state={{ posDeviceId: props.deviceId }}>
          لوحة المالك
        </Link>
      ) : (
        <a className="btn status owner-shortcut">لوحة المالك</a>
      );
    case 'lock':
      return (
        <button type="button" className="btn status mobile-access" aria-label={`${props.actorName} · اقفل الجهاز`} onClick={act(props.onLock)}>
          <Icon name="lock" />
        </button>
      );
    case 'sync': {
      const { pill, pendingCount } = props;
      const classes = ['btn', 'status', 'sync-state', pill.tone, `is-${pill.state}`];
      if (!pill.actionable) classes.push('is-static');
      return (
        <button type="button" className={classes.join(' ')} aria-label={pill.label} onClick={pill.actionable ? act(props.onSync) : undefined}>
          <Icon name={pill.icon} />
          <span className="sync-word">{pill.word}</span>
          {pendingCount > 0 && (
            <span className="sync-count">
              <bdi>{pendingCount}</bdi>
              <span className="sync-count__label"> في الانتظار</span>
            </span>
          )}
        </button>
      );
    }
    case 'print': {
      const printState = props.autoPrint ? 'شغالة' : 'مقفولة';
      return (
        <button
          type="button"
          className={props.autoPrint ? 'btn status print-toggle is-on' : 'btn status print-toggle'}
          aria-pressed={props.autoPrint}
          aria-label={`طباعة الإيصال تلقائي: ${printState}`}
          title="اطبع الإيصال لوحده بعد كل تحصيل"
          onClick={act(props.onToggleAutoPrint)}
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
      );
    }
    case 'avail': {
      const entry = props.availability;
      if (!entry) return null;
      return (
        <button
          type="button"
          className="btn status avail-entry"
          aria-label={entry.stoppedCount > 0 ? `الأصناف المتاحة، ${entry.stoppedCount} غير متاح` : 'الأصناف المتاحة'}
          onClick={act(entry.onOpen)}
        >
          <Icon name="cup" />
          <span className="avail-entry__label">الأصناف المتاحة</span>
          {entry.stoppedCount > 0 && <span className="avail-entry__badge">{entry.stoppedCount}</span>}
        </button>
      );
    }
    case 'guest':
      if (!props.guest) return null;
      return (
        <button type="button" className="btn status guest-entry" aria-label={GUEST_COPY.entry} onClick={act(props.guest.onOpen)}>
          <Icon name="bell" />
          <span className="guest-entry__label">{GUEST_COPY.entry}</span>
        </button>
      );
    case 'shift': {
      const shiftState = props.shiftOpen ? 'مفتوحة' : 'مقفولة';
      return (
        <button
          type="button"
          className={props.shiftOpen ? 'btn status shift-state is-open' : 'btn status shift-state'}
          aria-label={`الوردية ${shiftState}، افتح التشغيل`}
          onClick={act(props.onOpenOperations)}
        >
          <span className={props.shiftOpen ? 'dot is-open' : 'dot'} aria-hidden="true" />
          <span className="lbl-pre">وردية </span>
          <span>{shiftState}</span>
        </button>
      );
    }
  }
}

/** The two sides of the bar at one fit level. */
function TopBarSides({
  props,
  level,
  live,
  onMenuOpenChange,
}: {
  props: PosTopBarProps;
  level: number;
  live: boolean;
  onMenuOpenChange?: (open: boolean) => void;
}) {
  const { moved } = fitLevel(level);
  const inBar = END_ENTRIES.filter((entry) => entry === 'sync' || !moved.has(entry));
  const inMenu = END_ENTRIES.filter((entry) => entry !== 'sync' && moved.has(entry));
  return (
    <>
      <div className="row top__start">
        <Brand />
        <span className="divider" aria-hidden="true" />
        <span className="branch">
          <bdi>{props.branchName}</bdi>
        </span>
      </div>
      <div className="row top__end">
        {inBar.map((entry) => (
          <Fragment key={entry}>{endEntry(entry, props, live)}</Fragment>
        ))}
        {inMenu.length > 0 &&
          (live ? (
            <TopBarMore onOpenChange={onMenuOpenChange}>
              {inMenu.map((entry) => (
                <Fragment key={entry}>{endEntry(entry, props, true)}</Fragment>
              ))}
            </TopBarMore>
          ) : (
            <span className="top-more">
              <span className="btn status top-more__button">
                <Icon name="down" />
              </span>
            </span>
          ))}
        {live ? <ShellMenuButton /> : <ShellMenuButton inert />}
      </div>
    </>
  );
}

/**
 * The top bar: it never overflows. It shows the first fit level whose hidden copy fits in the
 * room the bar has (hooks/useTopBarFit.ts); the copies of every level sit in the bar, unseen.
 */
export const PosTopBar = memo(function PosTopBar(props: PosTopBarProps) {
  const { barRef, measureRef, level } = useTopBarFit();
  // While its overflow menu is open the bar stands at the popup layer, so the menu lies above
  // every strip and bar of the page (the menu cannot leave the bar's own stacking context).
  const [menuOpen, setMenuOpen] = useState(false);
  const shellClass = getPlatform().shell ? ' has-shell-menu' : '';
  const flags = fitLevel(level).flags;
  const classes = ['top' + shellClass, ...flags];
  if (menuOpen) classes.push('has-popup');
  return (
    <header ref={barRef} className={classes.join(' ')} data-fit={level}>
      <TopBarSides props={props} level={level} live onMenuOpenChange={setMenuOpen} />
      <div className="top-fit-measure" ref={measureRef} aria-hidden="true" inert>
        {Array.from({ length: FIT_LEVELS }, (_, copy) => (
          <div key={copy} className={['top top-fit-copy' + shellClass, ...fitLevel(copy).flags].join(' ')}>
            <TopBarSides props={props} level={copy} live={false} />
          </div>
        ))}
      </div>
    </header>
  );
});

/**
 * `region` once a frame has drawn it, else null. A live region that appears with its text already
 * in it is often not read out: a region takes text only once the engine has drawn it (and shown it
 * to assistive technology) empty. An animation frame callback comes before the frame's rendering;
 * a task it queues runs after it.
 */
function useDrawnRegion(region: HTMLElement | null): HTMLElement | null {
  const drawn = useRef(new WeakSet<HTMLElement>());
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const known = region !== null && drawn.current.has(region);
  useEffect(() => {
    if (!region || known) return undefined;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => {
        drawn.current.add(region);
        redraw();
      }, 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [region, known]);
  return known ? region : null;
}

/**
 * The page's toast: one polite, atomic status region at the root, always mounted and empty while
 * there is nothing to say; each status is a new element (keyed by its id), so a repeated text is
 * announced again. While a dialog is open the text is written into that dialog's own status region
 * instead (the topmost one): a modal dialog lies in the top layer, where nothing outside it shows
 * above it, and the engine hides everything outside it from assistive technology.
 *
 * Every text is a change of a live region already known, empty: the root's or a dialog's region,
 * each drawn once before it takes text (a dialog opened in the same update as the toast, as the
 * offline confirm opens the payment sheet, gets the text a frame later). The text follows a
 * status once the commit that raised it has been made: a dialog closed in the same update (both
 * payment paths) has left the list of open dialogs by then, and is never written into.
 */
export function PosToast({ status }: { status: StatusNotice | null }) {
  const [root, setRoot] = useState<HTMLDivElement | null>(null);
  const region = useDrawnRegion(useTopDialogStatus() ?? root);
  const [shown, setShown] = useState(status);
  useLayoutEffect(() => {
    if (shown !== status) setShown(status);
  });
  const text = shown && region && (
    <span key={shown.id} className="pos-toast__text">
      {shown.text}
    </span>
  );
  return (
    <div ref={setRoot} className="pos-toast" role="status" aria-live="polite" aria-atomic="true">
      {region && createPortal(text, region)}
    </div>
  );
}
