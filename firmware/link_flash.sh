#!/bin/sh
# Links objects into an ELF that executes in place from flash: no C library, no start
# files, sections placed by the given script at BASE, unreachable sections dropped, a
# link map beside the output. ENTRY is a function name; its mangled or C spelling is
# looked up in the objects, so the link does not depend on how the name is decorated.
# Scripts may INCLUDE files from their own folder or from this one.
# Usage: link_flash.sh COMPILER SCRIPT BASE OUTPUT ENTRY OBJECT...
compiler=$1 script=$2 base=$3 output=$4 entry=$5
shift 5
symbol=$(nm --defined-only "$@" 2>/dev/null |
  awk -v e="$entry" '$2 == "T" && ($3 == e || $3 ~ ("^_Z" length(e) e "[A-Za-z]")) { print $3; exit }')
if [ -z "$symbol" ]; then
  echo "link_flash: no function $entry in the objects" >&2
  exit 1
fi
exec $compiler -m32 -nostdlib -static -no-pie \
  -Wl,-L,"$(dirname "$script")" -Wl,-L,"$(dirname "$0")" -Wl,-T,"$script" -Wl,--defsym=FLASH_BASE="$base" \
  -Wl,-e,"$symbol" -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments \
  -Wl,-Map,"$output.map" -o "$output" "$@"
