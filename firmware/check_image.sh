#!/bin/sh
# Checks a linked flash ELF: every allocated section read-only (code, read-only data),
# no constructor table, no undefined symbol. The flash window itself is the link
# script's FLASH memory region: the linker fails on any byte outside it.
# Usage: check_image.sh ELF
elf=$1
status=0
sections=$(readelf -SW "$elf" | awk '
  /^ *\[ *[0-9]+\]/ {
    sub(/^ *\[ *[0-9]+\] */, "")
    if ($1 == "NULL" || $2 == "NULL") next
    print $1, $5, $7
  }')
echo "$sections" | while read -r name length flags; do
  case $flags in *A*) ;; *) continue ;; esac
  case $name in .init_array* | .fini_array* | .ctors* | .dtors*)
    echo "$elf: constructor section $name"; exit 1 ;;
  esac
  if [ $((0x$length)) -ne 0 ]; then
    case $flags in *W*) echo "$elf: writable section $name (0x$length bytes)"; exit 1 ;; esac
  fi
done || status=1
undefined=$(nm -u "$elf")
if [ -n "$undefined" ]; then
  echo "$elf: undefined symbols:"; echo "$undefined" | sed 's/^/  /'; status=1
fi
[ $status -eq 0 ] && echo "$(basename "$elf"): read-only, no constructors, no undefined symbols"
exit $status
