#!/usr/bin/env bash
# Checks that the layers point one way: every #include "folder/..." in a
# source folder names a folder of the same layer or a lower one.
#
#   app, examples → kitewire.h → runtime → video → graphics, sound, capture,
#   communication → utils → platform
#
# (video stands on graphics for its textures and on capture for cameras.)
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=([platform]=0 [utils]=1 [graphics]=2 [sound]=2 [capture]=2 [communication]=2
                 [video]=3 [runtime]=4)
status=0
for folder in "${!rank[@]}"; do
  [ -d "$folder" ] || continue
  while IFS=: read -r file line include; do
    target=$(sed -E 's/.*#include "([^"/]+)[/"].*/\1/' <<<"$include")
    if [ "$target" = "kitewire.h" ] || { [ -n "${rank[$target]+x}" ] && [ "${rank[$target]}" -gt "${rank[$folder]}" ]; }; then
      echo "$file:$line: $folder includes the upper layer's $target"
      status=1
    fi
  done < <(grep -rn '^#include "' "$folder" --include='*.h' --include='*.cpp' || true)
done
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
