// Driving the real program's screens as a person does: by the words on buttons and labels.
// Shared by the end-to-end suites; no test framework is imported here.
import type { Page } from 'puppeteer-core';

/** Clicks the enabled button (inside `scope`) whose trimmed text is exactly `text`. */
export async function clickButton(page: Page, text: string, scope = 'body', timeout = 20000): Promise<void> {
  await page.waitForFunction(
    (t: string, s: string) =>
      [...document.querySelectorAll(`${s} button`)].some((b) => b.textContent?.trim() === t && !(b as HTMLButtonElement).disabled),
    { timeout },
    text,
    scope,
  );
  await page.evaluate(
    (t: string, s: string) => {
      const button = [...document.querySelectorAll(`${s} button`)].find(
        (b) => b.textContent?.trim() === t && !(b as HTMLButtonElement).disabled,
      ) as HTMLButtonElement;
      button.click();
    },
    text,
    scope,
  );
}

/** Clicks the first enabled element matching `selector` whose text contains `text`. */
export async function clickContaining(page: Page, selector: string, text: string, timeout = 20000): Promise<void> {
  await page.waitForFunction(
    (sel: string, t: string) =>
      [...document.querySelectorAll(sel)].some((e) => e.textContent?.includes(t) && !(e as HTMLButtonElement).disabled),
    { timeout },
    selector,
    text,
  );
  await page.evaluate(
    (sel: string, t: string) => {
      const target = [...document.querySelectorAll(sel)].find(
        (e) => e.textContent?.includes(t) && !(e as HTMLButtonElement).disabled,
      ) as HTMLElement;
      target.click();
    },
    selector,
    text,
  );
}

/** Types into the input labelled `label`, as a person would. */
export async function typeInto(page: Page, label: string, value: string): Promise<void> {
  const id = await page.evaluate(
    (l: string) =>
      [...document.querySelectorAll('label')].find((e) => e.firstChild?.textContent?.trim() === l || e.textContent?.trim() === l)
        ?.htmlFor ?? null,
    label,
  );
  if (!id) throw new Error(`no field labelled ${label}`);
  await page.focus(`[id="${id}"]`);
  await page.keyboard.type(value);
}

/**
 * Waits until every open dialog stands in place, with what moves in it as it opens (the toast that
 * waits for the dialog's rise, then rises in itself). A picture or a hit test taken meanwhile sees
 * the dialog half transparent and shifted, and the toast not at its place. Endless animations (a
 * spinner) are not waited for; one cancelled meanwhile (its dialog closed) counts as done.
 */
export async function dialogsInPlace(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const moving = [...document.querySelectorAll('dialog[open]')]
      .flatMap((dialog) => dialog.getAnimations({ subtree: true }))
      .filter((animation) => animation.effect?.getComputedTiming().endTime !== Infinity);
    await Promise.allSettled(moving.map((animation) => animation.finished));
  });
}

/** Waits until the page shows `text` somewhere in its body. */
export async function waitForText(page: Page, text: string, timeout = 20000): Promise<void> {
  await page.waitForFunction((t: string) => document.body.innerText.includes(t), { timeout, polling: 100 }, text);
}

export function hasText(page: Page, text: string): Promise<boolean> {
  return page.evaluate((t: string) => document.body.innerText.includes(t), text);
}

/** The step the setup wizard marks as current, or null outside the wizard. */
export function currentStep(page: Page): Promise<string | null> {
  return page.evaluate(() => document.querySelector('[aria-current="step"]')?.textContent ?? null);
}

export async function waitForStep(page: Page, label: string, timeout = 20000): Promise<void> {
  await page.waitForFunction(
    (l: string) => document.querySelector('[aria-current="step"]')?.textContent === l,
    { timeout, polling: 'mutation' },
    label,
  );
}

/** The setup wizard's words, Arabic (the device's language starts as Arabic). */
export const SETUP_TEXT = {
  continue: 'كمّل',
  stepSignIn: 'تسجيل الدخول',
  stepRegister: 'الجهاز',
  stepPrinter: 'الطابعة',
  email: 'الإيميل',
  password: 'كلمة السر',
  signIn: 'دخول',
  deviceLabel: 'اسم الجهاز',
  register: 'سجّل الجهاز',
  skip: 'اتخطى',
  openPos: 'افتح الكاشير',
};

/** First-run setup as a new user does it: sign in, register the device, skip the printer, open the POS. */
export async function completeSetup(page: Page, owner: { email: string; password: string }, deviceLabel: string): Promise<void> {
  await clickButton(page, SETUP_TEXT.continue, 'body', 30000);
  await waitForStep(page, SETUP_TEXT.stepSignIn);
  await typeInto(page, SETUP_TEXT.email, owner.email);
  await typeInto(page, SETUP_TEXT.password, owner.password);
  await clickButton(page, SETUP_TEXT.signIn);
  await waitForStep(page, SETUP_TEXT.stepRegister);
  await typeInto(page, SETUP_TEXT.deviceLabel, deviceLabel);
  await clickButton(page, SETUP_TEXT.register);
  await waitForStep(page, SETUP_TEXT.stepPrinter, 30000);
  await clickButton(page, SETUP_TEXT.skip);
  await clickButton(page, SETUP_TEXT.openPos);
}
