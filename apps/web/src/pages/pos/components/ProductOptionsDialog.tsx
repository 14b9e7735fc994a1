import { useId, useRef, useState, type FormEvent, type MouseEvent } from 'react';
import type { CatalogDto, ModifierGroupDto, ProductDto } from '@morvat/domain/contracts/catalog';
import { multiplyMinor } from '@morvat/domain/money';
import { MAX_LINE_QUANTITY } from '@morvat/domain/orders/pricing';
import { Button } from '../../../components/Button';
import { Dialog } from '../../../components/Dialog';
import { Field } from '../../../components/Field';
import { Icon } from '../../../components/Icon';
import { Notice } from '../../../components/Notice';
import { MONEY_MESSAGES } from '../../../lib/messages';
import { moneyOrDash } from '../../../lib/money-display';
import { normalizeNote, noteProblem, NOTE_MAX_UNITS, type CartLineInput } from '../cart';
import {
  activeVariants,
  autoCommits,
  clearGroup,
  groupsOf,
  initialSelection,
  isGroupSatisfied,
  isOptionPickable,
  OPTIONS_MISMATCH_MESSAGE,
  pickedInGroup,
  resolveOptionsSelection,
  selectionHint,
  toggleOption,
  type OptionsInitial,
} from '../options';

export interface ProductOptionsDialogProps {
  product: ProductDto;
  catalog: CatalogDto;
  /** Present when a cart line is edited. */
  initial?: OptionsInitial;
  /** The size sold last on this device, marked (never chosen) for the cashier. */
  lastVariantId?: string | null;
  /** False for products whose tile has size buttons: their sheet never adds on its own. */
  allowAutoAdd?: boolean;
  onConfirm: (line: CartLineInput) => void;
  onClose: () => void;
}

interface Selection {
  variantId: string;
  optionIds: string[];
}

/** A keyboard activation (Enter or Space) arrives as a click whose detail count is 0: it only selects. */
const byPointer = (event: MouseEvent) => event.detail > 0;

interface ModifierGroupProps {
  group: ModifierGroupDto;
  optionIds: readonly string[];
  autoFocusFirst: boolean;
  onToggle: (group: ModifierGroupDto, optionId: string, pointer: boolean) => void;
  onClear: (group: ModifierGroupDto, pointer: boolean) => void;
}

function ModifierGroup({ group, optionIds, autoFocusFirst, onToggle, onClear }: ModifierGroupProps) {
  const headingId = useId();
  const single = group.max_select === 1;
  const picked = pickedInGroup(group, optionIds);
  const full = !single && picked.length >= group.max_select;
  const rule = selectionHint(group.min_select, group.max_select) + (single ? '' : ` · ${picked.length}/${group.max_select}`);
  const shown = group.options.filter((option) => option.active !== false);
  const offersNone = single && group.min_select === 0;
  let focusGiven = !autoFocusFirst;
  const focusMark = (enabled: boolean) => {
    if (focusGiven || !enabled) return undefined;
    focusGiven = true;
    return '';
  };
  return (
    <div className="option-group" role={single ? 'radiogroup' : 'group'} aria-labelledby={headingId}>
      <div className="option-group__head">
        <h3 id={headingId}>{group.name}</h3>
        <span className={isGroupSatisfied(group, optionIds) ? 'option-group__rule' : 'option-group__rule is-unmet'}>{rule}</span>
      </div>
      <div className="option-chips">
        {offersNone && (
          <button
            type="button"
            role="radio"
            aria-checked={picked.length === 0}
            className={picked.length === 0 ? 'option-chip on' : 'option-chip'}
            data-autofocus={focusMark(true)}
            onClick={(event) => onClear(group, byPointer(event))}
          >
            بدون
          </button>
        )}
        {shown.map((option) => {
          const on = picked.includes(option.id);
          const out = !isOptionPickable(option);
          // A chosen option that went out stays enabled on an edited line, so it can be taken off.
          const disabled = (out && !on) || (full && !on);
          return (
            <button
              key={option.id}
              type="button"
              role={single ? 'radio' : 'checkbox'}
              aria-checked={on}
              className={`option-chip${on ? ' on' : ''}${out ? ' is-out' : ''}`}
              disabled={disabled}
              data-autofocus={focusMark(!disabled)}
              onClick={(event) => onToggle(group, option.id, byPointer(event))}
            >
              <span>{option.name}</span>
              {out ? (
                <small>غير متاح</small>
              ) : option.price_minor !== 0 ? (
                <small>
                  +<bdi>{moneyOrDash(option.price_minor)}</bdi>
                </small>
              ) : null}
            </button>
          );
        })}
      </div>
    </div>
  );
}

