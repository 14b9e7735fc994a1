import { describe, expect, it } from 'vitest';
import { SessionEnds } from './session-ends.ts';

function held<T>() {
  let settle!: { resolve: (value: T) => void; reject: (error: Error) => void };
  const promise = new Promise<T>((resolve, reject) => (settle = { resolve, reject }));
  return { promise, ...settle };
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('SessionEnds', () => {
  it('settles once every tracked end has, a failed one too, and passes each answer through', async () => {
    const ends = new SessionEnds();
    await ends.settled(); // nothing under way

    const lock = held<string>();
    const request = held<string>();
    const tracked = [ends.track(() => lock.promise), ends.track(() => request.promise)];
    let settled = false;
    void ends.settled().then(() => (settled = true));

    lock.resolve('locked');
    await tick();
    expect(settled).toBe(false);
    request.reject(new Error('offline'));
    await tick();
    expect(settled).toBe(true);
    expect(await tracked[0]).toBe('locked');
    await expect(tracked[1]).rejects.toThrow('offline');
    await ends.settled();
  });
});
