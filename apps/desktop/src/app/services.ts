import type { ComponentType } from 'react';
import type { ActivationRecord, AppState, AvailableUpdate, PrintJob, UpdateStatus } from '../platform/ipc-contract';
import type { Ipc } from '../platform/ipc';
import type { PrintJobEvents } from '../platform/print-job-events';
import type { OfflineStore } from '@morvat/offline/offline-store';
import type { ApiCall, SetupDeps } from './setup/setup-deps';

/**
 * What the shell's screens mount or call from other parts of the front end: the web POS and its
 * platform port, setup and sign-in, printing, updates and diagnostics. The shell only knows these
 * shapes; the entry module hands in the implementations (services-default.tsx) and tests hand in
 * doubles.
 */

/** The part of the desktop platform port the shell drives (the rest belongs to the web POS). */
export interface DesktopPlatform {
  /** Whether the device clock is trusted; false until the shell has read the application state. */
  clockTrusted(): boolean;
  setClockTrusted(trusted: boolean): void;
  setActivation(activation: { deviceId: string; coordinator: PrintCoordinator } | null): void;
  setReceiptPrinter(printer: string | null): void;
  setMenuOpener(open: (() => void) | null): void;
  isBusy(): boolean;
  /** The offline store of this platform; one long-lived object. */
  openOfflineStore(): Promise<OfflineStore>;
}

export interface DesktopPlatformDeps {
  ipc: Ipc;
  events: PrintJobEvents;
  /** The POS's menu button label, in the POS's language (Arabic). */
  menuLabel: string;
}

export interface PrintCoordinator {
  start(): Promise<void>;
  stop(): void;
  /** Queues the sale's automatic print job when the device prints automatically; never throws. */
  saleSettled(sale: { settlementId: string; orders: unknown[] }): void;
}

export interface PrintCoordinatorOptions {
  ipc: Ipc;
  events: PrintJobEvents;
  /** The web POS's back-end call. */
  api: ApiCall;
  branchId: string;
  deviceId: string;
  /** This device's print preferences, read afresh at every settled sale. */
  loadPrefs: (deviceId: string) => { autoPrint: boolean; copies: number };
  /** The branch's cached bootstrap (name and receipt footer for the slip), or null. */
  loadBootstrap: (branchId: string) => Promise<unknown>;
  onAmbiguousJobs: (count: number) => void;
}

export interface UpdateWatch {
  start(): () => void;
  check(): Promise<UpdateStatus>;
  subscribe(listener: () => void): () => void;
  snapshot(): AvailableUpdate | null;
}

/** What the setup screens call; built once for the life of the runtime. */
export type { SetupDeps } from './setup/setup-deps';

export interface BranchRef {
  branchId: string;
  ref: string;
}

export interface SetupWizardProps {
  deps: SetupDeps;
  state: AppState;
  onStateChange: (state: AppState) => void;
  onFinished: (state: AppState) => void;
}

export interface PosWorkspaceProps {
  branch: BranchRef;
  onReady?: () => void;
}

export interface ShellServices {
  /** The desktop platform port; the implementation adds the web POS's own print-log call. */
  createPlatform(deps: DesktopPlatformDeps): DesktopPlatform;
  /** Installs the platform into the web POS; called once, before the first render. */
  installPlatform(platform: DesktopPlatform): void;
  /** Re-reads app_state every minute and hands clock_trusted on; returns the stop operation. */
  startClockWatch(ipc: Ipc, receiver: (trusted: boolean) => void): () => void;
  createSetupDeps(ipc: Ipc, platform: DesktopPlatform): SetupDeps;
  projectActivation(activation: ActivationRecord): void;
  clearActivationProjection(): void;
  clearDeviceKeyPair(): Promise<void>;
  createPrintCoordinator(options: PrintCoordinatorOptions): PrintCoordinator;
  createUpdateWatch(ipc: Ipc, configured: boolean): UpdateWatch;
  /** Renders receipts in a hidden frame of the main window (Android only); resolves to its stop. */
  startRasterHost(ipc: Ipc): Promise<() => void>;
  enqueueTestPrint(ipc: Ipc, deviceId: string | null, jobId: string): Promise<PrintJob>;
  SetupWizard: ComponentType<SetupWizardProps>;
  SignInRoute: ComponentType<{ deps: SetupDeps }>;
  PosWorkspace: ComponentType<PosWorkspaceProps>;
  UpdateBanner: ComponentType;
  UpdatesPanel: ComponentType;
  DiagnosticsPanel: ComponentType;
}
