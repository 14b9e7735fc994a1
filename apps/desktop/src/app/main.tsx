// The main window's entry: it exports nothing and runs once, after the style sheets it brings.
import '@morvat/web/styles/shared';
import '@morvat/web/styles/base.css';
import '@morvat/web/styles/components.css';
import '@morvat/web/styles/app.css';
import './desktop.css';
import { nativeIpc } from '../platform/native-ipc';
import { defaultServices } from './services-default';
import { startShell } from './start';

startShell({ doc: document, userAgent: navigator.userAgent, ipc: nativeIpc, services: defaultServices });
