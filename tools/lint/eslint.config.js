// ESLint's recommended rules for the console's pages (browser modules) and
// the browser tests (Node modules that drive chromium). Run from the
// repository's root: scripts/lint-js.sh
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
