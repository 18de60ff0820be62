#!/bin/sh
# Fails when a set of object files, taken together, needs a symbol that none of them
# defines, other than the four memory functions that the target build provides itself
# (firmware/mem.cpp). Catches what a freestanding link lacks: 64-bit division helpers,
# C++ runtime hooks, stack-protector calls, library functions.
provided="memcpy memset memmove memcmp"
list=$(mktemp) && trap 'rm -f "$list"' EXIT
nm -A "$@" > "$list" || exit 1
undefined=$(awk '$2 == "U" { print $3 }' "$list" | sort -u)
defined=$(awk 'NF == 3 && $2 != "U" { print $3 }' "$list" | sort -u)
missing=""
for symbol in $undefined; do
  echo "$defined" | grep -qxF "$symbol" && continue
  case " $provided " in *" $symbol "*) continue ;; esac
  missing="$missing $symbol"
done
if [ -n "$missing" ]; then
  echo "undefined symbols in $# objects:"
  for symbol in $missing; do
    echo "  $symbol (needed by $(awk -v s="$symbol" '$2 == "U" && $3 == s { sub(/:.*/, "", $1); n = split($1, p, "/"); print p[n] }' "$list" | sort -u | tr '\n' ' '))"
  done
  exit 1
fi
echo "objects: no undefined symbols beyond the provided memory functions ($# objects)"
