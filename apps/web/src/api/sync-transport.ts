// The synchronisation worker's way to the back end, over the API client.

import type { SyncOperationDto, SyncOperationInput, SyncPushResultItem } from '@morvat/domain/contracts/sync';
import { PushRefused, type SyncTransport } from '@morvat/offline/sync-worker';
import { ApiError, REQUEST_REFUSED_CODE, api } from './client.ts';

/** A local refusal keeps the proxy's own code as the command's result code. */
function refusalCode(error: ApiError): string {
  const details = error.details as { code?: unknown } | undefined;
  return typeof details?.code === 'string' ? details.code : error.code;
}

export const syncTransport: SyncTransport = {
  async push(branchId: string, deviceId: string, operations: SyncOperationInput[]): Promise<SyncPushResultItem[]> {
    try {
      const answer = await api<{ results: SyncPushResultItem[] }>('POST', `/v1/branches/${branchId}/sync/push`, {
        device_id: deviceId,
        operations,
      });
      return answer.results;
    } catch (error) {
      if (error instanceof ApiError && error.code === REQUEST_REFUSED_CODE) {
        throw new PushRefused(refusalCode(error), error.message);
      }
      throw error;
    }
  },

  async lookupOperation(branchId: string, commandId: string, deviceId: string): Promise<SyncOperationDto | null> {
    try {
      const answer = await api<{ operation: SyncOperationDto }>(
        'GET',
        `/v1/branches/${branchId}/sync/operations/${commandId}?device_id=${encodeURIComponent(deviceId)}`,
      );
      return answer.operation;
    } catch (error) {
      if (error instanceof ApiError && error.status === 404) return null;
      throw error;
    }
  },
};
