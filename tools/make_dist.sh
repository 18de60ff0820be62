#!/bin/sh
# Gathers what an integrator takes away into one folder (make dist):
#   DIST/module/    the shipped FFS files, the TE and PE32 images, the emulator images
#   DIST/include/   the header another module includes to call the IsRecovery PPI,
#                   with the PI type headers it needs
#   DIST/examples/  an areas file and a flash layout, with the ROM layout file made from it
#   DIST/bin/isr    the tool, and DIST/bin/NEEDS.txt: what it needs to run
#   DIST/docs/      README.md and docs/
# usage: make_dist.sh SOURCE HOST_BUILD DIST
set -eu
src=$1
host=$2
dist=$3
emu=$host/tools/emu_image
isr=$host/tools/isr/isr

for f in "$emu/isr_module.ffs" "$isr"; do
  [ -f "$f" ] || { echo "make_dist.sh: $f is missing (make host builds it)" >&2; exit 1; }
done
# Every FFS file the build ships, the module's TE and PE32 images, the emulator images.
shipped=""
for f in "$emu"/*.ffs "$emu/isr_module.te" "$emu/isr_module.efi" "$emu/isr_emu.rom" \
         "$emu/isr_emu_shipped.rom" "$emu/isr_emu_pe32.rom"; do
  [ -f "$f" ] && shipped="$shipped $f"
done

rm -rf "$dist"
mkdir -p "$dist/module" "$dist/include/recovery" "$dist/include/pei" "$dist/examples" "$dist/bin" "$dist/docs"

cp $shipped "$dist/module/"

# The PPI header and every header it includes, found by following the includes.
headers="recovery/is_recovery_ppi.h"
done_headers=""
while [ -n "$headers" ]; do
  set -- $headers
  h=$1
  shift
  headers="$*"
  case " $done_headers " in *" $h "*) continue ;; esac
  done_headers="$done_headers $h"
  cp "$src/$h" "$dist/include/$h"
  for inc in $(sed -n 's/^#include "\(.*\)"$/\1/p' "$src/$h"); do
    headers="$headers $inc"
  done
done

cp "$src/examples/areas.json" "$src/examples/flash.json" "$dist/examples/"
"$isr" ffs rom-layout "$src/examples/areas.json" -o "$dist/examples/areas.ffs" >/dev/null

cp "$isr" "$dist/bin/isr"
{
  echo "isr is an IA-32 Linux program (built with clang++ -m32). To run it needs:"
  echo "- the i386 C and C++ runtime: on Debian 12, dpkg --add-architecture i386 and"
  echo "  apt-get install libc6:i386 libstdc++6:i386 libgcc-s1:i386;"
  echo "- for isr qemu: qemu-system-x86, and --image DIST/module/isr_emu.rom."
  echo
  echo "The libraries it links, as ldd lists them on the build machine:"
  ldd "$isr" | sed 's/ (0x[0-9a-f]*)$//; s/^\t/  /'
} > "$dist/bin/NEEDS.txt"

cp "$src/README.md" "$dist/docs/"
cp "$src"/docs/*.md "$src"/docs/*.svg "$dist/docs/"

echo "make_dist.sh: $dist"
find "$dist" -type f | sed "s|^$dist/|  |" | sort
