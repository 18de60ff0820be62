#!/bin/sh
# Checks a linked flash ELF: every allocated section read-only (code, read-only data),
# no constructor table, no undefined symbol, every allocated byte inside the flash
# window [BASE, BASE + SIZE). Usage: check_image.sh ELF BASE SIZE
elf=$1 base=$(($2)) size=$(($3))
status=0
sections=$(readelf -SW "$elf" | awk '
  /^ *\[ *[0-9]+\]/ {
    sub(/^ *\[ *[0-9]+\] */, "")
    if ($1 == "NULL" || $2 == "NULL") next
    print $1, $3, $5, $7
  }')
echo "$sections" | while read -r name address length flags; do
  case $flags in *A*) ;; *) continue ;; esac
  case $name in .init_array* | .fini_array* | .ctors* | .dtors*)
    echo "$elf: constructor section $name"; exit 1 ;;
  esac
  if [ $((0x$length)) -ne 0 ]; then
    case $flags in *W*) echo "$elf: writable section $name (0x$length bytes)"; exit 1 ;; esac
    first=$((0x$address)) end=$((0x$address + 0x$length))
    if [ $first -lt $base ] || [ $end -gt $((base + size)) ]; then
      echo "$elf: section $name at 0x$address outside the flash window"; exit 1
    fi
  fi
done || status=1
undefined=$(nm -u "$elf")
if [ -n "$undefined" ]; then
  echo "$elf: undefined symbols:"; echo "$undefined" | sed 's/^/  /'; status=1
fi
[ $status -eq 0 ] && echo "$(basename "$elf"): read-only, no constructors, no undefined symbols"
exit $status
