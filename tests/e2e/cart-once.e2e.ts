// A confirmed cart is never offered again after a crash. Page storage reaches the disk lazily (the
// first commit 5 s after a change, then at most one a minute from the start), so a SIGKILL soon
// after a confirm leaves the confirmed cart on disk; the device store's record of confirmed carts
// must keep the restart from offering it (and the cashier from confirming it twice). Online and
// offline, the cart is left until it is on disk, confirmed, and the program killed 0.2, 1, 5 and
// 30 s later. A kill before the first request leaves the cart recorded but its order absent: the
// back end says so at the restart and the cart comes back (never lost). A cart killed before its
// confirm still comes back with its notice; a failed confirm put back in the cart keeps its behaviour. Screenshots: build/e2e-screens/cart-once-*.png.
//
// It needs a keyring (the session cookie is kept between restarts): started without one it runs
// itself again inside scripts/with-keyring.sh.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  cartLines,
  cartReady,
  clearCart,
  killAndStart,
  offeredAgain,
  queuedConfirms,
  setUpTill,
  tapConfirm,
  workspace,
  type Till,
} from './cart-once-rig.ts';
import { waitFor } from './harness.ts';
import { insideKeyring, usePosRig } from './pos-rig.ts';
import { clickButton, waitForText } from './screen-ui.ts';

const DELAYS = [0.2, 1, 5, 30];
const NOT_OFFERED = { lines: 0, notice: false, stored: false };
const PUT_BACK = 'رجّعه للسلة';

if (insideKeyring('a confirmed cart after a kill, inside a private keyring', import.meta.url))
  describe('a confirmed cart after a kill', () => {
    const rig = usePosRig();
    let till: Till;

    const newOrders = (before: Set<string>) => [...rig.dev.state.orders.values()].filter((o) => !before.has(o.order.id));
    const orderIds = () => new Set(rig.dev.state.orders.keys());

    /**
     * Each kill's outcome: the cart offered again, and the orders its confirm made. Exactly one of
     * the two, always (never a second order, never a lost sale); from 1 s on the order exists and
     * the cart is not offered. At 0.2 s a kill may land before the order is durable (on a loaded
     * machine the tap's store writes take that long): then the cart must come back.
     */
    function checkKills(mode: string, outcomes: Array<{ delay: number; offered: boolean; orders: number }>) {
      const table = outcomes.map((o) => `${mode} kill after ${o.delay} s: offered ${o.offered}, orders ${o.orders}`).join('\n');
      console.log(table);
      for (const o of outcomes) {
        assert.equal(Number(o.offered) + o.orders, 1, `exactly one of the cart and its order:\n${table}`);
        if (o.delay >= 1) assert.equal(o.offered, false, `not offered after ${o.delay} s:\n${table}`);
      }
    }

    test('online: killed 0.2 to 30 s after the confirm, the cart is not offered and the back end has one order', async () => {
      till = await setUpTill(rig);
      const outcomes = [];
      for (const delay of DELAYS) {
        await cartReady(rig, till);
        const before = orderIds();
        await tapConfirm(rig.shell.page);
        await killAndStart(rig, delay);
        const seen = await offeredAgain(rig, till);
        const made = newOrders(before);
        outcomes.push({ delay, offered: seen.lines > 0, orders: made.length });
        if (seen.lines === 0) assert.deepEqual(seen, NOT_OFFERED, `online, killed after ${delay} s`);
        // At 0.2 s the kill may cut the chain after its draft; from 1 s on the order is whole.
        if (delay >= 1 && made.length > 0) assert.equal(made[0]!.order.status, 'confirmed');
        if (seen.lines > 0) await clearCart(rig.shell.page);
      }
      await rig.shell.screenshot('cart-once-online-after-kill');
      checkKills('online', outcomes);
    });

    test('a failed confirm put back in the cart: killed, no order; confirmed again it makes one order', async () => {
      for (const killed of [true, false]) {
        const page = rig.shell.page;
        await cartReady(rig, till);
        const before = orderIds();
        assert.equal(await rig.back.hook('/__test/next', { method: 'POST', path: '/v1/orders/commands', status: 503, times: 1 }), 204);
        await tapConfirm(page);
        await waitForText(page, PUT_BACK, 20000);
        await clickButton(page, PUT_BACK);
        await page.waitForFunction(() => !document.querySelector('.background-ops'), { timeout: 10000 });
        await page.keyboard.press('Escape');
        assert.equal(await cartLines(page), 1, 'the lines are back in the cart');
        if (killed) {
          await rig.shell.screenshot('cart-once-put-back');
          await killAndStart(rig, 1);
          // The put-back cart lives in memory only; what page storage still holds of it may come
          // back, since the back end answers that its order does not exist. Never an order.
          const seen = await offeredAgain(rig, till);
          assert.equal(newOrders(before).length, 0);
          if (seen.lines > 0) await clearCart(rig.shell.page);
        } else {
          await tapConfirm(page);
          await waitFor(() => newOrders(before).some((o) => o.order.status === 'confirmed'), 'the order again', 20000);
          assert.equal(newOrders(before).length, 1, 'the confirm again replays the same order');
          await page.keyboard.press('Escape');
        }
      }
    });

    test('offline: a cart killed before its confirm comes back; confirmed, killed 0.2 to 30 s after, it does not and the outbox holds one order', async () => {
      const confirms = () => queuedConfirms(rig, till);
      await rig.back.stop();
      await workspace(await rig.restart());
      await cartReady(rig, till);
      await killAndStart(rig, 0);
      assert.deepEqual(await offeredAgain(rig, till), { lines: 1, notice: true, stored: true }, 'a cart never confirmed');
      await rig.shell.screenshot('cart-once-restored');
      const outcomes = [];
      for (const delay of DELAYS) {
        await cartReady(rig, till);
        const before = await confirms();
        await tapConfirm(rig.shell.page);
        await killAndStart(rig, delay);
        const seen = await offeredAgain(rig, till);
        outcomes.push({ delay, offered: seen.lines > 0, orders: (await confirms()) - before });
        if (seen.lines === 0) assert.deepEqual(seen, NOT_OFFERED, `offline, killed after ${delay} s`);
        if (seen.lines > 0) await clearCart(rig.shell.page);
      }
      checkKills('offline', outcomes);
      await rig.shell.screenshot('cart-once-offline-after-kill');
    });
  });
