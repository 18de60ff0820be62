#!/bin/sh
# Checks a PE32 PEI module: an IA-32 image (machine 0x14C, PE32 optional header) of
# subsystem 11 (EFI boot service driver) whose relocations are kept, made only of .text,
# .rdata and .reloc, none of them writable. With a second file, also checks that the
# two links are byte for byte the same (the link is reproducible).
# Usage: check_pe32.sh IMAGE [SECOND_LINK]
image=$1
fail() { echo "$image: $*"; exit 1; }
u16() { od -An -tu2 -j "$1" -N 2 "$image" | tr -d ' '; }
u32() { od -An -tu4 -j "$1" -N 4 "$image" | tr -d ' '; }
text() { dd if="$image" bs=1 skip="$1" count="$2" 2>/dev/null | tr -d '\0'; }

[ "$(text 0 2)" = "MZ" ] || fail "no MZ header"
pe=$(u32 60)
[ "$(text "$pe" 4)" = "PE" ] && [ "$(u32 "$pe")" -eq 17744 ] || fail "no PE signature"
machine=$(u16 $((pe + 4)))
[ "$machine" -eq 332 ] || fail "machine $(printf 0x%X "$machine"), not 0x14C (IA-32)"
sections=$(u16 $((pe + 6)))
optional_size=$(u16 $((pe + 20)))
characteristics=$(u16 $((pe + 22)))
[ $((characteristics & 1)) -eq 0 ] || fail "relocations stripped"
optional=$((pe + 24))
[ "$(u16 $optional)" -eq 267 ] || fail "optional header is not PE32 (magic 0x10B)"
subsystem=$(u16 $((optional + 68)))
[ "$subsystem" -eq 11 ] || fail "subsystem $subsystem, not 11 (EFI boot service driver)"
[ "$(u32 $((optional + 16)))" -ne 0 ] || fail "no entry point"
directories=$(u32 $((optional + 92)))
[ "$directories" -gt 5 ] && [ "$(u32 $((optional + 96 + 5 * 8 + 4)))" -gt 0 ] ||
  fail "no base relocation directory"

table=$((optional + optional_size))
index=0
names=""
while [ $index -lt "$sections" ]; do
  header=$((table + index * 40))
  name=$(text $header 8)
  flags=$(u32 $((header + 36)))
  case $name in .text | .rdata | .reloc) ;; *) fail "unexpected section $name" ;; esac
  [ $((flags & 0x80000000)) -eq 0 ] || fail "section $name is writable"
  names="$names $name"
  index=$((index + 1))
done
if [ -n "$2" ]; then
  cmp -s "$image" "$2" || fail "two links of the same objects differ (not reproducible)"
fi
echo "$(basename "$image"): PE32 IA-32, subsystem 11, relocations kept, sections$names, none writable${2:+, reproducible}"
