// The page the program embeds when the front end has not been built: it shows that the window,
// the app origin and the command bridge work by asking the shell for app_state.
import { rawInvoke } from '../../../../../apps/desktop/src/platform/bridge';

const status = document.getElementById('status');
const state = document.getElementById('state');

rawInvoke('app_state', {}).then(
  (value) => {
    if (status) status.textContent = 'app_state';
    if (state) state.textContent = JSON.stringify(value, null, 2);
  },
  (failure: unknown) => {
    if (status) status.textContent = 'app_state failed';
    if (state) state.textContent = JSON.stringify(failure);
  },
);
