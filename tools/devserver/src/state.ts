// The development back end's memory: everything it knows, seeded from fixture/seed.json.
// Nothing is written to disk; /__test/reset puts the seed back.
import { createHash, generateKeyPairSync, randomBytes, randomUUID, type KeyObject } from 'node:crypto';
import type { CatalogDto } from '@morvat/domain/contracts/catalog';
import type { OrderDto } from '@morvat/domain/contracts/orders';
import type { ReceiptDto, SettlementDto } from '@morvat/domain/contracts/payments';
import type { ShiftDto } from '@morvat/domain/contracts/shifts';
import type { StaffSessionDto } from '@morvat/domain/contracts/staff';
import type { TableSessionDto } from '@morvat/domain/contracts/tables';
import type { OfflineStaffGrantPayload } from '@morvat/domain/contracts/sync';
import type { StaffRole } from '@morvat/domain/permissions';
import seedJson from './fixture/seed.json' with { type: 'json' };
import { GuestBook } from './guest-book.ts';
import { seedCatalog } from './menu.ts';

export interface SeedOption {
  id: string;
  name: string;
  price_minor: number;
  available?: boolean;
  active?: boolean;
}

export interface SeedGroup {
  id: string;
  name: string;
  min_select: number;
  max_select: number;
  options: SeedOption[];
}

export interface SeedProduct {
  id: string;
  category: number; // index into categories
  name: string;
  name_en: string;
  image_key: string | null;
  variants: { id: string; name: string; price_minor: number; active?: boolean }[];
  groups: number[]; // indexes into modifier_groups, in the product's order
  available?: boolean;
}

export interface SeedStaff {
  id: string;
  user_id: string;
  display_name: string;
  role: StaffRole;
  pin: string;
}

export interface Seed {
  owner: { id: string; email: string; password: string; display_name: string };
  // Sign-in accounts of staff members (their own e-mail), holding only their role's permissions.
  accounts: { email: string; password: string; staff_id: string }[];
  cafe: { id: string; name: string; created_at: string };
  branch: {
    id: string;
    public_code: string;
    settings: {
      name: string;
      phone: string | null;
      dine_in_enabled: boolean;
      takeaway_enabled: boolean;
      dine_in_payment_timing: 'pay_first' | 'pay_later';
      takeaway_payment_timing: 'pay_first' | 'pay_later';
      receipt_footer: string;
    };
    table_calls_enabled: boolean;
    qr_ordering_enabled: boolean;
    created_at: string;
  };
  zones: { id: string; name: string; sort_order: number }[];
  tables: { id: string; zone: number; label: string; seats: number }[];
  staff: SeedStaff[];
  categories: { id: string; name: string; sort_order: number }[];
  modifier_groups: SeedGroup[];
  products: SeedProduct[];
}

export interface DeviceRecord {
  id: string;
  branch_id: string;
  label: string;
  kind: 'primary' | 'secondary';
  status: 'active' | 'revoked';
  public_key: string | null;
  created_at: string;
  last_seen_at: string | null;
  revoked_at: string | null;
  version: number;
}

// A staff member of the branch. The PIN is kept only as a salted hash.
export interface StaffRecord {
  id: string;
  user_id: string;
  display_name: string;
  role: StaffRole;
  status: 'active' | 'inactive';
  granted_permissions: string[];
  pin_salt: Buffer;
  pin_hash: Buffer;
}

// Consecutive wrong PINs of one staff member; five lock the PIN for five minutes.
export interface PinMisses {
  misses: number;
  locked_until_ms: number;
}

// One signed-in session (the cookie). `pos` is set once the owner's session was locked to a
// terminal: it then acts only through the staff member unlocked on that terminal.
export interface SessionRecord {
  userId: string;
  pos: { branchId: string; deviceId: string } | null;
  staff: StaffSessionDto | null;
}

export interface StoredCommand {
  fingerprint: string; // what the command carried; a reuse with another body is refused
  status: number;
  body: unknown;
}

export interface StoredOrder {
  order: OrderDto;
  device_id: string | null;
  actor_user_id: string;
}

export interface StoredSettlement {
  settlement: SettlementDto;
  device_id: string | null;
}

// Every order or payment command that reached the back end, online or pushed, in arrival order.
export interface CommandArrival {
  seq: number;
  via: 'online' | 'sync';
  command_id: string;
  command_type: string;
  aggregate_id: string | null;
  device_id: string | null;
  outcome: 'applied' | 'replayed' | 'refused';
  code: string; // OK, or the refusal's code
  received_at: string;
}

export interface PushRecord {
  device_id: string;
  command_ids: string[];
  command_types: string[];
}

export interface PrintAttemptRecord {
  id: string;
  command_id: string;
  receipt_id: string;
  device_id: string | null;
  outcome: 'printed' | 'failed' | 'skipped';
  error_message: string | null;
  recorded_at: string;
}

export interface SyncOperationRecord {
  id: string;
  branch_id: string;
  device_id: string;
  command_id: string;
  command_type: string;
  schema_version: number;
  actor_user_id: string;
  aggregate_id: string | null;
  occurred_at: string;
  received_at: string;
  status: 'accepted' | 'rejected' | 'conflict';
  result_code: string;
  response_body: unknown;
  resolution: 'kept' | 'discarded' | 'reissued' | null;
  resolved_at: string | null;
  resolved_by: string | null;
}

export interface Challenge {
  deviceId: string;
  nonce: string;
  expiresAt: number;
}

export const DEFAULT_GRANT_TTL_MS = 12 * 60 * 60 * 1000;

