import { describe, expect, it } from 'vitest';
import { activatedState } from '../../testing/fake-ipc';
import { branch, device } from './testing';
import { initialWizard, SETUP_STEPS, wizardReducer, type WizardEvent, type WizardState } from './wizard';

const one = branch(1);
const two = branch(2);
const registered = device({ kind: 'secondary' });
const activated = activatedState();
const saved = { ...activated.settings, printer: 'Counter', paper: '58' as const };

const at = (step: WizardState['step'], more: Partial<WizardState> = {}): WizardState => ({ ...initialWizard, step, ...more });

// [name, state before, event, expected changes (null: the same state object)]
const TABLE: [string, WizardState, WizardEvent, Partial<WizardState> | null][] = [
  ['checks pass', at('checks'), { type: 'checks_passed' }, { step: 'sign_in' }],
  ['one branch goes straight to register', at('sign_in'), { type: 'signed_in', branches: [one] }, { step: 'register', branches: [one], branch: one }],
  ['several branches offer a choice', at('sign_in'), { type: 'signed_in', branches: [one, two] }, { step: 'branch', branches: [one, two] }],
  ['no branch shows the empty branch step', at('sign_in'), { type: 'signed_in', branches: [] }, { step: 'branch', branches: [] }],
  ['a chosen branch resets kind and warning', at('branch', { branches: [one, two], kind: 'secondary', primaryExists: true }), { type: 'branch_chosen', branch: two }, { step: 'register', branch: two, kind: 'primary', primaryExists: false }],
  ['a primary is found', at('register', { branch: one }), { type: 'primary_exists' }, { primaryExists: true }],
  ['joining as extra device', at('register', { branch: one, primaryExists: true }), { type: 'use_secondary' }, { kind: 'secondary' }],
  ['extra device needs a known primary', at('register', { branch: one }), { type: 'use_secondary' }, null],
  ['registered', at('register', { branch: one }), { type: 'registered', device: registered }, { device: registered }],
  ['activation needs a device', at('register', { branch: one }), { type: 'activated', state: activated }, null],
  ['activated', at('register', { branch: one, device: registered }), { type: 'activated', state: activated }, { step: 'download', activated }],
  ['data ready', at('download', { activated }), { type: 'data_ready' }, { step: 'printer' }],
  ['printer done keeps the saved settings', at('printer', { activated }), { type: 'printer_done', settings: saved }, { step: 'ready', activated: { ...activated, settings: saved } }],
  ['back from branch', at('branch', { branches: [one, two] }), { type: 'back' }, { step: 'sign_in' }],
  ['back from register to the branch list', at('register', { branches: [one, two], branch: one }), { type: 'back' }, { step: 'branch' }],
  ['back from register with one branch', at('register', { branches: [one], branch: one }), { type: 'back' }, { step: 'sign_in' }],
  ['no way back once registered', at('register', { branches: [one, two], branch: one, device: registered }), { type: 'back' }, null],
  ['no back from checks', at('checks'), { type: 'back' }, null],
  ['no back from download', at('download', { device: registered, activated }), { type: 'back' }, null],
  ['sign-in answer outside its step', at('branch'), { type: 'signed_in', branches: [one] }, null],
  ['registration outside register', at('download'), { type: 'registered', device: registered }, null],
  ['printer done outside printer', at('download', { activated }), { type: 'printer_done', settings: saved }, null],
  ['data ready outside download', at('printer'), { type: 'data_ready' }, null],
  ['checks outside checks', at('sign_in'), { type: 'checks_passed' }, null],
];

describe('wizardReducer', () => {
  it.each(TABLE)('%s', (_name, before, event, changes) => {
    const after = wizardReducer(before, event);
    if (changes === null) expect(after).toBe(before);
    else expect(after).toEqual({ ...before, ...changes });
  });

  it('walks every step in order from the start (registering stays on its step)', () => {
    const events: WizardEvent[] = [
      { type: 'checks_passed' },
      { type: 'signed_in', branches: [one, two] },
      { type: 'branch_chosen', branch: two },
      { type: 'registered', device: registered },
      { type: 'activated', state: activated },
      { type: 'data_ready' },
      { type: 'printer_done', settings: saved },
    ];
    const steps = [initialWizard.step];
    let state = initialWizard;
    for (const event of events) {
      state = wizardReducer(state, event);
      if (steps.at(-1) !== state.step) steps.push(state.step);
    }
    expect(steps).toEqual([...SETUP_STEPS]);
  });
});
