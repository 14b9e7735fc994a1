// The back end's synchronisation records as far as the offline store and the worker
// read them.

export type SyncOperationStatus = 'accepted' | 'rejected' | 'conflict';
export type SyncResolution = 'kept' | 'discarded' | 'reissued';

/** One operation of a push body. */
export interface SyncOperationInput {
  command_id: string;
  command_type: string;
  schema_version: number;
  aggregate_id?: string | null;
  occurred_at: string;
  payload: Record<string, unknown>;
}

/** One result of a push, one per operation that the back end settled. */
export interface SyncPushResultItem {
  command_id: string;
  status: SyncOperationStatus;
  result_code: string;
  replayed: boolean;
  response_body: unknown;
}

/** The back end's record of a received operation; the worker reads these members. */
export interface SyncOperationDto {
  command_id: string;
  status: SyncOperationStatus;
  result_code: string;
  resolution: SyncResolution | null;
}