/**
 * The options sheet: only the decisions the product needs, the line priced live, and in the
 * simplest cases (every group asks for exactly one) the line added on the very pointer tap that
 * completes it.
 */
export function ProductOptionsDialog({
  product,
  catalog,
  initial,
  lastVariantId = null,
  allowAutoAdd = true,
  onConfirm,
  onClose,
}: ProductOptionsDialogProps) {
  const editing = initial !== undefined;
  const [selection, setSelection] = useState<Selection>(() =>
    initial ? { variantId: initial.variantId, optionIds: [...initial.optionIds] } : initialSelection(product, catalog),
  );
  const [quantity, setQuantity] = useState(initial?.quantity ?? 1);
  const [note, setNote] = useState(initial?.note ?? '');
  const [noteOpen, setNoteOpen] = useState(initial?.note != null);
  const [error, setError] = useState<string | null>(null);
  // One confirm per sheet: a second tap before the sheet has closed adds nothing.
  const committed = useRef(false);
  const sizeHeadingId = useId();

  const variants = activeVariants(product);
  const groups = groupsOf(product, catalog);
  const instant = allowAutoAdd && !editing && !noteOpen && autoCommits(product, catalog);
  const isComplete = (next: Selection) => next.variantId !== '' && groups.every((group) => isGroupSatisfied(group, next.optionIds));
  const complete = isComplete(selection);
  const preview = complete ? resolveOptionsSelection(product, catalog, selection.variantId, selection.optionIds) : null;
  let lineTotal: number | null = null;
  if (preview?.ok) {
    try {
      lineTotal = multiplyMinor(preview.unitTotalMinor, quantity);
    } catch {
      lineTotal = null;
    }
  }
  // A selection priced past what an amount may be can be neither shown nor sent.
  const tooDear = preview !== null && (preview.ok ? lineTotal === null : preview.reason === 'amount');
  const noteError = noteOpen ? noteProblem(note) : null;
  const canSubmit = complete && !tooDear && noteError === null;

  let missing: string | null = null;
  if (selection.variantId === '') missing = 'اختار الحجم';
  else missing = groups.find((group) => !isGroupSatisfied(group, selection.optionIds))?.name ?? null;

  function commit(next: Selection) {
    if (committed.current || noteProblem(noteOpen ? note : '') !== null) return;
    const resolved = resolveOptionsSelection(product, catalog, next.variantId, next.optionIds);
    if (!resolved.ok) {
      setError(resolved.reason === 'amount' ? MONEY_MESSAGES.MONEY_OUT_OF_RANGE : OPTIONS_MISMATCH_MESSAGE);
      return;
    }
    committed.current = true;
    onConfirm({
      product,
      variantId: resolved.variant.id,
      variantName: resolved.variant.name,
      optionIds: next.optionIds,
      unitTotalMinor: resolved.unitTotalMinor,
      note: normalizeNote(noteOpen ? note : null),
      quantity,
    });
  }

  function choose(next: Selection, pointer: boolean) {
    setError(null);
    setSelection(next);
    if (instant && pointer && isComplete(next)) commit(next);
  }

  function onSubmit(event: FormEvent) {
    event.preventDefault();
    if (canSubmit) commit(selection);
  }

  const firstFocus = variants.length > 1 ? 'size' : 'group';
  return (
    <Dialog open onClose={onClose} title={product.name}>
      <form className="stack pos-dialog options-sheet" onSubmit={onSubmit} noValidate>
        {error !== null && <Notice tone="error">{error}</Notice>}
        {tooDear && error === null && <Notice tone="error">{MONEY_MESSAGES.MONEY_OUT_OF_RANGE}</Notice>}
        {variants.length > 1 && (
          <div className="option-group" role="radiogroup" aria-labelledby={sizeHeadingId}>
            <div className="option-group__head">
              <h3 id={sizeHeadingId}>الحجم</h3>
              <span className={selection.variantId === '' ? 'option-group__rule is-unmet' : 'option-group__rule'}>
                اختار واحد
              </span>
            </div>
            <div className={variants.length > 4 ? 'size-choices is-many' : 'size-choices'}>
              {variants.map((variant, index) => {
                const on = variant.id === selection.variantId;
                return (
                  <button
                    key={variant.id}
                    type="button"
                    role="radio"
                    aria-checked={on}
                    className={on ? 'size-choice on' : 'size-choice'}
                    data-autofocus={index === 0 ? '' : undefined}
                    onClick={(event) => choose({ ...selection, variantId: variant.id }, byPointer(event))}
                  >
                    <span>{variant.name}</span>
                    <small>
                      <bdi>{moneyOrDash(variant.price_minor)}</bdi>
                    </small>
                    {variant.id === lastVariantId && !on && <span className="size-choice__last">آخر مرة</span>}
                  </button>
                );
              })}
            </div>
          </div>
        )}
        {groups.map((group, index) => (
          <ModifierGroup
            key={group.id}
            group={group}
            optionIds={selection.optionIds}
            autoFocusFirst={firstFocus === 'group' && index === 0}
            onToggle={(g, optionId, pointer) =>
              choose({ ...selection, optionIds: toggleOption(g, selection.optionIds, optionId) }, pointer)
            }
            onClear={(g, pointer) => choose({ ...selection, optionIds: clearGroup(g, selection.optionIds) }, pointer)}
          />
        ))}
        <div className="options-extra">
          <div className="qty-stepper" role="group" aria-label="الكمية">
            <button
              type="button"
              aria-label="قلل الكمية"
              disabled={quantity <= 1}
              onClick={() => setQuantity((q) => Math.max(1, q - 1))}
            >
              −
            </button>
            <output aria-live="polite">{quantity}</output>
            <button
              type="button"
              aria-label="زوّد الكمية"
              disabled={quantity >= MAX_LINE_QUANTITY}
              onClick={() => setQuantity((q) => Math.min(MAX_LINE_QUANTITY, q + 1))}
            >
              +
            </button>
          </div>
          {!noteOpen && (
            <button type="button" className="textbtn" onClick={() => setNoteOpen(true)}>
              <Icon name="plus" />
              ملاحظة
            </button>
          )}
        </div>
        {noteOpen && (
          <Field
            label="ملاحظة على الصنف"
            value={note}
            maxLength={NOTE_MAX_UNITS}
            autoComplete="off"
            placeholder="مثلاً: من غير تلج"
            autoFocus={!editing}
            error={noteError ?? undefined}
            onChange={(event) => setNote(event.target.value)}
          />
        )}
        <Button type="submit" variant="primary" block disabled={!canSubmit}>
          <span>{editing ? 'حدّث الصنف' : 'أضف للطلب'}</span>
          {lineTotal !== null && <bdi>{moneyOrDash(lineTotal)}</bdi>}
        </Button>
        {!complete && (
          <p className="options-status" role="status">
            {missing !== null ? `ناقص: ${missing}` : 'كمّل الاختيارات المطلوبة عشان تضيف الصنف.'}
          </p>
        )}
      </form>
    </Dialog>
  );
}
