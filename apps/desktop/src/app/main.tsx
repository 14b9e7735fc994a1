// The main window's entry: it exports nothing and runs once, after the style sheets it brings.
import '../styles/shared';
import '../styles/base.css';
import '../styles/components.css';
import '../styles/app.css';
import './desktop.css';
import { nativeIpc } from '../platform/native-ipc';
import { defaultServices } from './services-default';
import { startShell } from './start';

startShell({ doc: document, userAgent: navigator.userAgent, ipc: nativeIpc, services: defaultServices });
