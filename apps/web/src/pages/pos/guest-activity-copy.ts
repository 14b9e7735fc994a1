// The words of the guest activity: the banner, the sheet, the reject reasons and the alert
// sentences. Every line reads "ترابيزة {label} {suffix}", the label isolated where it is drawn.
import type { GuestRejectReason } from '@morvat/domain/contracts/guest-table';

export const GUEST_COPY = {
  entry: 'النداءات والطلبات',
  sheetTitle: 'النداءات والطلبات',
  callsTitle: 'النداءات',
  requestsTitle: 'طلبات الترابيزات',
  draftsTitle: 'مستنية تأكيدك',
  noCalls: 'مفيش نداءات',
  noRequests: 'مفيش طلبات مستنية',
  offlineChip: 'النداءات والطلبات مش بتوصل من غير نت',
  gotIt: 'تمام',
  accept: 'اقبل الطلب',
  acceptAvailable: 'اقبل المتاح بس',
  reject: 'ارفض',
  confirm: 'أكّد الطلب',
  unavailable: 'غير متاح',
  indicativeTotal: 'الإجمالي تقريبي، والمبلغ الفعلي بيظهر بعد القبول',
  allUnavailable: 'كل الأصناف في الطلب ده مش متاحة دلوقتي. ارفض الطلب.',
  serverUnavailable: 'في صنف في الطلب مش متاح دلوقتي. اقبل المتاح بس أو ارفض الطلب.',
  decidedElsewhere: 'الطلب ده اتقبل أو اترفض من جهاز تاني، أو الزبون لغاه، أو وقته خلص.',
  rejectPrompt: 'سبب الرفض',
  mute: 'اقفل الصوت',
  unmute: 'شغّل الصوت',
  dismiss: 'اقفل التنبيه',
  draftDone: 'الطلب اتأكد ✓',
  goToTable: 'روح لشيكات الترابيزة',
} as const;

/** In the order the sheet offers them. */
export const REJECT_REASONS: ReadonlyArray<{ reason: GuestRejectReason; label: string }> = [
  { reason: 'unavailable', label: 'صنف غير متاح' },
  { reason: 'unclear', label: 'الطلب مش واضح' },
  { reason: 'staff_coming', label: 'هنعدّي على الترابيزة' },
];

export type GuestAlertKind = 'waiter' | 'bill' | 'request' | 'draft';

export const ALERT_SUFFIX: Readonly<Record<GuestAlertKind, string>> = {
  waiter: 'بتنادي',
  bill: 'عايزة الحساب',
  request: 'بعتت طلب',
  draft: 'طلبها مستني تأكيدك',
};

/** The label of a table nobody on this workspace knows, a product gone from the menu, an unknown option. */
export const UNKNOWN_LABEL = '؟';
export const PRODUCT_GONE = 'صنف اتشال من المنيو';

export const TABLE_WORD = 'ترابيزة';
export const TOTAL_WORD = 'الإجمالي';
export const overflowText = (hidden: number): string => `وفي ${hidden} كمان`;
export const requestCardName = (label: string): string => `طلب ${TABLE_WORD} ${isolate(label)}`;
export const goToTableName = (label: string): string => `${GUEST_COPY.goToTable} ${isolate(label)}`;

/**
 * A name inside a sentence of plain text (an accessible name), isolated for bidirectional text with
 * first-strong isolate marks: a Latin label such as "T1" then keeps its place in the Arabic sentence.
 */
export function isolate(text: string): string {
  return `\u2068${text}\u2069`;
}
