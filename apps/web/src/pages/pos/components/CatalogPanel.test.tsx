import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ProductDto } from '@morvat/domain/contracts/catalog';
import { menuLibrary } from '@morvat/domain/contracts/menu-library';
import { catalog, category, group, option, product, variant } from '../testdata/catalog';
import { CatalogPanel } from './CatalogPanel';

afterEach(cleanup);

const photo = menuLibrary[0]!.key;
const menu = catalog(
  [
    product('latte', [variant('l1', 4500)], { name: 'لاتيه', category_id: 'hot', image_key: photo }),
    product('iced', [variant('i1', 5000)], { name: 'آيس لاتيه', category_id: 'cold' }),
    product('tea', [variant('s', 1500, { name: 'صغير' }), variant('b', 2500, { name: 'كبير' })], {
      name: 'شاي',
      category_id: 'hot',
      modifier_group_ids: ['sugar'],
    }),
  ],
  [group('sugar', 0, 1, [option('one')])],
  [category('hot', 'مشروبات سخنة'), category('cold', 'ساقعة')],
);

function mount(qtyByProduct = new Map<string, number>(), qtyByVariant = new Map<string, number>()) {
  const onSelectProduct = vi.fn<(product: ProductDto) => void>();
  const onAddSize = vi.fn<(product: ProductDto, variantId: string) => void>();
  const view = render(
    <CatalogPanel
      catalog={menu}
      qtyByProduct={qtyByProduct}
      qtyByVariant={qtyByVariant}
      onSelectProduct={onSelectProduct}
      onAddSize={onAddSize}
    />,
  );
  return { ...view, onSelectProduct, onAddSize };
}

const search = () => screen.getByRole('searchbox', { name: 'البحث في المنيو' }) as HTMLInputElement;
const type = (text: string) => act(() => fireEvent.change(search(), { target: { value: text } }));

describe('catalogue panel', () => {
  it('takes the best match on Enter and clears the search, keeping the category', () => {
    const { onSelectProduct } = mount();
    fireEvent.click(screen.getByRole('button', { name: 'مشروبات سخنة' }));
    type('لاتيه');
    fireEvent.keyDown(search(), { key: 'Enter' });
    expect(onSelectProduct).toHaveBeenCalledWith(menu.products[0]);
    expect(search().value).toBe('');
    expect(screen.getByRole('heading', { name: 'مشروبات سخنة' })).toBeTruthy();
  });

  it('takes the first tile of the category on Enter with an empty search, and nothing while composing', () => {
    const { onSelectProduct } = mount();
    fireEvent.keyDown(search(), { key: 'Enter', isComposing: true });
    expect(onSelectProduct).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'ساقعة' }));
    fireEvent.keyDown(search(), { key: 'Enter' });
    expect(onSelectProduct).toHaveBeenCalledWith(menu.products[1]);
  });

  it('shows the empty state for no match, and its button resets search and category', () => {
    mount();
    fireEvent.click(screen.getByRole('button', { name: 'ساقعة' }));
    type('قهوة');
    expect(screen.getByText('مفيش أصناف مطابقة')).toBeTruthy();
    expect(screen.getByText('من الأصناف').textContent).toBe('0 من الأصناف');
    fireEvent.click(screen.getByRole('button', { name: 'امسح البحث والفلتر' }));
    expect(search().value).toBe('');
    expect(screen.getByText('من الأصناف').textContent).toBe('3 من الأصناف');
  });

  it('focuses the search on "/" from the page, but not from a field or a dialog', () => {
    mount();
    const other = document.createElement('input');
    const dialog = document.createElement('dialog');
    const inDialog = document.createElement('button');
    dialog.append(inDialog);
    document.body.append(other, dialog);
    for (const target of [other, inDialog]) {
      target.focus();
      expect(fireEvent.keyDown(target, { key: '/' })).toBe(true);
      expect(document.activeElement).not.toBe(search());
    }
    expect(fireEvent.keyDown(document.body, { key: '/', ctrlKey: true })).toBe(true);
    expect(fireEvent.keyDown(document.body, { key: '/' })).toBe(false);
    expect(document.activeElement).toBe(search());
    other.remove();
    dialog.remove();
  });

  it('builds every tile of a long menu, hiding the ones a search leaves out instead of dropping them', () => {
    const long = catalog(Array.from({ length: 120 }, (_, i) => product(`p${i}`, [variant(`v${i}`, 100)], { name: i % 2 ? `شاي ${i}` : `قهوة ${i}` })));
    const { container } = render(
      <CatalogPanel catalog={long} qtyByProduct={new Map()} qtyByVariant={new Map()} onSelectProduct={() => undefined} onAddSize={() => undefined} />,
    );
    const tiles = () => [...container.querySelectorAll<HTMLElement>('.grid > .product')];
    expect(tiles()).toHaveLength(120);
    const first = tiles().find((tile) => tile.textContent?.includes('قهوة 0'))!;
    type('شاي');
    expect([tiles().length, tiles().filter((tile) => !tile.hidden).length]).toEqual([120, 60]);
    // A hidden tile keeps its place: a keystroke moves only what it reorders.
    expect([tiles()[0], first.hidden]).toEqual([first, true]);
    // The shown tiles stand in the order of their match: a number's first digit before a digit inside it.
    type('1');
    const names = Array.from({ length: 120 }, (_, i) => (i % 2 ? `شاي ${i}` : `قهوة ${i}`));
    const wordStart = names.filter((name) => name.split(' ')[1]!.startsWith('1'));
    const inside = names.filter((name) => !wordStart.includes(name) && name.includes('1'));
    const shownNames = tiles()
      .filter((tile) => !tile.hidden)
      .map((tile) => tile.querySelector('.product-name')?.textContent);
    expect(shownNames).toEqual([...wordStart, ...inside]);
    type('');
    expect(tiles().filter((tile) => !tile.hidden)).toHaveLength(120);
    expect(tiles()[0]).toBe(first);
  });

  it('labels tiles with their quantities and adds a size from its button', () => {
    const { onAddSize, container } = mount(new Map([['latte', 2], ['tea', 3]]), new Map([['b', 3]]));
    const latte = screen.getByRole('button', { name: 'لاتيه، 2 في الطلب الحالي' });
    expect(latte.className).toBe('product in-order');
    expect(within(latte).getByText('×2')).toBeTruthy();
    expect(container.querySelector('.product-fill')).not.toBeNull();
    const tea = screen.getByRole('group', { name: 'شاي' });
    expect(within(tea).getByRole('button', { name: 'شاي، إضافات وملاحظات' })).toBeTruthy();
    fireEvent.click(within(tea).getByRole('button', { name: 'شاي كبير، 25 ج.م، 3 في الطلب' }));
    expect(onAddSize).toHaveBeenCalledWith(menu.products[2], 'b');
  });
});