export const seed = seedJson as Seed;

function hashPin(salt: Buffer, pin: string): Buffer {
  return createHash('sha256').update(salt).update(pin, 'utf8').digest();
}

export class DevState {
  readonly seed: Seed = seed;
  // Signs the offline grants; made once per process, so a grant from an earlier run is unknown.
  readonly grantKey: { privateKey: KeyObject; publicKey: KeyObject } = generateKeyPairSync('ed25519');
  sessions = new Map<string, SessionRecord>(); // session token -> session
  // Every session token handed out since the process started, a reset included: the secret scan
  // of the end-to-end suites looks for them in what the terminal wrote.
  readonly issuedSessions: string[] = [];
  devices = new Map<string, DeviceRecord>();
  commands = new Map<string, StoredCommand>(); // "{scope}:{command_id}" -> first answer
  challenges = new Map<string, Challenge>(); // challenge token -> challenge
  operations = new Map<string, SyncOperationRecord>(); // "{device}:{command_id}"
  staff = new Map<string, StaffRecord>();
  pinMisses = new Map<string, PinMisses>(); // staff id -> misses
  grants = new Map<string, OfflineStaffGrantPayload>(); // grant id -> what was signed
  grantTtlMs = DEFAULT_GRANT_TTL_MS;
  catalog: CatalogDto = seedCatalog(seed);
  orders = new Map<string, StoredOrder>();
  settlements = new Map<string, StoredSettlement>();
  receipts = new Map<string, ReceiptDto>(); // receipt id -> receipt
  printAttempts: PrintAttemptRecord[] = [];
  // While set, no settlement's receipt is issued yet: its GET answers 404 (a slow back end).
  receiptsHeld = false;
  shifts = new Map<string, ShiftDto>();
  tableSessions = new Map<string, TableSessionDto>(); // open and closed, in opening order
  arrivals: CommandArrival[] = [];
  pushes: PushRecord[] = [];
  lastOrderNumber = 0;
  lastReceiptNumber = 0;
  clockShiftMs = 0;
  guest: GuestBook = new GuestBook(seed);

  constructor() {
    this.seedStaff();
  }

  now(): Date {
    return new Date(Date.now() + this.clockShiftMs);
  }

  reset(): void {
    this.sessions.clear();
    this.devices.clear();
    this.commands.clear();
    this.challenges.clear();
    this.operations.clear();
    this.pinMisses.clear();
    this.grants.clear();
    this.grantTtlMs = DEFAULT_GRANT_TTL_MS;
    this.catalog = seedCatalog(this.seed);
    this.orders.clear();
    this.settlements.clear();
    this.receipts.clear();
    this.printAttempts = [];
    this.receiptsHeld = false;
    this.shifts.clear();
    this.tableSessions.clear();
    this.arrivals = [];
    this.pushes = [];
    this.lastOrderNumber = 0;
    this.lastReceiptNumber = 0;
    this.clockShiftMs = 0;
    this.guest.reset();
    this.seedStaff();
  }

  private seedStaff(): void {
    this.staff.clear();
    for (const member of this.seed.staff) {
      const salt = randomBytes(16);
      this.staff.set(member.id, {
        id: member.id,
        user_id: member.user_id,
        display_name: member.display_name,
        role: member.role,
        status: 'active',
        granted_permissions: [],
        pin_salt: salt,
        pin_hash: hashPin(salt, member.pin),
      });
    }
  }

  pinMatches(staff: StaffRecord, pin: string): boolean {
    // Equal-length digests: the comparison takes the same time whatever was typed.
    return hashPin(staff.pin_salt, pin).equals(staff.pin_hash);
  }

  logArrival(arrival: Omit<CommandArrival, 'seq' | 'received_at'>): void {
    this.arrivals.push({ seq: this.arrivals.length + 1, ...arrival, received_at: this.now().toISOString() });
  }

  newSession(userId: string): string {
    const token = randomUUID().replace(/-/g, '') + randomUUID().replace(/-/g, '');
    this.sessions.set(token, { userId, pos: null, staff: null });
    this.issuedSessions.push(token);
    return token;
  }

  // Runs a command once per command id: a replay with the same body answers what the first
  // run answered; a reuse with another body is IDEMPOTENCY_KEY_REUSED.
  once(scope: string, commandId: string, body: unknown, run: () => StoredCommand): StoredCommand | 'reused' {
    const fingerprint = fingerprintOf(body);
    const key = `${scope}:${commandId}`;
    const held = this.commands.get(key);
    if (held) return held.fingerprint === fingerprint ? held : 'reused';
    const answer = { ...run(), fingerprint };
    if (answer.status < 500) this.commands.set(key, answer);
    return answer;
  }

  // The same for commands whose refusals are thrown (ApiFailure): only an applied command holds
  // its id, so a refused one, which changed nothing, is judged afresh when it comes again (an
  // order refused for a changed price may be confirmed with the new total under the same id).
  applyOnce(scope: string, commandId: string, body: unknown, run: () => { status: number; body: unknown }): {
    status: number;
    body: unknown;
    replayed: boolean;
  } | 'reused' {
    const fingerprint = fingerprintOf(body);
    const key = `${scope}:${commandId}`;
    const held = this.commands.get(key);
    if (held) return held.fingerprint === fingerprint ? { status: held.status, body: held.body, replayed: true } : 'reused';
    const answer = run();
    this.commands.set(key, { ...answer, fingerprint });
    return { ...answer, replayed: false };
  }
}

export const fingerprintOf = (body: unknown): string => createHash('sha256').update(JSON.stringify(body)).digest('hex');
