// The print window's entry. The receipt page itself (rendering a job and answering with its
// measured length) belongs to printing and mounts here; until it does, the page loads the shared
// styles and the command bridge, and the raster mode loads its own chunk.
import '@morvat/web/styles/shared';
import './print.css';
import { nativeIpc } from '../platform/native-ipc';

const mode = new URLSearchParams(window.location.search).get('mode');

if (mode === 'raster') {
  void import('./RasterFrame').then(({ startRasterFrame }) => startRasterFrame(nativeIpc));
} else {
  console.info('[print] the receipt page is not part of this build yet');
}
