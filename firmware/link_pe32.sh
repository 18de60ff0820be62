#!/bin/sh
# Links COFF objects into a PE32 EFI boot service driver: no default libraries,
# unreferenced sections dropped, relocations kept, a timestamp-free (reproducible)
# header, and 32-byte section and file alignment so that sections lie in the file where
# they lie in memory (the module can execute in place). lld-link finds the entry point
# by its undecorated name.
# BASE is the image base (0 for the shipped module: a volume build rebases it).
# Usage: link_pe32.sh LLD_LINK ENTRY BASE OUTPUT OBJECT...
linker=$1 entry=$2 base=$3 output=$4
shift 4
messages=$(mktemp) && trap 'rm -f "$messages"' EXIT
"$linker" /nologo /machine:x86 /subsystem:efi_boot_service_driver /nodefaultlib \
  /entry:"$entry" /opt:ref /brepro /align:32 /filealign:32 /base:"$base" /dynamicbase \
  /merge:.rodata=.rdata /debug:none /out:"$output" "$@" 2>"$messages"
status=$?
# The small alignment is meant for firmware; the linker's note that Windows would not
# load such an image does not apply.
grep -v '/align specified without /driver' "$messages" >&2
exit $status
