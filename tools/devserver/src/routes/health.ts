import { ok, type Route } from '../http.ts';

export const healthRoutes: Route[] = [
  { method: 'GET', pattern: '/health', public: true, handler: () => ok({ status: 'ok' }) },
];
