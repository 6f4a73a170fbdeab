#!/usr/bin/env bash
# The building commands CONTRIBUTING.md shows run as written: the release preset builds whole (its tests and
# benchmarks too, with no warning taken for an error) and its benchmarks finish, and the web preset builds with
# no NODE_PATH of the caller's (the preset sets it). Every line of that page's building block must be one this
# stage knows, so a new or changed command is checked here before a reader runs it. It comes after 30-web.sh,
# whose web build it brings up to date instead of making a second one.
set -euo pipefail
cd "$(dirname "$0")/../.."
page=CONTRIBUTING.md

# The command lines of the page's "## Building" section (its indented code block).
mapfile -t documented < <(awk '/^## /{inside = ($0 == "## Building")} inside && /^    [^ ]/{sub(/^    /, ""); print}' "$page")
[ "${#documented[@]}" -gt 0 ] || { echo "build-commands: no command block under \"## Building\" in $page"; exit 1; }

debug="cmake --preset debug && cmake --build --preset debug -j8 && ctest --preset debug -j8"
release="cmake --preset release && cmake --build --preset release && ./build/release/pondle_bench"
web="cmake --preset web && cmake --build --preset web"
failures=0
for line in "${documented[@]}"; do
  case "$line" in
    "$debug")
      # scripts/test.sh builds and runs the debug suite before any stage: here the preset only has to build
      # and know its tests.
      check="cmake --preset debug && cmake --build --preset debug -j8 && ctest --preset debug -N >/dev/null" ;;
    "$release" | "$web") check=$line ;;
    *)
      echo "build-commands: $page shows a command this stage does not check: $line"
      failures=$((failures + 1))
      continue ;;
  esac
  echo "== $line"
  started=$(date +%s)
  # The benchmarks end by themselves in seconds; a bound turns a run that grows without end into a failure.
  if ! env -u NODE_PATH timeout 1800 bash -euo pipefail -c "$check" >build/build-commands.log 2>&1; then
    tail -n 40 build/build-commands.log
    echo "build-commands: failed: $line"
    failures=$((failures + 1))
    continue
  fi
  if [ "$line" = "$release" ]; then
    grep '^BM_' build/build-commands.log
    # Warnings do not stop the release build (another compiler's optimiser may warn falsely), but they show.
    warnings=$(grep -c 'warning:' build/build-commands.log || true)
    [ "$warnings" = 0 ] || { grep 'warning:' build/build-commands.log; echo "   ($warnings compiler warnings)"; }
  fi
  echo "   $(($(date +%s) - started)) s"
done
[ "$failures" = 0 ] || exit 1
echo "build-commands: the ${#documented[@]} building commands of $page run as written"
