// The front end's import rules, checked by `npx depcruise apps packages` in the test command.
// Imports flow one way: the domain package at the bottom, then the offline package, the web POS
// (with the component kit and the shared style sheets), and the desktop shell's front end on top.
// Inside apps/desktop/src, platform/ (the command bridge and its contract) is the floor, copy/,
// screens/, print/ and printing/ sit on it, and only app/ (the composition) imports app/. Tests obey the
// same rules; testing/ holds the test doubles and may reach anywhere.
/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: 'domain-is-pure',
      comment: 'packages/domain is shared with the back end: it imports no app and not packages/offline.',
      severity: 'error',
      from: { path: '^packages/domain/' },
      to: { path: '^(apps/|packages/offline/)' },
    },
    {
      name: 'packages-import-no-app',
      comment: 'The shared packages never reach into an app.',
      severity: 'error',
      from: { path: '^packages/' },
      to: { path: '^apps/' },
    },
    {
      name: 'web-not-desktop',
      comment: 'The web POS runs in a plain browser too: it never imports the desktop shell.',
      severity: 'error',
      from: { path: '^apps/web/' },
      to: { path: '^apps/desktop/' },
    },
    {
      name: 'only-app-imports-app',
      comment: "apps/desktop/src/app/ is the composition: the shell's other folders never import it.",
      severity: 'error',
      from: { path: '^apps/desktop/src/', pathNot: '^apps/desktop/src/(app|testing)/' },
      to: { path: '^apps/desktop/src/app/' },
    },
    {
      name: 'platform-is-the-floor',
      comment:
        "apps/desktop/src/platform/ (bridge, command contract, adapters) imports nothing of the shell's other folders: texts, screens and printing build on it.",
      severity: 'error',
      from: { path: '^apps/desktop/src/platform/' },
      to: { path: '^apps/desktop/src/', pathNot: '^apps/desktop/src/(platform|testing)/' },
    },
    {
      name: 'resolvable',
      comment: 'Every import names a file or package that exists (the build resolves virtual: modules itself).',
      severity: 'error',
      from: {},
      to: { couldNotResolve: true, pathNot: '^virtual:' },
    },
    {
      name: 'no-cycles',
      comment: 'Two modules that import each other (directly or through others) belong together or need a third.',
      severity: 'error',
      from: { path: '^(apps|packages)/' },
      to: { circular: true },
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: { path: '(^|/)(node_modules|dist)/' },
    tsConfig: { fileName: 'tsconfig.json' },
    tsPreCompilationDeps: true,
    // The workspaces reach each other as packages (@morvat/web/...): resolve them through their
    // package exports to the files they name, so the rules see the real paths.
    enhancedResolveOptions: {
      exportsFields: ['exports'],
      conditionNames: ['import', 'types', 'default'],
      extensions: ['.ts', '.tsx', '.js', '.mjs', '.json'],
    },
    moduleSystems: ['es6'],
  },
};
