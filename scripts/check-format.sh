#!/usr/bin/env bash
# Fails, listing the places, when a tracked C++ file drifts from .clang-format.
# Fix with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.inc' '*.h.in')
clang-format --dry-run --Werror "${files[@]}"
