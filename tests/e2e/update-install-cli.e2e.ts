// update_check and update_install through the command-line host (the real dispatcher and update
// component, without windows) against a local HTTPS update server, installed in a versioned
// layout: every refused package leaves R/current and R/versions/ as they were, the store open and
// the step-3 backup kept; a good one is installed and the host ends with "restart requested".
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, lstatSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { dirname, join, relative } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { PROGRAM, tempRoot, writeActivation } from './harness.ts';
import { CERT_DIR, MinisignKeys, UpdateServer, editTrustedComment, ensureCerts, makeZip, plainListener, type ZipEntry } from './update-channel.ts';

const CLI = join(dirname(PROGRAM), 'morvat-pos-cli');

/** Every path under `dir` with its type and, for files, its size: what a refusal must not change. */
function snapshot(dir: string): string[] {
  const out: string[] = [];
  const walk = (at: string) => {
    for (const name of readdirSync(at).sort()) {
      const path = join(at, name);
      const st = lstatSync(path);
      const rel = relative(dir, path);
      if (st.isSymbolicLink()) out.push(`${rel} -> ${readlinkSync(path)}`);
      else if (st.isDirectory()) {
        out.push(`${rel}/`);
        walk(path);
      } else out.push(`${rel} ${st.size} ${(st.mode & 0o777).toString(8)}`);
    }
  };
  walk(dir);
  return out;
}

/** Runs a program without blocking this process's event loop (the update server answers from it). */
function run(file: string, args: string[], env: Record<string, string>, input?: string) {
  return new Promise<{ status: number | null; stdout: string; stderr: string }>((done) => {
    const child = spawn(file, args, { env });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (c: Buffer) => (stdout += c.toString()));
    child.stderr.on('data', (c: Buffer) => (stderr += c.toString()));
    child.on('close', (status) => done({ status, stdout, stderr }));
    child.stdin.end(input ?? '');
  });
}

function program(version: string, extra: ZipEntry[] = []): Buffer {
  return makeZip([
    { name: 'bin/', mode: 0o40755 },
    { name: 'bin/morvat-pos', data: `#!/bin/sh\necho ${version}\n`, mode: 0o100755 },
    { name: 'bin/morvat-pos-cli', data: `cli ${version}`, mode: 0o100755 },
    ...extra,
  ]);
}

