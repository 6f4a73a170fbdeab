#!/usr/bin/env bash
# Every include in the tree points down the layers. Under src/ a room includes only the rooms listed below it;
# src/ never includes a front-end or an OS header. The two front-ends (frontends/headless, frontends/web) take
# from src/ and never from each other; server/, tools/ and bench/ take from src/ only. The fuzz targets and the
# tests (tests/, server/tests/) may take from anywhere.
set -euo pipefail
cd "$(dirname "$0")/../.."
declare -A allowed=(
  [cli]=""
  [text]=""
  [platform]=""
  [platform/memory]="platform text"
  [engine]="platform text"
  [data]="text platform"
  [online]="text platform/memory platform"
  [art]="engine platform text"
  [services]="data engine platform text"
  [board]="services data engine platform text"
  [actors]="board services data engine platform text"
  [ui]="online services data engine platform text"
  [game]="ui actors board services data engine platform text"
  [replay]="game ui actors board services data engine platform text"
  [app]="replay game ui actors board services data engine art online platform/memory platform text"
  [snapshot]="app replay game ui actors board services data engine art online platform/memory platform text"
)
src_rooms="${!allowed[*]}"
# What each part outside src/ may take besides its own files: every room of src/, and for a front-end its own
# folder (its headers are included as "headless/X.h" and "web/X.h").
declare -A outside=(
  [frontends/headless]="$src_rooms headless"
  [frontends/web]="$src_rooms web"
  [server]="$src_rooms"
  [tools]="$src_rooms"
  [bench]="$src_rooms"
)

status=0
room_of() { # the src/ room of a file: its folder under src/, with src/platform/memory a room of its own
  local rest=${1#src/}
  case $rest in platform/memory/*) echo platform/memory ;; *) echo "${rest%%/*}" ;; esac
}
# FILE:LINE:TARGET for each include of a folder ("x/..."), with "platform/memory" kept whole
includes() {
  grep -rnoE --include='*.h' --include='*.cpp' '#include "[a-z]+/(memory/)?' "$@" |
    sed -E 's|#include "||; s|/$||' || true
}

for dir in src/*/; do
  room=$(basename "$dir")
  if [ -z "${allowed[$room]+set}" ]; then
    echo "layers: src/$room has no place in the layer list of $0"; status=1; continue
  fi
done
while IFS=: read -r file line target; do
  room=$(room_of "$file")
  [ -z "${allowed[$room]+set}" ] && continue
  [ "$target" = "$room" ] && continue
  case " ${allowed[$room]} " in *" $target "*) ;; *)
    echo "layers: $file:$line includes $target/, which is not below $room"; status=1 ;;
  esac
done < <(includes src)
if grep -rnE '#include <(emscripten|SDL|httplib|sqlite3|windows\.h|unistd\.h|sys/|netinet/|arpa/|pthread\.h)' src; then
  echo "layers: src/ includes a front-end or OS header"; status=1
fi

for part in "${!outside[@]}"; do
  while IFS=: read -r file line target; do
    case " ${outside[$part]} " in *" $target "*) continue ;; esac
    [[ $file == server/tests/* ]] && continue
    echo "layers: $file:$line includes $target/, which $part may not take from"; status=1
  done < <(includes "$part")
done

[ $status -eq 0 ] && echo "layers: every include in the tree points down"
exit $status
