// Test support: a command bridge over the command-line host (the real dispatcher and command
// bodies, without windows) in script mode, one process per bridge: one line per call, answers
// in order. Rejections are what the native side sends, as the page's bridge hands them on.

import { spawn } from 'node:child_process';
import { resolve } from 'node:path';
import { createInterface } from 'node:readline';
import type { IpcCall } from './ipc';

export const CLI = process.env.MORVAT_CLI ?? resolve(import.meta.dirname, '../../../../build/bin/morvat-pos-cli');

export interface CliBridge {
  invoke: IpcCall;
  close(): void;
}

/** command and args run the host; by default the host itself on the app folder root. */
export function cliBridge(root: string, options: { command?: string[]; env?: NodeJS.ProcessEnv } = {}): CliBridge {
  const [program, ...args] = options.command ?? [CLI];
  const child = spawn(program!, [...args, '--root', root, 'script'], { env: options.env ?? process.env });
  const waiting: Array<{ resolve(value: unknown): void; reject(reason: unknown): void }> = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    const next = waiting.shift();
    if (!next) return;
    const space = line.indexOf(' ');
    const value: unknown = JSON.parse(line.slice(space + 1));
    if (line.slice(0, space) === 'ok') next.resolve(value);
    else next.reject(value);
  });
  child.on('exit', () => {
    for (const next of waiting.splice(0)) next.reject({ code: 'INTERNAL', message: 'the command-line host ended' });
  });
  const invoke = ((command: string, callArgs: unknown) =>
    new Promise((resolvePromise, reject) => {
      waiting.push({ resolve: resolvePromise, reject });
      child.stdin.write(`${command} ${JSON.stringify(callArgs)}\n`);
    })) as IpcCall;
  return {
    invoke,
    close: () => {
      child.stdin.end();
    },
  };
}
