#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the native debug build with warnings as errors,
# runs the unit and flow tests, then the same tests under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cli.sh
usage="Usage: bash scripts/test.sh
Runs every test (what CI runs): installs what is missing, builds the debug and the AddressSanitizer +
UndefinedBehaviorSanitizer builds with warnings as errors, runs their GoogleTest suites, then scripts/test.d/*.sh."
cli_parse "$@"
[ "${#cli_args[@]}" = 0 ] || cli_error "no arguments are taken: ${cli_args[*]}"
bash scripts/install-deps.sh --test

jobs=$(nproc)
run_preset() {
  local preset=$1
  echo "== $preset: configure and build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "== $preset: tests"
  ctest --preset "$preset" -j "$jobs"
}

run_preset debug
run_preset asan

# Further suites register themselves here: scripts/test.d/*.sh, run in name order.
if [ -d scripts/test.d ]; then
  for extra in scripts/test.d/*.sh; do
    [ -e "$extra" ] || continue
    echo "== $(basename "$extra")"
    bash "$extra"
  done
fi
echo "== all tests passed"
