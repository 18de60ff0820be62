#!/bin/sh
# The module's size and stack report.
#   Flash: bytes of code and read-only data per module folder, from the link map of the
#   module linked to execute in place (only what the entry point reaches is linked),
#   the section totals, and the three shipped files side by side (shipped_sizes.sh): the
#   TE and PE32 FFS files and the module in place, with the TE file's budget.
#   Stack: the largest frames the compiler reports (-fstack-usage), the worst case of
#   the IsRecovery call tree from the call graph (stack_depth.sh), and, given a flash
#   image of the emulated machine, the deepest stack that IsRecovery reached on QEMU
#   (the image paints the stack before each call) over scenarios that take each path:
#   keyboard poll, every volume checked, recovery, flash update.
#   The budgets (flash bytes in place, TE FFS bytes, IsRecovery stack bytes) stand beside the figures;
#   check_budgets.sh fails the build on them.
#   FLASH_IMAGE "-" leaves the emulated machine out.
# Usage: size_report.sh FIRMWARE_BUILD_DIR OBJECT_DIR FLASH_IMAGE FLASH_BUDGET STACK_BUDGET [FFS_BUDGET]
firmware=$1 objects=$2 image=$3 flash_budget=$4 stack_budget=$5 ffs_budget=${6:--}
map=$firmware/isr_module.elf.map elf=$firmware/isr_module.elf

