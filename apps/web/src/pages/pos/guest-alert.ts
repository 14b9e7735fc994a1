// The guest alert's chime and vibration, and the device's mute choice. Browsers allow audio only
// after a user gesture, and a terminal may have no sound device at all: every failure here is
// swallowed, because the banner is what must work.
import { pageStorage } from '../../lib/page-storage.ts';

export const MUTED_STORAGE_KEY = 'morvat.guest-alert.muted';

/** The choice made while page storage refused it; it then lasts until the page reloads. */
let mutedInMemory: boolean | null = null;

/** True while the alert sound is muted on this device; an unreadable choice reads as not muted. */
export function readMuted(storage: Storage | null = pageStorage()): boolean {
  if (mutedInMemory !== null) return mutedInMemory;
  try {
    return storage?.getItem(MUTED_STORAGE_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeMuted(muted: boolean, storage: Storage | null = pageStorage()): void {
  try {
    if (!storage) throw new Error('no page storage');
    if (muted) storage.setItem(MUTED_STORAGE_KEY, '1');
    else storage.removeItem(MUTED_STORAGE_KEY);
    mutedInMemory = null;
  } catch {
    mutedInMemory = muted;
  }
}

type AudioContextCtor = new () => AudioContext;

/** The page's one audio context, made at the first gesture after guest activity turned on. */
let audioContext: AudioContext | null = null;
let armed = false;

function audioContextCtor(target: Window): AudioContextCtor | undefined {
  const audio = target as Window & { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
  return audio.AudioContext ?? audio.webkitAudioContext;
}

/**
 * Once per page: waits for the first pointer-down or key-down anywhere on the window, then makes
 * the audio context (the standard one, or the vendor-prefixed one) and resumes it.
 */
export function armGuestAlertAudio(target: Window | undefined = globalThis.window): void {
  if (armed || !target) return;
  armed = true;
  const onGesture = () => {
    target.removeEventListener('pointerdown', onGesture, true);
    target.removeEventListener('keydown', onGesture, true);
    try {
      const Ctor = audioContextCtor(target);
      if (!Ctor) return;
      audioContext = new Ctor();
      audioContext.resume().catch(() => undefined);
    } catch {
      audioContext = null;
    }
  };
  target.addEventListener('pointerdown', onGesture, true);
  target.addEventListener('keydown', onGesture, true);
}

const TONES_HZ = [880, 1175] as const;
const TONE_GAP_S = 0.16;
const VIBRATION_MS = [120, 80, 120];

function prefersReducedMotion(): boolean {
  try {
    return globalThis.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;
  } catch {
    return false;
  }
}

function tone(context: AudioContext, hz: number, at: number): void {
  const oscillator = context.createOscillator();
  const gain = context.createGain();
  oscillator.frequency.value = hz;
  gain.gain.setValueAtTime(0.0001, at);
  gain.gain.exponentialRampToValueAtTime(0.18, at + 0.02);
  gain.gain.exponentialRampToValueAtTime(0.0001, at + 0.14);
  oscillator.connect(gain);
  gain.connect(context.destination);
  oscillator.start(at);
  oscillator.stop(at + 0.15);
}

/** The vibration, then two short tones; returns whether a sound was started. Never throws. */
export function playGuestAlert(muted: boolean): boolean {
  if (muted) return false;
  try {
    if (!prefersReducedMotion() && typeof navigator.vibrate === 'function') navigator.vibrate(VIBRATION_MS);
  } catch {
    // no vibration on this device
  }
  const context = audioContext;
  if (!context || context.state === 'closed') return false;
  try {
    const start = context.currentTime;
    TONES_HZ.forEach((hz, i) => tone(context, hz, start + i * TONE_GAP_S));
    return true;
  } catch {
    return false;
  }
}
