import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type AlertModule = typeof import('./guest-alert.ts');

/** A fresh module per test: the audio context and the arming live for the page. */
async function load(): Promise<AlertModule> {
  vi.resetModules();
  return import('./guest-alert.ts');
}

/** Records what the chime asks of an audio context. */
class FakeAudioContext {
  static made = 0;
  state: AudioContextState = 'suspended';
  currentTime = 5;
  destination = {};
  tones: Array<{ hz: number; start: number; stop: number; ramps: Array<[number, number]> }> = [];
  constructor() {
    FakeAudioContext.made += 1;
  }
  resume() {
    this.state = 'running';
    return Promise.resolve();
  }
  createGain() {
    const ramps: Array<[number, number]> = [];
    return {
      ramps,
      gain: {
        setValueAtTime: (v: number, t: number) => ramps.push([v, t]),
        exponentialRampToValueAtTime: (v: number, t: number) => ramps.push([v, t]),
      },
      connect: () => undefined,
    };
  }
  createOscillator() {
    const tone = { hz: 0, start: 0, stop: 0, ramps: [] as Array<[number, number]> };
    this.tones.push(tone);
    return {
      frequency: {
        set value(hz: number) {
          tone.hz = hz;
        },
      },
      connect: (gain: { ramps: Array<[number, number]> }) => {
        tone.ramps = gain.ramps;
      },
      start: (t: number) => {
        tone.start = t;
      },
      stop: (t: number) => {
        tone.stop = t;
      },
    };
  }
}

let vibrations: unknown[];
beforeEach(() => {
  FakeAudioContext.made = 0;
  vibrations = [];
  localStorage.clear();
  Object.defineProperty(navigator, 'vibrate', { configurable: true, value: (p: unknown) => vibrations.push(p) });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function fakeWindow(ctor: unknown): Window {
  const target = new EventTarget() as Window & { AudioContext?: unknown; webkitAudioContext?: unknown };
  target.AudioContext = ctor;
  return target;
}

describe('the chime', () => {
  it('waits for the first gesture, then plays two tones 0.16 s apart with their gain envelope', async () => {
    const alert = await load();
    const target = fakeWindow(FakeAudioContext);
    alert.armGuestAlertAudio(target);
    expect(alert.playGuestAlert(false)).toBe(false);
    target.dispatchEvent(new Event('keydown'));
    target.dispatchEvent(new Event('pointerdown'));
    expect(FakeAudioContext.made).toBe(1);
    expect(alert.playGuestAlert(false)).toBe(true);
    expect(vibrations).toEqual([[120, 80, 120], [120, 80, 120]]);
  });

  it('takes the prefixed context where the standard one is missing', async () => {
    const alert = await load();
    const target = fakeWindow(undefined) as Window & { webkitAudioContext?: unknown };
    target.webkitAudioContext = FakeAudioContext;
    alert.armGuestAlertAudio(target);
    target.dispatchEvent(new Event('pointerdown'));
    expect(alert.playGuestAlert(false)).toBe(true);
  });

  it('draws the two tones as written', async () => {
    const alert = await load();
    let context: FakeAudioContext | null = null;
    const target = fakeWindow(
      class extends FakeAudioContext {
        constructor() {
          super();
          context = this;
        }
      },
    );
    alert.armGuestAlertAudio(target);
    target.dispatchEvent(new Event('pointerdown'));
    alert.playGuestAlert(false);
    const tones = (context as FakeAudioContext | null)!.tones.map((t) => ({ ...t, start: +t.start.toFixed(2), stop: +t.stop.toFixed(2) }));
    expect(tones.map((t) => [t.hz, t.start, t.stop])).toEqual([
      [880, 5, 5.15],
      [1175, 5.16, 5.31],
    ]);
    expect(tones[0]!.ramps.map(([v, t]) => [v, +t.toFixed(2)])).toEqual([
      [0.0001, 5],
      [0.18, 5.02],
      [0.0001, 5.14],
    ]);
  });

  it.each([
    ['muted', true, FakeAudioContext, false],
    ['without any audio context', false, undefined, false],
    [
      'when the context refuses to play',
      false,
      class extends FakeAudioContext {
        override createOscillator(): never {
          throw new Error('NotAllowedError');
        }
      },
      false,
    ],
    [
      'when the context cannot be made',
      false,
      class {
        constructor() {
          throw new Error('no audio device');
        }
      },
      false,
    ],
  ])('starts no sound %s, and never throws', async (_, muted, ctor, started) => {
    const alert = await load();
    const target = fakeWindow(ctor);
    alert.armGuestAlertAudio(target);
    expect(() => target.dispatchEvent(new Event('pointerdown'))).not.toThrow();
    expect(alert.playGuestAlert(muted)).toBe(started);
    if (muted) expect(vibrations).toEqual([]);
  });

  it('does not vibrate for a user who prefers reduced motion', async () => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce') }));
    const alert = await load();
    alert.playGuestAlert(false);
    expect(vibrations).toEqual([]);
  });
});

describe('the mute choice', () => {
  it('is kept in page storage as "1" and removed when unmuted', async () => {
    const alert = await load();
    expect(alert.readMuted()).toBe(false);
    alert.writeMuted(true);
    expect(localStorage.getItem('morvat.guest-alert.muted')).toBe('1');
    expect(alert.readMuted()).toBe(true);
    alert.writeMuted(false);
    expect(localStorage.getItem('morvat.guest-alert.muted')).toBeNull();
  });

  it.each(['0', 'true', 'yes'])('reads %j as not muted', async (value) => {
    const alert = await load();
    localStorage.setItem('morvat.guest-alert.muted', value);
    expect(alert.readMuted()).toBe(false);
  });

  it('lasts until the page reloads where storage refuses it', async () => {
    const alert = await load();
    const refusing = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('quota');
      },
      removeItem: () => undefined,
    } as unknown as Storage;
    expect(alert.readMuted(refusing)).toBe(false);
    alert.writeMuted(true, refusing);
    expect(alert.readMuted(refusing)).toBe(true);
    const reloaded = await load();
    expect(reloaded.readMuted(refusing)).toBe(false);
  });
});
