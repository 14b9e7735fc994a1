// What every end-to-end suite of the POS stands on: the real program on a temporary app folder,
// inside a private keyring (the session cookie is kept between restarts), against the development
// back end running in the test's own process, so that a test can stop it and start it again with
// its state.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import type { Page } from 'puppeteer-core';
import { createDevServer, type DevServer } from '../../tools/devserver/src/server.ts';
import { TlsTestServer } from '../../tools/devserver/src/tls-test-server.ts';
import { ROOT, startShell, tempRoot, type Shell } from './harness.ts';

/**
 * True inside the keyring. Outside it registers one test, named `title`, that runs the suite at
 * `fileUrl` again inside scripts/with-keyring.sh, and answers false.
 */
export function insideKeyring(title: string, fileUrl: string): boolean {
  if (process.env.MORVAT_IN_KEYRING) return true;
  test(title, () => {
    const { NODE_TEST_CONTEXT: _, ...env } = process.env;
    const run = spawnSync(
      join(ROOT, 'scripts/with-keyring.sh'),
      ['env', 'MORVAT_IN_KEYRING=1', process.execPath, '--import', 'tsx', '--test', fileURLToPath(fileUrl)],
      { cwd: ROOT, stdio: 'inherit', env },
    );
    assert.equal(run.status, 0);
  });
  return false;
}

export interface PosRig {
  dev: DevServer;
  back: TlsTestServer;
  /** The running program; replaced by every start. */
  shell: Shell;
  start(): Promise<Page>;
  /** Stops the program and starts it again on the same app folder. */
  restart(): Promise<Page>;
}

/** Registers the suite's before and after hooks: back end up, program started; all stopped after. */
export function usePosRig(): PosRig {
  const certs = join(ROOT, '.devserver');
  const root = tempRoot();
  const appDir = join(root, 'app');
  let env: Record<string, string> = {};
  const rig = {
    async start() {
      rig.shell = await startShell({ appDir, env });
      return rig.shell.page;
    },
    async restart() {
      await rig.shell.stop();
      return rig.start();
    },
  } as PosRig;

  before(async () => {
    execFileSync(join(ROOT, 'tools/devserver/scripts/make-certs.sh'), [certs], { stdio: 'ignore' });
    rig.dev = createDevServer();
    rig.back = new TlsTestServer(rig.dev, certs);
    await rig.back.listen(0);
    env = { MORVAT_API_ORIGIN: rig.back.origin, MORVAT_TEST_CA_FILE: join(certs, 'ca.pem') };
    await rig.start();
  });

  after(async () => {
    await rig.shell?.stop();
    if (rig.back?.listening) await rig.back.stop();
    rmSync(root, { recursive: true, force: true });
  });
  return rig;
}
