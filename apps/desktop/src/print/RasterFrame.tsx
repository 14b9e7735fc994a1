import type { Ipc } from '../platform/ipc';

/**
 * The raster renderer of hosts without a print window. It is a chunk of its own so the other pages
 * never load it. The renderer belongs to printing and replaces this body.
 */
export function startRasterFrame(_ipc: Ipc): void {
  console.info('[print] the raster renderer is not part of this build yet');
}
