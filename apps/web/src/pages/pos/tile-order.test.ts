import { describe, expect, it } from 'vitest';
import { tileOrder } from './tile-order.ts';

const key = (item: string) => item;
const order = (previous: string, all: string, shown: string) =>
  tileOrder([...previous], [...all], [...shown], key).join('');

describe('tileOrder', () => {
  it('shows the asked order, keeps hidden tiles in place and moves as little as it can', () => {
    const cases: Array<[previous: string, all: string, shown: string, expected: string]> = [
      ['', 'abcdef', 'abcdef', 'abcdef'], // the first render: the menu's order
      ['abcdef', 'abcdef', 'eb', 'aecdbf'], // a search: e before b, a c d f where they stood
      ['aecdbf', 'abcdef', 'abcdef', 'abcdef'], // the search cleared: the menu's order again
      ['aecdbf', 'abcdef', 'be', 'abcdef'], // b before e: only the two move
      ['abcdef', 'abcdef', '', 'abcdef'], // nothing matches: nothing moves
      ['abcdef', 'acdefg', 'gc', 'agdefc'], // b left the menu, g came into it
    ];
    for (const [previous, all, shown, expected] of cases) {
      expect([previous, shown, order(previous, all, shown)]).toEqual([previous, shown, expected]);
    }
  });

  it('holds every item once with the shown ones in their order, whatever came before', () => {
    const all = [...'abcdefghij'];
    for (let seed = 1; seed < 200; seed++) {
      const pick = (n: number) => [...all].sort((x, y) => ((x.charCodeAt(0) * seed * n) % 17) - ((y.charCodeAt(0) * seed * n) % 17));
      const previous = pick(3).slice(0, seed % 11);
      const shown = pick(7).slice(0, seed % 9);
      const result = tileOrder(previous, all, shown, key);
      expect([...result].sort()).toEqual(all);
      expect(result.filter((item) => shown.includes(item))).toEqual(shown);
    }
  });
});
