import { describe, expect, it } from 'vitest';
import { isAndroid, platformGate } from './platform-gate';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36';
const android = (version: string, chrome?: string) =>
  `Mozilla/5.0 (Linux; Android ${version}; Tab) AppleWebKit/537.36 (KHTML, like Gecko)${chrome ? ` Chrome/${chrome} Safari/537.36` : ''}`;

describe('platformGate', () => {
  it.each([
    ['the desktop engine', LINUX, { ok: true }],
    ['Android 7.1.2', android('7.1.2', '120.0.1'), { ok: false, reason: 'android', found: '7.1', required: '8.0' }],
    ['Android 6 without a minor', android('6', '120.0.1'), { ok: false, reason: 'android', found: '6', required: '8.0' }],
    ['Android 8 with engine 120', android('8', '120.0.6099.43'), { ok: true }],
    ['Android 10 with engine 108', android('10', '108.0.1'), { ok: false, reason: 'webview', found: '108', required: '109' }],
    ['Android 10 without a Chrome part', android('10'), { ok: false, reason: 'webview', found: '?', required: '109' }],
    ['"Android" without a version', 'Mozilla/5.0 (Android; Mobile)', { ok: true }],
  ])('%s', (_name, userAgent, verdict) => {
    expect(platformGate(userAgent)).toEqual(verdict);
  });
});

it('counts any whole-word Android as Android, versioned or not', () => {
  expect([isAndroid(LINUX), isAndroid('Mozilla/5.0 (Android; Mobile)'), isAndroid('Androids')]).toEqual([false, true, false]);
});
