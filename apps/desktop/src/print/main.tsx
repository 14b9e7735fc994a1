// The print window's entry. The shared sheet (fonts, tokens, the POS styles with the slip's print
// rules) comes first, then the print window's own. In raster mode the page hands over to the raster
// frame, a chunk of its own that the print window never loads.
import '@morvat/web/styles/shared';
import './print-window.css';
import { createRoot } from 'react-dom/client';
import { nativeIpc } from '../platform/native-ipc';
import { PrintWindow } from './PrintWindow';

const root = document.getElementById('root');
if (!root) throw new Error('Missing #root element');

if (new URLSearchParams(window.location.search).get('mode') === 'raster') {
  void import('./raster/RasterFrame').then(({ mountRasterFrame }) => mountRasterFrame(root));
} else {
  createRoot(root).render(<PrintWindow ipc={nativeIpc} />);
}
