#!/usr/bin/env bash
# Every fuzz target briefly (PONDLE_FUZZ_SECONDS each, 20 by default) from its seed corpus, under
# AddressSanitizer and UndefinedBehaviorSanitizer: a crash, a sanitizer report or a hang fails the run.
# Long runs are scripts/fuzz.sh's.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=${PONDLE_JOBS:-$(nproc)}
seconds=${PONDLE_FUZZ_SECONDS:-20}
targets=$(for f in fuzz/*.cpp; do basename "$f" .cpp; done)
echo "== fuzz: configure and build"
cmake --preset fuzz >/dev/null
# shellcheck disable=SC2046
cmake --build --preset fuzz -j "$jobs" $(for t in $targets; do echo --target "fuzz-$t"; done)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for t in $targets; do
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  dict=()
  for d in "fuzz/dict/$t.dict" "fuzz/dict/${t%%-*}.dict"; do
    if [ -f "$d" ]; then dict=(-dict="$d"); break; fi
  done
  seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  # The outer time-out bounds a run whose inputs stop returning (libFuzzer's own -timeout reports one input).
  if timeout $((seconds * 3 + 60)) "build/fuzz/fuzz-$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 \
    -artifact_prefix="$work/$t/artifacts/" "${dict[@]}" "$work/$t/corpus" "${seeds[@]}" >"$work/$t/log" 2>&1; then
    echo "fuzz: $t: $(grep -Eo '^#[0-9]+[[:space:]]+DONE[[:space:]]+cov: [0-9]+ ft: [0-9]+' "$work/$t/log" | tail -1)"
  else
    echo "fuzz: $t FAILED; the end of its log:"
    tail -60 "$work/$t/log"
    for crash in "$work/$t/artifacts"/*; do
      [ -e "$crash" ] || continue
      mkdir -p build/fuzz-artifacts/"$t"
      cp "$crash" build/fuzz-artifacts/"$t"/
      echo "fuzz: $t: input kept as build/fuzz-artifacts/$t/$(basename "$crash")"
    done
    failed=1
  fi
done
exit $failed
