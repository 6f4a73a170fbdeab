#!/usr/bin/env bash
# Every include under src/ points down the layers: a room includes only the rooms listed below it.
set -euo pipefail
cd "$(dirname "$0")/../.."
declare -A allowed=(
  [platform]=""
  [engine]="platform"
  [data]="platform"
  [art]="engine platform"
  [services]="data engine platform"
  [board]="services data engine platform"
  [actors]="board services data engine platform"
  [ui]="services data engine platform"
  [game]="ui actors board services data engine platform"
  [replay]="game ui actors board services data engine platform"
  [app]="replay game ui actors board services data engine art platform"
)
status=0
for dir in src/*/; do
  room=$(basename "$dir")
  if [ -z "${allowed[$room]+set}" ]; then
    echo "layers: src/$room has no place in the layer list of $0"; status=1; continue
  fi
  while IFS=: read -r file line target; do
    [ "$target" = "$room" ] && continue
    case " ${allowed[$room]} " in *" $target "*) ;; *)
      echo "layers: $file:$line includes $target/, which is not below $room"; status=1 ;;
    esac
  done < <(grep -rnoE '#include "[a-z]+/' "$dir" | sed -E 's|#include "([a-z]+)/|\1|')
  if grep -rnE '#include <(emscripten|SDL|windows\.h|unistd\.h|sys/)' "$dir"; then
    echo "layers: src/$room includes a front-end or OS header"; status=1
  fi
done
[ $status -eq 0 ] && echo "layers: every include under src/ points down"
exit $status
