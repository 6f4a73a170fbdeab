#!/usr/bin/env bash
# Where the web module's bytes go: builds the module as the web preset does, with its function names kept
# (--profiling-funcs, in build/web-profile; the site's module is not touched), then lists the largest functions
# and the code's share per source folder, per library and per kind of code (std::function wrappers, json,
# lambdas). Names are charged as scripts/lib/wasm_size_profile.py says.
#   bash scripts/web-size-profile.sh [TOP] [--brotli]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cli.sh
usage="Usage: bash scripts/web-size-profile.sh [TOP] [--brotli]
Builds the web module with function names (build/web-profile) and prints its TOP largest functions (default
40) and its code per source folder, library and kind of code, in raw bytes. With --brotli, also what each
folder's code adds to the brotli-compressed module (its functions blanked and the module compressed again:
code that repeats other code compresses to little, so raw bytes overstate what copies cost)."
cli_parse "$@"
set -- "${cli_args[@]}"
top=40
brotli=()
for arg in "$@"; do
  case "$arg" in
    --brotli) brotli=(--brotli) ;;
    -*) cli_error "unknown option: $arg" ;;
    *) [[ "$arg" =~ ^[0-9]+$ ]] || cli_error "TOP is a whole number: $arg"; top=$arg ;;
  esac
done
export NODE_PATH=/usr/share/nodejs
cmake --preset web -B build/web-profile -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs >/dev/null
cmake --build build/web-profile --target pondle_web -j "$(nproc)" >/dev/null
python3 scripts/lib/wasm_size_profile.py build/web-profile/module/pondle.wasm "$top" "${brotli[@]}"
