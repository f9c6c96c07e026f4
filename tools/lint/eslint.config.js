// ESLint's recommended rules for the console's pages (browser modules) and
// the JavaScript tests (Node modules: the browser tests, which drive
// chromium, and the pages' unit tests). Run from the repository's root by
// scripts/lint.sh.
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
        files: ["tests/browser/**/*.mjs", "tests/web/**/*.mjs"],
        languageOptions: { globals: globals.node },
    },
];
