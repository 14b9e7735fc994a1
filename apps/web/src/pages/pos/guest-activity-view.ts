// The rules of the guest activity, pure: who may see it, when the next poll runs, which calls and
// requests are still live by the server's clock, the banner's alerts and when one sounds, how a
// guest's request reads against the catalogue, the drafts waiting for a confirmation, and how the
// orders read back from the back end are folded into the workspace's.
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import {
  GUEST_ACTIVITY_POLL_MS,
  type GuestActivityDto,
  type GuestOrderRequestDto,
  type TableCallDto,
} from '@morvat/domain/contracts/guest-table';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { TableDto, TableSessionDto } from '@morvat/domain/contracts/tables';
import { addMinor } from '@morvat/domain/money';
import { priceLine } from '@morvat/domain/orders/pricing';
import { ALERT_SUFFIX, PRODUCT_GONE, UNKNOWN_LABEL, type GuestAlertKind } from './guest-activity-copy.ts';

// --- Access ---------------------------------------------------------------------------------

/** The branch's two guest switches. */
export interface GuestFeatures {
  calls: boolean;
  ordering: boolean;
}

export const NO_GUEST_FEATURES: GuestFeatures = Object.freeze({ calls: false, ordering: false });

/** A switch is on only when the branch record says exactly true; absent or anything else is off. */
export function guestFeaturesOf(branch: unknown): GuestFeatures {
  if (typeof branch !== 'object' || branch === null) return NO_GUEST_FEATURES;
  const record = branch as Record<string, unknown>;
  return { calls: record['table_calls_enabled'] === true, ordering: record['qr_ordering_enabled'] === true };
}

/** What this actor may see and act on. */
export interface GuestAccess {
  calls: boolean;
  requests: boolean;
}

export const NO_GUEST_ACCESS: GuestAccess = Object.freeze({ calls: false, requests: false });

export const CALL_PERMISSION = 'table_call.respond';
export const REQUEST_PERMISSION = 'order.create';

export function guestAccessFor(features: GuestFeatures, permissions: readonly string[]): GuestAccess {
  return {
    calls: features.calls && permissions.includes(CALL_PERMISSION),
    requests: features.ordering && permissions.includes(REQUEST_PERMISSION),
  };
}

export const hasGuestAccess = (access: GuestAccess): boolean => access.calls || access.requests;

// --- The poll -------------------------------------------------------------------------------

export const MAX_BACKOFF_MS = 60_000;
/** The largest share of random delay added to every wait, so terminals of a branch drift apart. */
export const POLL_JITTER = 0.2;

/**
 * The wait before the next read: the period with no failures, else the period doubled per failure up
 * to `MAX_BACKOFF_MS`; then up to 20 % more at random (also above the cap). `random` gives [0, 1).
 */
export function nextPollDelay(failures: number, pollMs: number = GUEST_ACTIVITY_POLL_MS, random: () => number = Math.random): number {
  const base = failures <= 0 ? pollMs : Math.min(pollMs * 2 ** failures, MAX_BACKOFF_MS);
  return Math.round(base * (1 + random() * POLL_JITTER));
}

/** The server's clock minus the device's: 0 when the server's time does not parse. */
export function serverOffsetOf(serverTime: string, deviceNow: number): number {
  const server = Date.parse(serverTime);
  return Number.isFinite(server) ? server - deviceNow : 0;
}

// --- Live items and expiry ------------------------------------------------------------------

/** The calls and requests on screen, each oldest first (the longest wait on top). */
export interface LiveActivity {
  calls: TableCallDto[];
  requests: GuestOrderRequestDto[];
}

export const EMPTY_LIVE: LiveActivity = Object.freeze({ calls: [], requests: [] }) as LiveActivity;

/** Live until `expires_at` by the server's clock; an expiry that does not parse never ends. */
export function isLive(expiresAt: string, serverNow: number): boolean {
  const expires = Date.parse(expiresAt);
  return !Number.isFinite(expires) || expires > serverNow;
}

function oldestFirst<T extends { created_at: string }>(items: readonly T[]): T[] {
  const at = (item: T) => {
    const time = Date.parse(item.created_at);
    return Number.isFinite(time) ? time : Number.POSITIVE_INFINITY;
  };
  // Stable: items of the same moment keep the server's order.
  return [...items].sort((a, b) => {
    const d = at(a) - at(b);
    return Number.isNaN(d) ? 0 : d;
  });
}

