/**
 * The first-run setup as a pure state machine. A step moves forward only on success; going back is
 * possible only before a device was registered (afterwards it would leave a registered device without
 * this install). An event not allowed in the current step returns the same state object.
 */
import type { DeviceDto } from '@morvat/domain/contracts/devices';
import type { CopyKey } from '../../copy/copy';
import type { AppState, DeviceKind, DeviceSettings } from '../../platform/ipc-contract';

export const SETUP_STEPS = ['checks', 'sign_in', 'branch', 'register', 'download', 'printer', 'ready'] as const;
export type SetupStep = (typeof SETUP_STEPS)[number];

export const STEP_LABEL: Record<SetupStep, CopyKey> = {
  checks: 'stepChecks',
  sign_in: 'stepSignIn',
  branch: 'stepBranch',
  register: 'stepRegister',
  download: 'stepDownload',
  printer: 'stepPrinter',
  ready: 'stepReady',
};

/** One branch of one café of the signed-in owner. */
export interface BranchChoice {
  cafeId: string;
  cafeName: string;
  branchId: string;
  /** The branch's public code, or its id when the code is empty. */
  branchCode: string;
  branchName: string;
}

export interface WizardState {
  step: SetupStep;
  branches: BranchChoice[];
  branch: BranchChoice | null;
  kind: DeviceKind;
  /** The branch already has an active primary device. */
  primaryExists: boolean;
  /** Registered during this setup; never registered twice. */
  device: DeviceDto | null;
  /** The answer of activation_set. */
  activated: AppState | null;
}

export const initialWizard: WizardState = {
  step: 'checks',
  branches: [],
  branch: null,
  kind: 'primary',
  primaryExists: false,
  device: null,
  activated: null,
};

export type WizardEvent =
  | { type: 'checks_passed' }
  | { type: 'signed_in'; branches: BranchChoice[] }
  | { type: 'branch_chosen'; branch: BranchChoice }
  | { type: 'primary_exists' }
  | { type: 'use_secondary' }
  | { type: 'registered'; device: DeviceDto }
  | { type: 'activated'; state: AppState }
  | { type: 'data_ready' }
  | { type: 'printer_done'; settings: DeviceSettings }
  | { type: 'back' };

export function wizardReducer(state: WizardState, event: WizardEvent): WizardState {
  switch (event.type) {
    case 'checks_passed':
      return state.step === 'checks' ? { ...state, step: 'sign_in' } : state;
    case 'signed_in': {
      if (state.step !== 'sign_in') return state;
      const [only] = event.branches;
      return event.branches.length === 1 && only
        ? { ...state, step: 'register', branches: event.branches, branch: only }
        : { ...state, step: 'branch', branches: event.branches };
    }
    case 'branch_chosen':
      return state.step === 'branch'
        ? { ...state, step: 'register', branch: event.branch, kind: 'primary', primaryExists: false }
        : state;
    case 'primary_exists':
      return state.step === 'register' && !state.primaryExists ? { ...state, primaryExists: true } : state;
    case 'use_secondary':
      return state.step === 'register' && state.primaryExists && state.kind !== 'secondary'
        ? { ...state, kind: 'secondary' }
        : state;
    case 'registered':
      return state.step === 'register' ? { ...state, device: event.device } : state;
    case 'activated':
      return state.step === 'register' && state.device ? { ...state, step: 'download', activated: event.state } : state;
    case 'data_ready':
      return state.step === 'download' ? { ...state, step: 'printer' } : state;
    case 'printer_done':
      return state.step === 'printer' && state.activated
        ? { ...state, step: 'ready', activated: { ...state.activated, settings: event.settings } }
        : state;
    case 'back':
      if (state.step === 'branch') return { ...state, step: 'sign_in' };
      if (state.step === 'register' && !state.device) {
        return { ...state, step: state.branches.length > 1 ? 'branch' : 'sign_in' };
      }
      return state;
  }
}
