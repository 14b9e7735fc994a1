// The only way an error becomes text on a screen of the web front end: one Arabic
// sentence per code. Clients decide on codes, never on message texts; the back end's
// English messages and the runtime's own never reach a user.

import { ApiError, NETWORK_CODE } from '../api/client.ts';
import type { ErrorCode } from '@morvat/domain/errors';
import { MoneyError, type MoneyErrorCode } from '@morvat/domain/money';

/** An error whose message is already an Arabic sentence written for the user. */
export class UserFacingError extends Error {
  override name = 'UserFacingError';
}

// Typed over every code, so a code added to the table without its sentence fails the build.
export const BY_CODE: Record<ErrorCode | typeof NETWORK_CODE, string> = {
  NETWORK: 'مفيش اتصال بالسيرفر. اتأكد من النت وجرّب تاني — مفيش حاجة هتتكرر.',
  VALIDATION_FAILED: 'في بيانات محتاجة تتصلح. راجع الحقول المعلّمة.',
  UNAUTHENTICATED: 'الجلسة انتهت. سجّل دخول تاني.',
  INVALID_CREDENTIALS: 'الإيميل أو كلمة السر مش صح.',
  EMAIL_UNAVAILABLE: 'مش هينفع نعمل حساب بالإيميل ده. جرّب تسجّل دخول أو استخدم إيميل تاني.',
  FORBIDDEN: 'مش مسموحلك تعمل ده. اطلب الصلاحية من مالك الكافيه.',
  NOT_FOUND: 'الصفحة أو البيانات دي مش موجودة أو مش متاحة لحسابك.',
  VERSION_CONFLICT: 'حد تاني عدّل الإعدادات دي. حمّلنا آخر نسخة — راجعها واحفظ تاني.',
  IDEMPOTENCY_KEY_REUSED: 'العملية دي اتبعتت قبل كده ببيانات مختلفة. حدّث الصفحة وجرّب تاني.',
  SHIFT_OPEN: 'الموظف ده فاتح وردية دلوقتي. اقفل الوردية الأول قبل ما توقف حسابه.',
  TABLE_IN_USE: 'الترابيزة دي مفتوح عليها طلب دلوقتي. اقفل شيك الترابيزة الأول قبل الأرشفة.',
  MENU_SLUG_TAKEN: 'اللينك ده متاخد. اختار اسم تاني.',
  MENU_ORIGIN_REQUIRED: 'لينك نشر المنيو لسه مش متاح. جرّب تاني بعدين.',
  DUPLICATE_NAME: 'الاسم أو الرقم ده موجود أصلاً في الفرع ده.',
  CATEGORY_NOT_EMPTY: 'القسم ده لسه فيه أصناف شغالة. انقلهم أو وقفهم الأول قبل ما تلغي القسم.',
  PRIMARY_DEVICE_EXISTS: 'الفرع ده فيه جهاز كاشير أساسي شغّال أصلاً. استبدله بالترقية بدل التسجيل كجهاز أساسي جديد.',
  PRIMARY_HAS_PENDING_SYNC: 'الجهاز الأساسي الحالي لسه عنده عمليات مش متزامنة. زامنها الأول أو أكّد الترقية مع ذكر السبب.',
  DEVICE_REVOKED: 'الجهاز ده اتلغى ومينفعش يستخدم تاني. سجّل جهاز جديد من حساب المالك.',
  INVALID_DEVICE_SIGNATURE: 'توقيع الجهاز مش صحيح. جرّب تسجّل الجهاز تاني.',
  PIN_LOCKED: 'رمز PIN اتقفل بعد 5 محاولات غلط. استنى 5 دقايق وجرّب تاني.',
  PRICE_CHANGED: 'أسعار بعض الأصناف اتغيّرت. راجع الإجمالي الجديد وأكّد الطلب تاني.',
  PRODUCT_UNAVAILABLE: 'في صنف أو إضافة في الطلب مش متاحة دلوقتي. عدّل الطلب وجرّب تاني.',
  EMPTY_ORDER: 'مينفعش تأكّد طلب فاضي. أضف صنف واحد على الأقل.',
  ORDER_TOTAL_ZERO: 'إجمالي الطلب ده صفر، فمينفعش يتأكد أو يتحصّل. راجع الأصناف وجرّب تاني.',
  INVALID_ORDER_STATE: 'حالة الطلب الحالية متسمحش بده.',
  SHIFT_CLOSED: 'الوردية دي مقفولة ومينفعش تتعدل.',
  SHIFT_SYNC_PENDING: 'في عمليات لسه متزامنتش أو فيها تعارض على الجهاز ده. راجعها الأول قبل قفل الوردية.',
  SHIFT_REQUIRED: 'لازم تفتح وردية الأول قبل ما تسجل أي تحصيل أو استرجاع.',
  PAYMENT_AMOUNT_MISMATCH: 'إجمالي المبالغ المدفوعة مش مطابق للمطلوب دفعه.',
  OFFLINE_GRANT_EXPIRED: 'صلاحية الشغل من غير نت انتهت. اتصل بالنت وسجّل دخول برمز PIN عشان تجدّدها.',
  OFFLINE_GRANT_INVALID: 'تصريح الشغل من غير نت مش بتاع الجهاز ده.',
  CARD_ATTEMPT_OPEN: 'في محاولة دفع بالكارت مفتوحة على الطلب ده. حدّد نتيجتها الأول.',
  REFUND_EXCEEDS_SETTLEMENT: 'مبلغ الاسترجاع أكبر من اللي ينفع يرجع في التحصيل ده.',
  DEPOSIT_REFUND_REQUIRED: 'لازم ترجع العربون المدفوع الأول قبل إلغاء الطلب أو تقليله.',
  VARIANCE_REASON_REQUIRED: 'لازم تكتب سبب الفرق في عدّ الدرج قبل قفل الوردية.',
  MANAGER_OVERRIDE_REQUIRED: 'ده محتاج موافقة المدير أو المالك برمز PIN.',
  TABLE_SESSION_NOT_EMPTY: 'الترابيزة لسه عليها طلبات مفتوحة. حصّلها أو انقلها قبل القفل.',
  RATE_LIMITED: 'محاولات كتير ورا بعض. استنى شوية وجرّب تاني.',
  ORIGIN_REJECTED: 'الطلب اترفض لأسباب أمان. حدّث الصفحة وجرّب تاني.',
  UNSUPPORTED_MEDIA_TYPE: 'نوع الطلب مش مدعوم. حدّث الصفحة وجرّب تاني.',
  PAYLOAD_TOO_LARGE: 'البيانات المبعوتة كبيرة أوي. قلّل النص وجرّب تاني.',
  INTERNAL: 'حصلت مشكلة عندنا. جرّب تاني بعد شوية.',
  ORDER_OVERPAID:
    'المبلغ المدفوع في الطلب ده هيبقى أكبر من إجماليه. حدّث الطلب، ولو محتاج ترجّع فلوس اعمل استرجاع الأول.',
  TABLE_CALL_HANDLED: 'النداء ده حد من الفريق رد عليه من جهاز تاني.',
  GUEST_REQUEST_DECIDED: 'الطلب ده اتقبل أو اترفض من جهاز تاني، أو وقته خلص.',
  QR_ORDERING_NEEDS_MENU: 'انشر المنيو الرقمي الأول، وبعدين فعّل الطلب من الترابيزة.',
};

