// What the development back end holds of the guests at the tables: the branch's two guest
// switches, the calls and order requests, and the test hook that forbids the activity read.
import type { GuestOrderRequestDto, GuestRejectReason, TableCallDto } from '@morvat/domain/contracts/guest-table';
import type { Seed } from './state.ts';

export interface GuestCall extends TableCallDto {
  status: 'open' | 'acknowledged';
}

export interface GuestRequest extends GuestOrderRequestDto {
  status: 'pending' | 'accepted' | 'rejected';
  reason: GuestRejectReason | null;
  order_id: string | null;
}

export interface GuestFeatures {
  table_calls_enabled: boolean;
  qr_ordering_enabled: boolean;
}

/** What the back end holds of the guests; `reset` puts the seed's switches back. */
export class GuestBook {
  features: GuestFeatures;
  calls = new Map<string, GuestCall>();
  requests = new Map<string, GuestRequest>();
  /** Set by a test hook: the activity read answers 403. */
  forbidden = false;

  constructor(private readonly seed: Seed) {
    this.features = this.seedFeatures();
  }

  reset(): void {
    this.features = this.seedFeatures();
    this.calls.clear();
    this.requests.clear();
    this.forbidden = false;
  }

  private seedFeatures(): GuestFeatures {
    return {
      table_calls_enabled: this.seed.branch.table_calls_enabled,
      qr_ordering_enabled: this.seed.branch.qr_ordering_enabled,
    };
  }
}
