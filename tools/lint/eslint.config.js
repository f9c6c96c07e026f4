// ESLint's recommended rules for the console's pages (browser modules) and
// the JavaScript tests (Node modules: the browser tests, which drive
// chromium, and the pages' unit tests; the functions a browser test hands
// to the page run there, so they may name the page's globals too). Run from
// the repository's root by scripts/lint.sh.
import js from "@eslint/js";
import globals from "globals";

export default [
    {
        ignores: ["**/node_modules/"],
    },
    js.configs.recommended,
    {
        files: ["web/**/*.js"],
        languageOptions: { globals: globals.browser },
    },
    {
        files: ["tests/browser/**/*.mjs"],
        languageOptions: { globals: { ...globals.node, ...globals.browser } },
    },
    {
        files: ["tests/web/**/*.mjs"],
        languageOptions: { globals: globals.node },
    },
];