/** Replaces the INTERNAL sentence when the answer did not come from the API itself. */
export const SERVER_UNREACHABLE = 'السيرفر مش متاح دلوقتي. اتأكد إنه شغّال أو جرّب تاني بعد شوية.';

export const MONEY_MESSAGES: Record<MoneyErrorCode, string> = {
  MONEY_INVALID: 'اكتب مبلغ صحيح بالأرقام (زي 75 أو 75.50).',
  MONEY_NOT_INTEGER: 'المبلغ مش مظبوط. اكتبه تاني.',
  MONEY_OUT_OF_RANGE: 'المبلغ ده كبير أوي.',
};

export const DEVICE_MESSAGES = {
  offline: 'تسجيل الجهاز محتاج نت. اتصل بالنت وكمّل من هنا.',
  ownerOnly: 'مالك الكافيه بس هو اللي يسجّل الأجهزة. اطلب منه يسجّل دخول على الجهاز ده.',
  unsyncedBlocksRegistration: 'في عمليات على الجهاز ده لسه متزامنتش. زامنها الأول وبعدين سجّل الجهاز — مفيش حاجة اتمسحت.',
  noWebCrypto:
    'المتصفح ده مش بيدعم توقيع العمليات، فمش هينفع يتسجل كجهاز. افتح Morvat من Chrome أو Edge محدّث ومن لينك بيبدأ بـ https.',
  noIndexedDb:
    'المتصفح ده مش بيسمح بالحفظ على الجهاز، فمش هينفع يتسجل كجهاز. اقفل التصفح الخفي أو افتح Morvat من Chrome أو Edge محدّث.',
  noServiceWorker: 'المتصفح ده مش هيفتح شاشة الكاشير لو النت قاطع من الأول. لو النت قطع والشاشة مفتوحة البيع بيكمّل عادي.',
} as const;

export const OWNER_INLINE_MESSAGES = {
  deviceLabel: 'اكتب اسم الجهاز.',
} as const;

function hasSentence(code: string): code is keyof typeof BY_CODE {
  return Object.prototype.hasOwnProperty.call(BY_CODE, code);
}

/** The sentence for an error of the API client; anything else reads as INTERNAL. */
export function messageFor(error: unknown): string {
  if (!(error instanceof ApiError)) return BY_CODE.INTERNAL;
  if (error.code === 'INTERNAL' && error.correlationId === undefined) return SERVER_UNREACHABLE;
  // A code without a sentence (a local refusal, a code added later) gets the generic one.
  return hasSentence(error.code) ? BY_CODE[error.code] : BY_CODE.INTERNAL;
}

/** The sentence for any error shown to a user. */
export function userMessage(error: unknown): string {
  if (error instanceof UserFacingError) return error.message;
  if (error instanceof MoneyError) return MONEY_MESSAGES[error.code] ?? BY_CODE.INTERNAL;
  return messageFor(error);
}
