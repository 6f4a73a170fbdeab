#!/usr/bin/env bash
# The tracked C++ sources are as clang-format (the root's .clang-format) writes them: a difference fails, naming
# the file and line. Fix with `clang-format -i FILE`.
set -euo pipefail
cd "$(dirname "$0")/../.."
command -v clang-format >/dev/null || bash scripts/install-deps.sh --test
git ls-files -z '*.cpp' '*.h' '*.hpp' '*.cc' | xargs -0 -r clang-format --dry-run --Werror
echo "format: every tracked C++ source is as clang-format writes it"
