// Small records for the workspace's tests: only the fields a test cares about are given.
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { StaffSessionDto } from '@morvat/domain/contracts/staff';
import type { SignedOfflineStaffGrant } from '@morvat/domain/contracts/sync';
import type { TableDto, TableSessionDto } from '@morvat/domain/contracts/tables';
import type { PosBootstrapDto } from '@morvat/domain/contracts/tenancy';

export const uuid = (n: number): string => `8c0b2a4e-1f3d-4b6a-9c2e-${String(n).padStart(12, '0')}`;

export function order(n: number, fields: Partial<OrderDto> = {}): OrderDto {
  return {
    id: uuid(n),
    branch_id: uuid(900),
    service_mode: 'takeaway',
    table_session_id: null,
    status: 'confirmed',
    order_number: n,
    business_date: '2026-07-01',
    client_reference: null,
    is_test: false,
    version: 3,
    subtotal_minor: 1000,
    discount_minor: 0,
    total_minor: 1000,
    created_at: '2026-07-01T10:00:00.000Z',
    confirmed_at: '2026-07-01T10:00:00.000Z',
    lines: [],
    batches: [],
    ...fields,
  };
}

export function grant(expiresAt: string, displayName = 'منى'): SignedOfflineStaffGrant {
  return {
    payload: {
      grant_id: uuid(1),
      tenant_id: uuid(2),
      branch_id: uuid(900),
      device_id: uuid(800),
      staff_id: uuid(3),
      user_id: uuid(4),
      role: 'cashier',
      display_name: displayName,
      permissions: ['order.create', 'order.confirm', 'payment.collect'],
      issued_at: '2026-07-01T00:00:00.000Z',
      expires_at: expiresAt,
    },
    signature: 'sig',
  };
}

export function staffSession(displayName = 'منى'): StaffSessionDto {
  return {
    id: uuid(50),
    device_id: uuid(800),
    branch_id: uuid(900),
    membership_id: uuid(51),
    user_id: uuid(52),
    display_name: displayName,
    role: 'cashier',
    expires_at: '2026-07-02T00:00:00.000Z',
  };
}

export function table(n: number, label: string): TableDto {
  return {
    id: uuid(n),
    branch_id: uuid(900),
    cafe_id: uuid(901),
    zone_id: null,
    label,
    seats: 4,
    sort_order: n,
    active: true,
    version: 1,
    created_at: '2026-07-01T00:00:00.000Z',
    updated_at: '2026-07-01T00:00:00.000Z',
  };
}

export function tableSession(n: number, tableId: string): TableSessionDto {
  return {
    id: uuid(n),
    branch_id: uuid(900),
    table_id: tableId,
    status: 'open',
    opened_at: '2026-07-01T00:00:00.000Z',
    opened_by: uuid(3),
    closed_at: null,
    closed_by: null,
    version: 1,
  };
}

/** A whole branch snapshot as the back end sends it, named `name`, with an empty catalogue. */
export function bootstrapSnapshot(branchId: string, name: string, catalogVersion = 1): PosBootstrapDto {
  return {
    branch: {
      id: branchId,
      public_code: 'downtown01',
      cafe_id: uuid(901),
      version: 1,
      timezone: 'Africa/Cairo',
      currency: 'EGP',
      locale: 'ar-EG',
      settings: {
        name,
        phone: null,
        dine_in_enabled: true,
        takeaway_enabled: true,
        dine_in_payment_timing: 'pay_later',
        takeaway_payment_timing: 'pay_first',
        receipt_footer: 'شكرا',
      },
      table_calls_enabled: false,
      qr_ordering_enabled: false,
      created_at: '2026-07-01T00:00:00.000Z',
      updated_at: '2026-07-01T00:00:00.000Z',
    },
    catalog: { catalog_version: catalogVersion, categories: [], products: [], modifier_groups: [] },
    zones: [],
    tables: [],
    permissions: ['order.create'],
  };
}
