import { act, cleanup, render } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { menuImagePath, menuLibrary } from '@morvat/domain/contracts/menu-library';
import { ProductPhoto } from './ProductPhoto';

afterEach(cleanup);

const image = menuLibrary[0]!;

// The photos share one observer, made at the first watch: one fake stands for it in every test.
const observed = new Set<Element>();
let report: IntersectionObserverCallback = () => undefined;
beforeAll(() => {
  vi.stubGlobal(
    'IntersectionObserver',
    class {
      constructor(callback: IntersectionObserverCallback) {
        report = callback;
      }
      observe(el: Element) {
        observed.add(el);
      }
      unobserve(el: Element) {
        observed.delete(el);
      }
      disconnect() {
        observed.clear();
      }
    },
  );
});
afterAll(() => vi.unstubAllGlobals());

function comeNear(el: Element, isIntersecting = true) {
  act(() => report([{ target: el, isIntersecting } as IntersectionObserverEntry], {} as IntersectionObserver));
}

describe('ProductPhoto', () => {
  it('requests the photo only once its box comes near the viewport, then stops watching it', () => {
    const { container } = render(<ProductPhoto imageKey={image.key} className="picture" />);
    const box = container.querySelector('.product-photo')!;
    expect(box.querySelector('img')).toBeNull();
    expect(box.querySelector('svg')).toBeNull(); // no cup icon flashing before the photo
    expect(observed.has(box)).toBe(true);

    comeNear(box, false);
    expect(box.querySelector('img')).toBeNull();
    comeNear(box);
    expect(box.querySelector('img')?.getAttribute('src')).toBe(menuImagePath(image));
    expect(observed.has(box)).toBe(false);
  });

  it('stops watching a photo that unmounts before it came near', () => {
    const { container, unmount } = render(<ProductPhoto imageKey={image.key} />);
    const box = container.querySelector('.product-photo')!;
    unmount();
    expect(observed.has(box)).toBe(false);
  });

  it('shows the cup icon, unwatched, for a product without a photo', () => {
    const { container } = render(<ProductPhoto imageKey={null} />);
    expect(container.querySelector('svg')).not.toBeNull();
    expect(observed.has(container.querySelector('.product-photo')!)).toBe(false);
  });
});
