#!/bin/sh
# Proves check_pe32.sh on copies of a good PE32 image with one header field broken:
# relocations stripped, another subsystem (an EFI application), unequal section and
# file alignments, a writable .text. Each must fail with its own reason.
# Usage: check_pe32_rejects.sh IMAGE
image=$1
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
check=$(dirname "$0")/check_pe32.sh
# Offsets from the PE signature (e_lfanew, at 0x3C): file header at +4, optional at +24.
pe=$(od -An -tu4 -j60 -N4 "$image" | tr -d ' ')
status=0
# reject NAME REASON OFFSET BYTES...: the image with the little-endian BYTES at OFFSET.
reject() {
  name=$1 reason=$2 offset=$3
  shift 3
  cp "$image" "$work/$name.efi"
  printf "$(printf '\\%03o' "$@")" | dd of="$work/$name.efi" bs=1 seek="$offset" conv=notrunc 2>/dev/null
  said=$(sh "$check" "$work/$name.efi") && { echo "check_pe32.sh passed the $name image"; status=1; return; }
  case $said in *"$reason"*) ;; *) echo "check_pe32.sh on the $name image: \"$said\", not \"$reason\""; status=1 ;; esac
}
characteristics=$((pe + 4 + 18)) subsystem=$((pe + 24 + 68)) section_alignment=$((pe + 24 + 32))
sections=$((pe + 24 + $(od -An -tu2 -j$((pe + 4 + 16)) -N2 "$image" | tr -d ' ')))
reject stripped "relocations stripped" $characteristics 0x0F 0x03
reject application "subsystem 10, not 11" $subsystem 10 0
reject aligned "differs from file alignment" $section_alignment 0 0x10 0 0
reject writable "section .text is writable" $((sections + 36)) 0x60 0 0 0xE0
[ $status -eq 0 ] && echo "check_pe32.sh rejects stripped relocations, another subsystem, unequal alignments, a writable section"
exit $status