# With link-time optimisation the map names the link's partitions, not the source
# files; each section of a function or constant is then given to the folder of the
# object that holds the section of that name (compiler suffixes such as .constprop.0
# left out), or of the source file the link's call graph names for the function.
graphs=$(ls "$elf".ltrans*.ci 2>/dev/null)
echo "Module linked to execute in place ($(basename "$elf")):"
{ [ -z "$graphs" ] || {
    cat $graphs | awk '
      /^node: / && match($0, /\\n[^ ]*:[0-9]+:[0-9]+\\n/) {
        file = substr($0, RSTART, RLENGTH); name = $0
        sub(/^node: { title: "[^"]*\.ltrans[0-9]*\.o:/, "", name); sub(/".*/, "", name)
        print "SOURCE", name, file
      }'
    find "$objects" -name '*.obj' | while read -r object; do
      readelf -SW "$object" | awk -v file="$object" '
        match($0, /\.(text|rodata)\.[^ ]+/) {
          name = substr($0, RSTART, RLENGTH); sub(/^\.(text|rodata)\./, "", name)
          print "SOURCE", name, file
        }'
    done
  }
  cat "$map"; } | awk '
  function hex(text,   i, c, v) {
    v = 0; text = tolower(text); sub(/^0x/, "", text)
    for (i = 1; i <= length(text); i++) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return v
  }
  function record(section, size, file,   folder, name) {
    if (file ~ /ltrans/) {
      name = section; sub(/^\.(text|rodata)(\.unlikely|\.startup)?\./, "", name)
      if (!(name in source)) gsub(/\.(constprop|isra|part|lto_priv|cold)\.[0-9]+/, "", name)
      if (name in source) file = source[name]
    }
    folder = "other"
    if (match(file, /\/(recovery|fv_integrity|pch|recorder|format|pei|platform|firmware)\//))
      folder = substr(file, RSTART + 1, RLENGTH - 2)
    size = hex(size)
    if (section ~ /^\.text/) code[folder] += size; else data[folder] += size
    seen[folder] = 1
  }
  $1 == "SOURCE" { source[$2] = $3; next }
  /^\.(text|rodata)/ { inside = 1; next }
  /^\.[a-z]/ { inside = 0 }
  inside && /^ \.(text|rodata)/ {
    if (NF >= 4) record($1, $3, $4); else pending = $1
    next
  }
  inside && pending != "" && /^ +0x/ { record(pending, $2, $3); pending = ""; next }
  { pending = "" }
  END {
    printf "  %-14s %8s %10s\n", "folder", "code", "read-only"
    n = split("recovery fv_integrity pch recorder format pei platform firmware other", order, " ")
    for (i = 1; i <= n; i++) {
      f = order[i]
      if (seen[f]) printf "  %-14s %8d %10d\n", f, code[f], data[f]
      tc += code[f]; td += data[f]
    }
    printf "  %-14s %8d %10d\n", "sum", tc, td
  }'
readelf -SW "$elf" | awk -v budget=$flash_budget '
  function hex(text,   i, v) {
    v = 0; text = tolower(text)
    for (i = 1; i <= length(text); i++) v = v * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
    return v
  }
  /^ *\[ *[0-9]+\]/ {
    sub(/^ *\[ *[0-9]+\] */, "")
    size = hex($5)
    if ($7 ~ /A/) { if ($7 ~ /W/) writable += size; else if ($1 == ".text") text = size; else if ($1 == ".rodata") rodata = size }
  }
  END {
    printf "  sections: .text %d + .rodata %d = %d bytes of flash (alignment included; budget %d: %s)\n",
           text, rodata, text + rodata, budget, (text + rodata <= budget ? "met" : "EXCEEDED")
    printf "  writable bytes: %d\n", writable
  }'
sh "$(dirname "$0")/shipped_sizes.sh" "$firmware"
[ "$ffs_budget" = - ] || echo "  isr_module.ffs: $(stat -c %s "$firmware/isr_module.ffs") bytes (budget $ffs_budget: $([ "$(stat -c %s "$firmware/isr_module.ffs")" -le "$ffs_budget" ] && echo met || echo EXCEEDED))"

echo "Largest stack frames of the module (-fstack-usage, bytes):"
{ if [ -n "$graphs" ]; then cat "$elf".ltrans*.su; else find "$objects" -name '*.su' -exec cat {} +; fi; } |
  awk -F'\t' '{ name = $1; sub(/^[^:]*:[0-9]+:[0-9]+:/, "", name); where = substr($1, 1, length($1) - length(name) - 1)
                sub(/\(.*/, "", name); n = split(name, w, " "); sub(/^.*\//, "", where)
                print $2, (n > 0 && w[n] != ")" ? w[n] : "?"), where }' |
  sort -rn | uniq | head -8 | awk '{ printf "  %5d  %-32s %s\n", $1, $2, $3 }'

echo "IsRecovery call tree (budget $stack_budget bytes with nested formatting):"
sh "$(dirname "$0")/stack_depth.sh" "$objects" IsRecovery 1 $graphs
sh "$(dirname "$0")/stack_depth.sh" "$objects" IsRecovery 0 $graphs

[ "$image" != - ] || exit 0
if [ ! -f "$image" ] || ! command -v qemu-system-i386 >/dev/null; then
  echo "no flash image or no QEMU: stack depth on the emulated machine not measured"
  exit 0
fi
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
# Boots a copy of the image with the given fw_cfg strings; prints the deepest IsRecovery call.
boot() {
  rom=$1
  shift
  timeout 20 qemu-system-i386 -machine q35 -accel tcg -m 64 -nodefaults -no-user-config \
    -bios "$rom" -display none -serial none -monitor none -chardev stdio,id=console \
    -device isa-debugcon,iobase=0x402,chardev=console -device isa-debug-exit,iobase=0xf4,iosize=4 \
    -no-reboot -fw_cfg name=opt/isr/calls,string=2 "$@" 2>&1 | tr -d '\r' |
    awk '/^EMU: call [0-9]+ status/ { for (i = 1; i < NF; i++) if ($i == "stack" && $(i + 1) > max) max = $(i + 1) }
         END { print max + 0 }'
}
last_boot="name=opt/isr/variables,string=B540A530-6978-4DA7-91CB-7207D764D262 LastBoot 16"
capsule="name=opt/isr/variables,string=01368881-C4AD-4B1D-B631-D57A8EC8DB6B KelMediaCapsuleVariableName 8"
cp "$image" "$work/damaged.rom"
# The signature of FV_MAIN (a marked area): recovery after the list walk. Its address
# comes from the image's layout file, as generated beside the image.
. "$(dirname "$image")/qemu_layout.sh"
printf '\000' | dd of="$work/damaged.rom" bs=1 seek=$((EMU_FV_MAIN_BASE - EMU_FLASH_BASE + 40)) \
  conv=notrunc 2>/dev/null
max=0
for scenario in poll volumes recovery flash_update; do
  case $scenario in
    poll) depth=$(boot "$image") ;;
    volumes) depth=$(boot "$image" -fw_cfg "$last_boot") ;;
    recovery) depth=$(boot "$work/damaged.rom" -fw_cfg "$last_boot") ;;
    flash_update) depth=$(boot "$image" -fw_cfg "$capsule") ;;
  esac
  printf "  IsRecovery on QEMU, %-13s %4d bytes of stack\n" "$scenario:" "$depth"
  [ "$depth" -gt $max ] && max=$depth
done
echo "Deepest IsRecovery call on QEMU: $max bytes (budget $stack_budget: $([ $max -le $stack_budget ] && echo met || echo EXCEEDED)); the Foundation's service frames below the module are included"
