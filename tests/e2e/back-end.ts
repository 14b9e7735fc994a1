// What the suites that sell through the development back end share: the back end in this process
// (so that a suite can stop and start it with its state), and the private keyring the session
// cookie needs between restarts.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { join } from 'node:path';
import { test } from 'node:test';
import { createDevServer, type DevServer } from '../../tools/devserver/src/server.ts';
import { TlsTestServer } from '../../tools/devserver/src/tls-test-server.ts';
import { ROOT } from './harness.ts';

const certs = join(ROOT, '.devserver');

/**
 * True inside a private keyring. Outside one it registers a single test that runs `file` again
 * inside scripts/with-keyring.sh, and answers false: the suite then declares nothing else.
 */
export function insidePrivateKeyring(file: string, suite: string): boolean {
  if (process.env.MORVAT_IN_KEYRING) return true;
  test(`${suite}, inside a private keyring`, () => {
    const { NODE_TEST_CONTEXT: _, ...env } = process.env;
    const run = spawnSync(
      join(ROOT, 'scripts/with-keyring.sh'),
      ['env', 'MORVAT_IN_KEYRING=1', process.execPath, '--import', 'tsx', '--test', file],
      { cwd: ROOT, stdio: 'inherit', env },
    );
    assert.equal(run.status, 0);
  });
  return false;
}

export interface BackEnd {
  dev: DevServer;
  back: TlsTestServer;
  /** What the program needs to reach it: its origin and the machine's development CA. */
  env: Record<string, string>;
}

/** The development back end on a free loopback port, with this machine's certificates. */
export async function startBackEnd(): Promise<BackEnd> {
  execFileSync(join(ROOT, 'tools/devserver/scripts/make-certs.sh'), [certs], { stdio: 'ignore' });
  const dev = createDevServer();
  const back = new TlsTestServer(dev, certs);
  await back.listen(0);
  return { dev, back, env: { MORVAT_API_ORIGIN: back.origin, MORVAT_TEST_CA_FILE: join(certs, 'ca.pem') } };
}
