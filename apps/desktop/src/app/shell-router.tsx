import type { ReactElement } from 'react';
import { createMemoryRouter, redirect } from 'react-router';

export interface ShellRouterOptions {
  layout: ReactElement;
  pos: ReactElement;
  signIn: ReactElement;
  openOwnerConsole: () => void;
}

/**
 * The activated shell's in-memory router: the page's own address never changes. Owner-console links
 * and unknown routes are answered while the route resolves, so the screen never leaves the POS.
 */
export function createShellRouter({ layout, pos, signIn, openOwnerConsole }: ShellRouterOptions) {
  return createMemoryRouter(
    [
      {
        path: '/',
        element: layout,
        children: [
          { index: true, loader: () => redirect('/pos') },
          { path: 'pos', element: pos },
          {
            path: 'branches/*',
            loader: () => {
              openOwnerConsole();
              return redirect('/pos');
            },
          },
          { path: 'login', element: signIn },
          { path: '*', loader: () => redirect('/pos') },
        ],
      },
    ],
    { initialEntries: ['/pos'] },
  );
}
