// Lints the planted page in fixture/ with the page's import rules and the real
// page with a planted upward import, and fails unless each planted fault is
// reported, by its own rule, and the clean files stay clean.
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const root = fileURLToPath(new URL('../../', import.meta.url));
const { ESLint } = createRequire(path.join(root, 'page/package.json'))('eslint');

const CYCLE = 'import-x/no-cycle';
const LAYERS = 'import-x/no-restricted-paths';

/** Each planted file and the rules it must break (none for the clean ones). */
const planted = {
  'host/bridge.ts': [],
  'util/paths.ts': [],
  'ui/toast.ts': [],
  'util/reaches_up.ts': [LAYERS],
  'document/editor.ts': [CYCLE],
  'document/find.ts': [CYCLE],
  'document/panel_user.ts': [LAYERS],
  'workspace/panel.ts': [],
  'workspace/wires.ts': [LAYERS],
  'start.ts': [],
  'main.ts': [],
  'boot.ts': [LAYERS],
};

const failures = [];
const rulesOf = (result) => [...new Set(result.messages.map((m) => m.ruleId ?? m.message))].sort();

const fixture = new ESLint({ cwd: root, overrideConfigFile: 'tests/lint_rules/eslint.config.js' });
const results = await fixture.lintFiles(['tests/lint_rules/fixture']);
for (const [file, expected] of Object.entries(planted)) {
  const result = results.find((r) => r.filePath === path.join(root, 'tests/lint_rules/fixture', file));
  const found = result ? rulesOf(result) : ['(not linted)'];
  if (found.join() !== [...expected].sort().join())
    failures.push(`${file}: expected [${expected}], got [${found}]`);
}
if (results.length !== Object.keys(planted).length) failures.push(`linted ${results.length} planted files`);

// The page's own configuration: an upward import planted into util/.
const page = new ESLint({ cwd: root });
const [upward] = await page.lintText(
  "import { zoomIn } from '../workspace/zoom';\nexport const planted = zoomIn;\n",
  {
    filePath: path.join(root, 'page/util/planted.ts'),
  },
);
if (rulesOf(upward).join() !== LAYERS)
  failures.push(`page/util/planted.ts: expected [${LAYERS}], got [${rulesOf(upward)}]`);

if (failures.length > 0) {
  console.error(`The page's import rules missed planted faults:\n  ${failures.join('\n  ')}`);
  process.exit(1);
}
console.log(`import rules: ${Object.keys(planted).length + 1} planted files judged as expected`);
