#!/bin/sh
# Checks a PE32 PEI module from its headers as objdump decodes them: an IA-32 PE image
# (pei-i386, PE32 optional header) of subsystem 11 (EFI boot service driver) with an
# entry point, whose relocations are kept (a base relocation directory, not stripped),
# made only of .text and .reloc, none of them writable, each lying in the file at its
# own address (section and file alignment equal), as an image executed in place needs.
# Usage: check_pe32.sh IMAGE
image=$1
fail() { echo "$image: $*"; exit 1; }
headers=$(objdump -p "$image") || fail "objdump cannot read it"
field() { echo "$headers" | awk -v name="$1" '$1 == name { print $2; exit }'; }

echo "$headers" | grep -q 'file format pei-i386$' || fail "not an IA-32 PE image"
[ "$(field Magic)" = 010b ] || fail "optional header is not PE32 (magic $(field Magic), not 010b)"
[ $((0x$(field Subsystem))) -eq 11 ] || fail "subsystem $((0x$(field Subsystem))), not 11 (EFI boot service driver)"
[ $((0x$(field AddressOfEntryPoint))) -ne 0 ] || fail "no entry point"
! echo "$headers" | sed -n '/^Characteristics/,/^$/p' | grep -q 'relocations stripped' ||
  fail "relocations stripped"
relocations=$(echo "$headers" | awk '$1 == "Entry" && $2 == "5" { print $4 }')
[ -n "$relocations" ] && [ $((0x$relocations)) -gt 0 ] || fail "no base relocation directory"
[ "$(field SectionAlignment)" = "$(field FileAlignment)" ] ||
  fail "section alignment $(field SectionAlignment) differs from file alignment $(field FileAlignment)"

# objdump -h: a line "index name size vma lma offset alignment", then the flags.
sections=$(objdump -h "$image" | awk '
  $1 ~ /^[0-9]+$/ && NF == 7 { name = $2; vma = $4; offset = $6; next }
  name != "" { print name, vma, offset, $0; name = "" }')
[ -n "$sections" ] || fail "no sections"
base=$((0x$(field ImageBase)))
names=""
while read -r name vma offset flags; do
  case $name in .text | .reloc) ;; *) fail "unexpected section $name" ;; esac
  case $flags in *READONLY*) ;; *) fail "section $name is writable" ;; esac
  [ $((0x$vma - base)) -eq $((0x$offset)) ] ||
    fail "section $name at RVA $(printf 0x%X $((0x$vma - base))) lies at file offset 0x$offset"
  names="$names $name"
done <<SECTIONS
$sections
SECTIONS
echo "$(basename "$image"): PE32 IA-32, subsystem 11, relocations kept, sections$names, none writable, in place"
