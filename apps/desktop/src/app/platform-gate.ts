export const MIN_ANDROID_MAJOR = 8;
export const MIN_WEBVIEW_MAJOR = 109;

export type PlatformGate =
  | { ok: true }
  | { ok: false; reason: 'android' | 'webview'; found: string; required: string };

/** True when the user agent names Android at all, with or without a version. */
export function isAndroid(userAgent: string): boolean {
  return /\bAndroid\b/.test(userAgent);
}

/** Refuses only Android hosts whose system or web engine is too old; every other host passes. */
export function platformGate(userAgent: string): PlatformGate {
  const android = /Android (\d+)(?:\.(\d+))?/.exec(userAgent);
  if (!android) return { ok: true };
  const major = Number(android[1]);
  if (major < MIN_ANDROID_MAJOR) {
    const found = android[2] !== undefined ? `${android[1]}.${android[2]}` : android[1]!;
    return { ok: false, reason: 'android', found, required: `${MIN_ANDROID_MAJOR}.0` };
  }
  const chrome = /Chrome\/(\d+)\./.exec(userAgent);
  const engine = chrome ? Number(chrome[1]) : 0;
  if (engine < MIN_WEBVIEW_MAJOR) {
    return { ok: false, reason: 'webview', found: chrome ? chrome[1]! : '?', required: String(MIN_WEBVIEW_MAJOR) };
  }
  return { ok: true };
}
