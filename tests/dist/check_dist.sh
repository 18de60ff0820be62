#!/bin/sh
# make dist's folder, made from this build into a scratch place, holds what it promises:
# the shipped files as built, a PPI header another module compiles against alone, the
# example areas file with the ROM layout file isr writes from it, an isr that runs and
# names what it needs, and the docs.
# usage: check_dist.sh SOURCE HOST_BUILD CXX
set -eu
src=$1
host=$2
cxx=$3
dist=$host/dist-check
fail() { echo "check_dist.sh: $*" >&2; exit 1; }

sh "$src/tools/make_dist.sh" "$src" "$host" "$dist" >/dev/null

for f in isr_module.ffs isr_emu_shipped.rom; do
  [ -f "$dist/module/$f" ] || fail "module/$f is missing"
done
for ours in "$dist"/module/*; do
  f=$(basename "$ours")
  cmp -s "$ours" "$host/tools/emu_image/$f" || fail "module/$f is not the built $f"
done
for built in "$host"/tools/emu_image/*.ffs; do
  [ -f "$dist/module/$(basename "$built")" ] || fail "module/ lacks the shipped $(basename "$built")"
done
for f in README.md docs/integration.md docs/isr.md docs/glossary.md examples/areas.json examples/flash.json; do
  case $f in docs/*) theirs=$src/$f ;; README.md) theirs=$src/README.md ;; *) theirs=$src/$f ;; esac
  ours=$dist/$([ "$f" = README.md ] && echo docs/README.md || echo "$f")
  cmp -s "$ours" "$theirs" || fail "$ours is not $theirs"
done

"$host/tools/isr/isr" ffs rom-layout "$src/examples/areas.json" -o "$dist/expected.ffs" >/dev/null
cmp -s "$dist/examples/areas.ffs" "$dist/expected.ffs" || fail "examples/areas.ffs is not the ROM layout file of areas.json"

"$cxx" -m32 -std=c++17 -ffreestanding -fno-exceptions -fno-rtti -fsyntax-only -Wall -Werror \
  -nostdinc++ -I "$dist/include" -x c++ "$src/tests/dist/caller.cpp.in" || fail "the PPI header does not compile alone"

"$dist/bin/isr" image check "$dist/module/isr_emu_shipped.rom" --fv-network 0xFFF00000 | grep -q "verdict: no recovery" \
  || fail "bin/isr does not check the shipped image"
grep -q "libstdc++.so.6" "$dist/bin/NEEDS.txt" || fail "bin/NEEDS.txt does not name the C++ runtime"
echo "dist: $(find "$dist" -type f | wc -l) files, each as promised"
