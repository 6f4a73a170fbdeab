#!/usr/bin/env bash
# The command-line conventions, tool by tool: --help prints the usage on standard output and exits 0,
# --version prints "NAME VERSION" (VERSION being the file at the root) and exits 0, an unknown option is an
# error on standard error with a non-zero status and nothing on standard output, and --opt=value does what
# --opt value does.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$(nproc)" --target pondle-sim pondle-replay pondle-check pondle-icons \
  pondle-server pondle-server-load pondle-server-bench-ranks pondle-server-bench-limits >/dev/null
version=$(head -n 1 VERSION)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bin=build/debug
# NAME|COMMAND (the scripts only parse their options here: every case below stops before any work)
tools=(
  "pondle-sim|$bin/pondle-sim"
  "pondle-replay|$bin/pondle-replay"
  "pondle-check|$bin/pondle-check"
  "pondle-icons|$bin/pondle-icons"
  "pondle-server|$bin/server/pondle-server"
  "pondle-server admin|$bin/server/pondle-server admin"
  "pondle-server-load|$bin/server/pondle-server-load"
  "pondle-server-bench-ranks|$bin/server/pondle-server-bench-ranks"
  "pondle-server-bench-limits|$bin/server/pondle-server-bench-limits"
  "play.sh|bash scripts/play.sh"
  "test.sh|bash scripts/test.sh"
  "measure-web.sh|bash scripts/measure-web.sh"
  "web-size-profile.sh|bash scripts/web-size-profile.sh"
  "fuzz.sh|bash scripts/fuzz.sh"
  "bench-replay.sh|bash scripts/bench-replay.sh"
  "record-replays.sh|bash scripts/record-replays.sh"
  "install-deps.sh|bash scripts/install-deps.sh"
  "bench-ranks.sh|bash server/load/bench-ranks.sh"
  "check.sh|bash deploy/check.sh"
  "run-load.sh|bash server/load/run-load.sh"
  "run-limits.sh|bash server/load/run-limits.sh"
  "bench-limits.sh|bash server/load/bench-limits.sh"
  "flood.sh|bash server/load/flood.sh"
  "pondle-server verify|$bin/server/pondle-server verify"
  "record-replays.sh|bash server/load/record-replays.sh"
  "level-report|tools/level-report"
  "pondle_bot.py|python3 tools/bot/pondle_bot.py"
  "pondle-backup|bash deploy/pondle-backup"
)
failures=0
fail() { echo "command-line: $*"; failures=$((failures + 1)); }

# run COMMAND...: sets status, out and err
run() {
  status=0
  "$@" </dev/null >"$dir/out" 2>"$dir/err" || status=$?
  out=$(cat "$dir/out") err=$(cat "$dir/err")
}

for entry in "${tools[@]}"; do
  name=${entry%%|*}
  read -r -a command <<<"${entry#*|}"
  # An unknown option is named, before any complaint about what is missing.
  run "${command[@]}" --help
  [ "$status" = 0 ] && [ -n "$out" ] && [ -z "$err" ] ||
    fail "$name --help: expected usage on stdout and exit 0, got $status (stderr: $err)"
  [[ "$out" == *"Usage:"* || "$out" == *"usage:"* ]] || fail "$name --help: no usage line"
  run "${command[@]}" --version
  [ "$status" = 0 ] && [ "$out" = "$name $version" ] && [ -z "$err" ] ||
    fail "$name --version: expected \"$name $version\" and exit 0, got $status: $out$err"
  run "${command[@]}" --no-such-option
  [ "$status" != 0 ] && [ -z "$out" ] && [[ "$err" == *--no-such-option* ]] ||
    fail "$name --no-such-option: expected an error naming the option on stderr only and a non-zero exit," \
      "got $status: $out$err"
done

# --opt=value against --opt value: the same status and the same output
same() {
  local what=$1 a b
  shift
  IFS='|' read -r -a first <<<"$1"
  IFS='|' read -r -a second <<<"$2"
  run "${first[@]}"
  a="$status $out $err"
  run "${second[@]}"
  b="$status $out $err"
  [ "$a" = "$b" ] || fail "$what: '${first[*]}' gave $a but '${second[*]}' gave $b"
}
sim_state() { echo '{"cmd":"state"}' | "$@"; }
same "pondle-sim --scene=Menu" \
  "sim_state|$bin/pondle-sim|--scene=Menu|--seed=7|--content=content" \
  "sim_state|$bin/pondle-sim|--scene|Menu|--seed|7|--content|content"
same "pondle-sim --fps=0 is refused as --fps 0 is" "$bin/pondle-sim|--fps=0" "$bin/pondle-sim|--fps|0"
same "pondle-check --no-warnings" "$bin/pondle-check|--no-warnings|content" "$bin/pondle-check|content|--no-warnings"
same "pondle-server --port=" "$bin/server/pondle-server|--db=sqlite:$dir/x.sqlite|--port=70000" \
  "$bin/server/pondle-server|--db|sqlite:$dir/x.sqlite|--port|70000"
same "pondle-server-load --players=" "$bin/server/pondle-server-load|--players=0" \
  "$bin/server/pondle-server-load|--players|0"
same "bench-ranks.sh --players=" "bash|server/load/bench-ranks.sh|--players=x" \
  "bash|server/load/bench-ranks.sh|--players|x"
same "play.sh --port=" "bash|scripts/play.sh|--port=x" "bash|scripts/play.sh|--port|x"
same "run-load.sh --seconds=" "bash|server/load/run-load.sh|--seconds=x" "bash|server/load/run-load.sh|--seconds|x"
same "pondle-server admin --db=" "$bin/server/pondle-server|admin|--db=sqlite:$dir/none.sqlite|players" \
  "$bin/server/pondle-server|admin|--db|sqlite:$dir/none.sqlite|players"
same "pondle_bot.py --seed=" "python3|tools/bot/pondle_bot.py|--seed=x" "python3|tools/bot/pondle_bot.py|--seed|x"

# Asking for the usage runs nothing, wherever --help stands.
run bash server/load/record-replays.sh "$dir/recorded" 2 60 --help
[ "$status" = 0 ] && [ ! -e "$dir/recorded" ] || fail "record-replays.sh DIR ... --help recorded games ($status)"
# The operator's commands open an existing database: a mistyped SQLite path would make an empty one.
run "$bin/server/pondle-server" admin --db "sqlite:$dir/missing.sqlite" players
[ "$status" = 2 ] && [[ "$err" == *"$dir/missing.sqlite"* ]] && [ ! -e "$dir/missing.sqlite" ] ||
  fail "admin on a missing SQLite file: expected exit 2 naming it and no file made, got $status: $err"
run "$bin/pondle-icons" --sheet="$dir/sheet.png"
[ "$status" = 0 ] && [ -s "$dir/sheet.png" ] || fail "pondle-icons --sheet=FILE wrote nothing ($status: $err)"
run "$bin/pondle-icons"
[ "$status" = 2 ] && [ -n "$err" ] || fail "pondle-icons with nothing to do: expected exit 2, got $status"

[ "$failures" = 0 ] || exit 1
echo "command-line: ${#tools[@]} tools follow the conventions"
