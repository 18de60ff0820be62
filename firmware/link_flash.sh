#!/bin/sh
# Links objects into an ELF that executes in place from flash: no C library, no start
# files, sections placed by the given script at BASE, unreachable sections dropped, a
# link map beside the output. ENTRY is the symbol of a function with C linkage; the link
# fails when no object defines it. The script places every section in its FLASH memory
# region, so the linker itself fails on anything outside the flash window, and a section
# the script does not name (an orphan) fails the link too.
# Scripts may INCLUDE files from their own folder or from this one.
# Objects compiled with -flto are optimised across files at this link, one section per
# function as in the objects; the frames and call graph of the code so linked are
# written beside the output (OUTPUT.ltrans*.su, OUTPUT.ltrans*.ci) for the stack report.
# Usage: link_flash.sh COMPILER SCRIPT BASE OUTPUT ENTRY OBJECT... (linker options among them)
compiler=$1 script=$2 base=$3 output=$4 entry=$5
shift 5
rm -f "$output".ltrans*
exec $compiler -m32 -flto -ffunction-sections -fdata-sections -fstack-usage -fcallgraph-info=su \
  -dumpdir "$output." -nostdlib -static -no-pie \
  -Wl,-L,"$(dirname "$script")" -Wl,-L,"$(dirname "$0")" -Wl,-T,"$script" -Wl,--defsym=FLASH_BASE="$base" \
  -Wl,-e,"$entry" -Wl,--require-defined="$entry" -Wl,--orphan-handling=error \
  -Wl,--gc-sections -Wl,--build-id=none -Wl,--no-warn-rwx-segments \
  -Wl,-Map,"$output.map" -o "$output" "$@"