describe('update_install through the command-line host', () => {
  const root = tempRoot();
  const install = join(root, 'R');
  const appDir = join(root, 'app');
  const keys = new MinisignKeys();
  const server = new UpdateServer();
  let env: Record<string, string>;

  before(async () => {
    ensureCerts();
    await server.listen();
    mkdirSync(join(install, 'versions', '0.3.2', 'bin'), { recursive: true });
    copyFileSync(CLI, join(install, 'versions', '0.3.2', 'bin', 'morvat-pos-cli'));
    writeFileSync(join(install, 'versions', '0.3.2', 'bin', 'morvat-pos'), '#!/bin/sh\n', { mode: 0o755 });
    symlinkSync('versions/0.3.2', join(install, 'current'));
    writeActivation(appDir);
    env = {
      ...(process.env as Record<string, string>),
      MORVAT_UPDATE_ENDPOINT: `${server.origin}/latest.json`,
      MORVAT_UPDATE_KEY: keys.publicKeyBase64,
    };
    env.MORVAT_TEST_CA_FILE = join(CERT_DIR, 'ca.pem');
  });
  after(async () => {
    await server.stop();
    rmSync(root, { recursive: true, force: true });
    rmSync(keys.dir, { recursive: true, force: true });
  });

  const cli = (args: string[], input?: string) =>
    run(join(install, 'current', 'bin', 'morvat-pos-cli'), ['--root', appDir, ...args], env, input);
  const backups = () => (existsSync(join(appDir, 'data', 'backups')) ? readdirSync(join(appDir, 'data', 'backups')).length : 0);

  test('a build without a channel answers configured false', () => {
    const r = spawnSync(CLI, ['--root', join(root, 'fresh'), 'invoke', 'update_check'], { encoding: 'utf8' });
    assert.equal(r.stdout, '{"configured":false,"available":null}\n');
    assert.equal(r.status, 0);
  });

  test('the check reports the newer release with its notes', async () => {
    server.offer('0.3.3', program('0.3.3'), 'sig', { notes: 'Faster receipts' });
    const r = await cli(['invoke', 'update_check', '{"x":1}']);
    assert.equal(r.stdout, '{"configured":true,"available":{"version":"0.3.3","notes":"Faster receipts"}}\n');
  });

  test('every refused package leaves the install as it was, the store open and the backup kept', async () => {
    const good = program('0.3.3');
    const other = new MinisignKeys();
    const http = await plainListener();
    const changed = Buffer.from(good);
    changed.writeUInt8(changed.readUInt8(changed.length >> 1) ^ 1, changed.length >> 1);
    const cases: { what: string; offer: () => void; message: RegExp }[] = [
      { what: 'one byte changed', offer: () => server.offer('0.3.3', changed, keys.sign(good)), message: /signature is invalid/ },
      { what: 'another key', offer: () => server.offer('0.3.3', good, other.sign(good)), message: /signed with another key/ },
      {
        what: 'trusted comment edited',
        offer: () => server.offer('0.3.3', good, editTrustedComment(keys.sign(good), 'version 9.9.9')),
        message: /trusted comment's signature is invalid/,
      },
      {
        what: 'plain http URL',
        offer: () => server.offer('0.3.3', good, keys.sign(good), { url: `http://127.0.0.1:${http.port}/p.zip` }),
        message: /the download URL is not https/,
      },
      {
        what: 'redirect to plain http',
        offer: () => {
          server.offer('0.3.3', good, keys.sign(good));
          server.route('/packages/morvat-pos-0.3.3.zip', { redirect: `http://127.0.0.1:${http.port}/p.zip` });
        },
        message: /the download failed/,
      },
      ...(
        [
          ['entry ../x', [{ name: '../x', data: 'escaped' }]],
          ['absolute entry', [{ name: join(root, 'escaped'), data: 'escaped' }]],
          ['symlink entry', [{ name: 'bin/link', data: '/etc/passwd', mode: 0o120777 }]],
        ] as [string, ZipEntry[]][]
      ).map(([what, extra]) => {
        const pkg = program('0.3.3', extra);
        return { what, offer: () => server.offer('0.3.3', pkg, keys.sign(pkg)), message: /unsafe entry name|symbolic link/ };
      }),
      {
        what: 'no bin/morvat-pos',
        offer: () => {
          const pkg = makeZip([{ name: 'bin/morvat-pos-cli', data: 'cli', mode: 0o100755 }]);
          server.offer('0.3.3', pkg, keys.sign(pkg));
        },
        message: /has no bin\/morvat-pos/,
      },
      {
        what: 'truncated download',
        offer: () => {
          server.offer('0.3.3', good, keys.sign(good));
          server.route('/packages/morvat-pos-0.3.3.zip', { body: good, truncate: true });
        },
        message: /the download failed/,
      },
      {
        what: '404',
        offer: () => {
          server.offer('0.3.3', good, keys.sign(good));
          server.route('/packages/morvat-pos-0.3.3.zip', { status: 404, body: 'gone' });
        },
        message: /Download request failed with status: 404/,
      },
    ];
    const before = snapshot(install);
    try {
      for (const [i, c] of cases.entries()) {
        c.offer();
        const r = await cli(['script'], 'update_install {}\nstore_outbox_list {}\n');
        const [install_line = '', store_line = ''] = r.stdout.trim().split('\n');
        const answer = JSON.parse(install_line.replace(/^err /, ''));
        assert.equal(answer.code, 'NETWORK', `${c.what}: ${install_line}`);
        assert.match(answer.message, /^update server: /, c.what);
        assert.match(answer.message, c.message, c.what);
        assert.match(store_line, /^ok \[/, `${c.what}: the store stays open`);
        assert.deepEqual(snapshot(install), before, c.what);
        assert.equal(backups(), Math.min(i + 1, 5), `${c.what}: the backup stays`);
        assert.equal(existsSync(join(root, 'escaped')) || existsSync(join(install, 'versions', 'x')), false, c.what);
      }
      assert.equal(http.connections(), 0, 'the plain-http listener saw a connection');
    } finally {
      await http.stop();
      rmSync(other.dir, { recursive: true, force: true });
    }
  });

  test('a full disk while unpacking leaves the old version current (as root: a 2 MB tmpfs)', async (t) => {
    if (process.getuid?.() !== 0) return t.skip('mounting a tmpfs needs root');
    // R2/versions on a 2 MB tmpfs, with the running version bound into it from outside.
    const r2 = join(root, 'R2');
    const outside = join(root, 'outside-0.3.2');
    mkdirSync(join(outside, 'bin'), { recursive: true });
    copyFileSync(CLI, join(outside, 'bin', 'morvat-pos-cli'));
    mkdirSync(join(r2, 'versions'), { recursive: true });
    const mount = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=2m', 'tmpfs', join(r2, 'versions')]);
    if (mount.status !== 0) return t.skip(`tmpfs cannot be mounted here: ${mount.stderr}`);
    try {
      mkdirSync(join(r2, 'versions', '0.3.2'));
      assert.equal(spawnSync('mount', ['--bind', outside, join(r2, 'versions', '0.3.2')]).status, 0);
      symlinkSync('versions/0.3.2', join(r2, 'current'));
      const big = program('0.3.3', [{ name: 'share/big.bin', data: randomBytes(3 << 20) }]);
      server.offer('0.3.3', big, keys.sign(big));
      const before = snapshot(r2);
      const r = await run(join(r2, 'current', 'bin', 'morvat-pos-cli'), ['--root', appDir, 'invoke', 'update_install', '{}'], env);
      assert.equal(r.status, 2, r.stderr);
      assert.match(JSON.parse(r.stdout).message, /^update server: the package could not be unpacked: .*No space left on device/);
      assert.deepEqual(snapshot(r2), before);
    } finally {
      // Detached, not unmounted: the host has exited, yet the kernel may drop its last hold on the
      // program it ran from the bound folder a moment later (whoever releases the process's memory
      // last), and a plain umount in that moment is refused as busy. A detached mount is gone from
      // the tree at once and freed when that hold ends, so the folder can be removed.
      spawnSync('umount', ['--lazy', join(r2, 'versions', '0.3.2')]);
      spawnSync('umount', ['--lazy', join(r2, 'versions')]);
    }
  });

  test('a good package is installed beside the running version and the host ends asking for a restart', async () => {
    const good = program('0.3.3');
    server.offer('0.3.3', good, keys.sign(good));
    const backupsBefore = backups();
    const r = await cli(['invoke', 'update_install', '{}']);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stdout, '');
    assert.match(r.stderr, /restart requested/);
    assert.equal(readlinkSync(join(install, 'current')), 'versions/0.3.3');
    assert.equal(readFileSync(join(install, 'versions', '0.3.3', 'bin', 'morvat-pos'), 'utf8'), '#!/bin/sh\necho 0.3.3\n');
    assert.ok(existsSync(join(install, 'versions', '0.3.2', 'bin', 'morvat-pos-cli')));
    assert.ok(backups() >= Math.min(backupsBefore + 1, 5));
  });
});
