// Print payloads as the page stores them with a print job: a sale's receipt and the settings'
// test slip. Shared by the printing suites, the kill soak and the printing benchmark.
import { testPrintRequest } from '../../apps/desktop/src/printing/print-payload.ts';
import { TEST_DEVICE_ID } from './harness.ts';

/** A sale's receipt as the print coordinator stores it (the print window's payload). */
export function salePayload(copies = 1): Record<string, unknown> {
  return {
    receipt: {
      id: 'r-17',
      branch_id: 'b-1',
      settlement_id: 's-17',
      receipt_number: 17,
      business_date: '2026-12-17',
      issued_at: '2026-12-17T10:00:00Z',
      content: {
        total_minor: 9500,
        payments: [{ method: 'cash', amount_minor: 9500, tendered_minor: 10000, change_minor: 500 }],
      },
    },
    orders: [
      {
        order_number: 4,
        lines: [
          { id: 'l1', status: 'active', quantity: 2, product_name: 'شاي', variant_name: 'كبير', modifiers: [], note: null, line_total_minor: 3000 },
          { id: 'l2', status: 'active', quantity: 1, product_name: 'كرواسون', variant_name: 'زبدة', modifiers: [{ option_name: 'مدفّأ' }], note: 'من غير سكر', line_total_minor: 6500 },
        ],
      },
    ],
    branchName: 'فرع التجربة',
    footer: '',
    copies,
    source: 'sale',
    deviceId: TEST_DEVICE_ID,
  };
}

/** The settings' test slip (the settings panel's "print a test"). */
export const testSlip = () => testPrintRequest(TEST_DEVICE_ID, new Date());
