// Measures the window in which a confirmed cart comes back after a kill: for each delay, online
// and offline, a cart left until it is on disk is confirmed, the program SIGKILLed that many
// seconds later and started again; one line per kill says whether the cart was offered again
// and how many orders its confirm made. A tool, not a test: it asserts nothing. Run it against
// any build:
//   MORVAT_POS_BIN=build/bin/morvat-pos [CART_ONCE_DELAYS="1 30 50 65"] node --import tsx --test tests/e2e/cart-once-window.ts
import { describe, test } from 'node:test';
import { cartReady, clearCart, killAndStart, offeredAgain, queuedConfirms, setUpTill, tapConfirm, workspace } from './cart-once-rig.ts';
import { insideKeyring, usePosRig } from './pos-rig.ts';

const DELAYS = (process.env.CART_ONCE_DELAYS ?? '1 30 50 65').trim().split(/\s+/).map(Number);

if (insideKeyring('the window of a confirmed cart after a kill, inside a private keyring', import.meta.url))
  describe('the window of a confirmed cart after a kill', () => {
    const rig = usePosRig();

    test('online, then offline', async () => {
      const till = await setUpTill(rig);
      const queued = () => queuedConfirms(rig, till);
      for (const mode of ['online', 'offline'] as const) {
        if (mode === 'offline') {
          await rig.back.stop();
          await workspace(await rig.restart());
        }
        for (const delay of DELAYS) {
          await cartReady(rig, till);
          const orders = rig.dev.state.orders.size;
          const confirms = await queued();
          await tapConfirm(rig.shell.page);
          await killAndStart(rig, delay);
          const seen = await offeredAgain(rig, till);
          const made = mode === 'online' ? rig.dev.state.orders.size - orders : (await queued()) - confirms;
          console.log(`${mode} kill after ${delay} s: offered again ${seen.lines > 0 ? 'YES' : 'no'}, orders made ${made}`);
          // The next round starts from an empty cart.
          if (seen.lines > 0) await clearCart(rig.shell.page);
        }
      }
    });
  });
