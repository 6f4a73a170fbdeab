#!/usr/bin/env bash
# Runs one libFuzzer target for a number of seconds: bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   TARGET   a file name under fuzz/ without .cpp (document-config, play, sim-lines, ...); "list" names them all
#   SECONDS  how long to fuzz; 0 runs the corpus once and stops
# Builds the fuzz preset when needed. The corpus grows in build/fuzz-corpus/TARGET (seeded from
# fuzz/corpus/TARGET); crashes land in build/fuzz-artifacts/TARGET/ and the script exits non-zero; the logs of
# -jobs runs go to build/fuzz-logs/TARGET/.
# Options after SECONDS go to libFuzzer, for example -jobs=4 -workers=4 for four processes.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cli.sh

targets() { for f in fuzz/*.cpp; do basename "$f" .cpp; done; }
usage="Usage: bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
       bash scripts/fuzz.sh list
Fuzzes TARGET (a file name under fuzz/ without .cpp) for SECONDS (0: the corpus once), growing
build/fuzz-corpus/TARGET; a crash lands in build/fuzz-artifacts/TARGET/ and the exit status is non-zero.
Targets: $(targets | tr '\n' ' ')"
# libFuzzer's own options (-jobs=4) have one dash and pass through as they are
cli_parse "$@"
set -- "${cli_args[@]}"
if [ "${1:-}" = list ]; then
  targets
  exit 0
fi
for arg in "${@:1:2}"; do [[ "$arg" != -* ]] || cli_error "unknown option: $arg"; done
[ $# -ge 2 ] || cli_error "TARGET and SECONDS are needed"
[ -f "fuzz/$1.cpp" ] || cli_error "no such target: $1 (targets: $(targets | tr '\n' ' '))"
[[ "$2" =~ ^[0-9]+$ ]] || cli_error "SECONDS is a whole number: $2"
target=$1 seconds=$2
shift 2

if [ -z "${PONDLE_FUZZ_NO_BUILD:-}" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz --target "fuzz-$target" -j "${PONDLE_JOBS:-$(nproc)}" >/dev/null
fi

root=$(pwd)
corpus=$root/build/fuzz-corpus/$target artifacts=$root/build/fuzz-artifacts/$target
mkdir -p "$corpus" "$artifacts"
options=(-artifact_prefix="$artifacts/" -print_final_stats=1 -timeout=25 -rss_limit_mb=3072)
# A dictionary of the format's tokens: fuzz/dict/TARGET.dict, or the one of its family (document-* → document).
for dict in "$root/fuzz/dict/$target.dict" "$root/fuzz/dict/${target%%-*}.dict"; do
  if [ -f "$dict" ]; then
    options+=(-dict="$dict")
    break
  fi
done
if [ "$seconds" = 0 ]; then
  options+=(-runs=0)
else
  options+=(-max_total_time="$seconds")
fi
# Sanitizer reports stop the run with a stack; leaks are found by the ordinary asan test build instead.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
seeds=()
[ -d "fuzz/corpus/$target" ] && seeds=("$root/fuzz/corpus/$target")
# With -jobs libFuzzer writes fuzz-N.log into the working directory.
mkdir -p "build/fuzz-logs/$target"
cd "build/fuzz-logs/$target"
exec "$root/build/fuzz/fuzz-$target" "${options[@]}" "$@" "$corpus" "${seeds[@]}"