/** The items this actor may see that are live at `serverNow`. */
export function liveActivityOf(activity: GuestActivityDto | null, access: GuestAccess, serverNow: number): LiveActivity {
  if (!activity) return EMPTY_LIVE;
  return {
    calls: access.calls ? oldestFirst(activity.calls.filter((c) => isLive(c.expires_at, serverNow))) : [],
    requests: access.requests ? oldestFirst(activity.requests.filter((r) => isLive(r.expires_at, serverNow))) : [],
  };
}

export const EXPIRY_SLACK_MS = 50;
export const MAX_EXPIRY_WAIT_MS = 60_000;

/**
 * When to look again so an item leaves the screen as it expires: the earliest future expiry plus
 * 50 ms, at most 60 s; null when nothing is live.
 */
export function nextExpiryCheck(live: LiveActivity, serverNow: number): number | null {
  const items = [...live.calls, ...live.requests];
  if (items.length === 0) return null;
  let wait = MAX_EXPIRY_WAIT_MS;
  for (const item of items) {
    const expires = Date.parse(item.expires_at);
    if (Number.isFinite(expires) && expires > serverNow) wait = Math.min(wait, expires - serverNow + EXPIRY_SLACK_MS);
  }
  return wait;
}

/** Same ids in the same order: a re-check that changed nothing keeps the screen's objects. */
export function sameLive(a: LiveActivity, b: LiveActivity): boolean {
  const same = (x: readonly { id: string }[], y: readonly { id: string }[]) =>
    x.length === y.length && x.every((item, i) => item === y[i] || item.id === y[i]?.id);
  return same(a.calls, b.calls) && same(a.requests, b.requests);
}

// --- Drafts ---------------------------------------------------------------------------------

/** An accepted guest request's draft order, waiting for the staff's confirmation. */
export interface GuestDraft {
  /** Null while the draft's table session is not known to the workspace. */
  tableId: string | null;
  order: OrderDto;
}

/** Every guest draft among the workspace's orders: derived, never kept apart, so none is lost. */
export function guestDraftsOf(orders: readonly OrderDto[], tableSessions: readonly TableSessionDto[]): GuestDraft[] {
  const drafts: GuestDraft[] = [];
  for (const order of orders) {
    if (order.source !== 'qr' || order.status !== 'draft') continue;
    const session = order.table_session_id ? tableSessions.find((s) => s.id === order.table_session_id) : undefined;
    drafts.push({ tableId: session?.table_id ?? null, order });
  }
  return drafts;
}

// --- Alerts ---------------------------------------------------------------------------------

export interface GuestAlert {
  /** "call:{id}", "request:{id}" or "draft:{orderId}": stable across polls. */
  key: string;
  kind: GuestAlertKind;
  tableLabel: string;
  suffix: string;
}

export const MAX_VISIBLE_BANNERS = 2;

export function tableLabelOf(tables: readonly TableDto[], tableId: string | null): string {
  if (tableId === null) return UNKNOWN_LABEL;
  return tables.find((t) => t.id === tableId)?.label ?? UNKNOWN_LABEL;
}

const alert = (key: string, kind: GuestAlertKind, tableLabel: string): GuestAlert => ({
  key,
  kind,
  tableLabel,
  suffix: ALERT_SUFFIX[kind],
});

/** Calls, then requests, then drafts. */
export function buildAlerts(live: LiveActivity, drafts: readonly GuestDraft[], tables: readonly TableDto[]): GuestAlert[] {
  return [
    ...live.calls.map((c) => alert(`call:${c.id}`, c.kind, tableLabelOf(tables, c.table_id))),
    ...live.requests.map((r) => alert(`request:${r.id}`, 'request', tableLabelOf(tables, r.table_id))),
    ...drafts.map((d) => alert(`draft:${d.order.id}`, 'draft', tableLabelOf(tables, d.tableId))),
  ];
}

/**
 * The sound rule: a call or request whose key this page session never saw is fresh; a draft (the
 * staff's own doing) never is. Marks every current key seen and tells whether to sound once.
 */
export function takeFreshAlerts(alerts: readonly GuestAlert[], seen: Set<string>): boolean {
  let fresh = false;
  for (const item of alerts) {
    if (item.kind !== 'draft' && !seen.has(item.key)) fresh = true;
    seen.add(item.key);
  }
  return fresh;
}

/** The banner's lines: the alerts not dismissed in this page session, at most two, and how many more wait. */
export function bannerView(alerts: readonly GuestAlert[], dismissed: ReadonlySet<string>): { visible: GuestAlert[]; hidden: number } {
  const open = alerts.filter((a) => !dismissed.has(a.key));
  return { visible: open.slice(0, MAX_VISIBLE_BANNERS), hidden: Math.max(0, open.length - MAX_VISIBLE_BANNERS) };
}

// --- A guest's request against the catalogue ------------------------------------------------

