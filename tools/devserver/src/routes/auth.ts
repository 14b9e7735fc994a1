// Owner sign-in: a session cookie for a known e-mail and password.
import { fail, ok, type Route } from '../http.ts';
import type { DevState } from '../state.ts';
import { object, text } from '../validate.ts';

export const SESSION_COOKIE = 'tovrel_session';
export const SESSION_MAX_AGE_S = 12 * 60 * 60;

// The owner, or a staff member's own account (which acts with its role's permissions only).
function signInUser(state: DevState, email: string, password: string) {
  const { owner, accounts } = state.seed;
  if (email === owner.email && password === owner.password) {
    return { id: owner.id, email: owner.email, display_name: owner.display_name };
  }
  const account = accounts.find((candidate) => candidate.email === email && candidate.password === password);
  const member = account ? state.staff.get(account.staff_id) : undefined;
  if (!account || !member || member.status !== 'active') return null;
  return { id: member.user_id, email: account.email, display_name: member.display_name };
}

export function authRoutes(state: DevState): Route[] {
  return [
    {
      method: 'POST',
      pattern: '/v1/auth/login',
      public: true,
      handler: ({ body }) => {
        const o = object(body);
        const email = text(o, 'email', 3, 254).toLowerCase();
        const password = typeof o.password === 'string' ? o.password : '';
        const user = signInUser(state, email, password) ?? fail(401, 'INVALID_CREDENTIALS', 'invalid e-mail or password');
        const token = state.newSession(user.id);
        return ok({ user }, 200, {
          'set-cookie': `${SESSION_COOKIE}=${token}; Path=/; Max-Age=${SESSION_MAX_AGE_S}; HttpOnly; Secure; SameSite=Lax`,
        });
      },
    },
    {
      method: 'POST',
      pattern: '/v1/auth/logout',
      handler: () => ok(undefined, 204, { 'set-cookie': `${SESSION_COOKIE}=; Path=/; Max-Age=0; HttpOnly; Secure` }),
    },
  ];
}