export interface GuestLineView {
  index: number;
  productName: string;
  variantName: string | null;
  extras: string[];
  quantity: number;
  /** Indicative; null when the line cannot be priced now. */
  lineTotalMinor: number | null;
  unavailable: boolean;
}

export interface GuestRequestView {
  id: string;
  tableLabel: string;
  lines: GuestLineView[];
  /** Zero-based indexes of the lines that can be accepted now. */
  availableIndexes: number[];
  /** Indicative total of the available lines; null only past the money bound. */
  totalMinor: number | null;
  hasUnavailable: boolean;
  allUnavailable: boolean;
}

export type AcceptMode = 'all' | 'available' | 'none';

/**
 * How a request reads on screen, for display only (the back end prices again at accept and at
 * confirm). A line the catalogue cannot price now, for any reason, is unavailable: it has no total
 * and "accept what is available" leaves it out.
 */
export function buildRequestView(
  request: GuestOrderRequestDto,
  catalog: Pick<CatalogDto, 'products' | 'modifier_groups'> | null,
  tables: readonly TableDto[],
): GuestRequestView {
  const optionNames = new Map<string, string>();
  for (const group of catalog?.modifier_groups ?? []) {
    for (const option of group.options) if (!optionNames.has(option.id)) optionNames.set(option.id, option.name);
  }
  const lines = request.items.map((item, index): GuestLineView => {
    const product = catalog?.products.find((p) => p.id === item.product_id);
    const variant = product?.variants.find((v) => v.id === item.variant_id);
    let lineTotalMinor: number | null = null;
    if (catalog) {
      try {
        lineTotalMinor = priceLine(catalog, {
          productId: item.product_id,
          variantId: item.variant_id,
          optionIds: item.option_ids,
          quantity: item.quantity,
        }).lineTotalMinor;
      } catch {
        lineTotalMinor = null;
      }
    }
    return {
      index,
      productName: product?.name ?? PRODUCT_GONE,
      variantName: variant?.name ?? null,
      extras: item.option_ids.map((id) => optionNames.get(id) ?? UNKNOWN_LABEL),
      quantity: item.quantity,
      lineTotalMinor,
      unavailable: lineTotalMinor === null,
    };
  });
  const available = lines.filter((l) => !l.unavailable);
  let totalMinor: number | null;
  try {
    totalMinor = addMinor(0, ...available.map((l) => l.lineTotalMinor!));
  } catch {
    totalMinor = null;
  }
  return {
    id: request.id,
    tableLabel: tableLabelOf(tables, request.table_id),
    lines,
    availableIndexes: available.map((l) => l.index),
    totalMinor,
    hasUnavailable: available.length < lines.length,
    allUnavailable: available.length === 0,
  };
}

export function acceptModeOf(view: GuestRequestView): AcceptMode {
  if (view.availableIndexes.length === 0) return 'none';
  return view.hasUnavailable ? 'available' : 'all';
}

// --- A draft as the back end priced it ------------------------------------------------------

export interface GuestDraftLineView {
  id: string;
  name: string;
  variantName: string;
  extras: string[];
  quantity: number;
  lineTotalMinor: number;
}

export function draftLineViews(order: OrderDto): GuestDraftLineView[] {
  return order.lines
    .filter((line) => line.status === 'active')
    .map((line) => ({
      id: line.id,
      name: line.product_name,
      variantName: line.variant_name,
      extras: line.modifiers.map((m) => m.option_name),
      quantity: line.quantity,
      lineTotalMinor: line.line_total_minor,
    }));
}

// --- Folding orders into the workspace ------------------------------------------------------

/** The list with `order` in place of the one of its id, or first when it is new. */
export function upsertOrder(orders: readonly OrderDto[], order: OrderDto): OrderDto[] {
  const at = orders.findIndex((o) => o.id === order.id);
  if (at < 0) return [order, ...orders];
  const next = [...orders];
  next[at] = order;
  return next;
}

/**
 * Folds the branch's orders read back from the back end into the workspace's, never replacing the
 * list (orders sold offline and not yet synchronised exist only there): only guest orders are taken,
 * and one replaces the local copy only when that is absent or of a lower version. Returns the same
 * list when nothing changes.
 */
export function foldGuestOrders(local: OrderDto[], fetched: readonly OrderDto[]): OrderDto[] {
  let next: OrderDto[] | null = null;
  for (const order of fetched) {
    if (order.source !== 'qr') continue;
    const current = (next ?? local).find((o) => o.id === order.id);
    if (current && current.version >= order.version) continue;
    next = upsertOrder(next ?? local, order);
  }
  return next ?? local;
}
