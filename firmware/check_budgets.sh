#!/bin/sh
# Fails when the module linked to execute in place takes more flash than FLASH_BUDGET
# bytes (.text + .rodata, alignment included), when the shipped TE FFS file
# (isr_module.ffs) is larger than FFS_BUDGET bytes, or when the worst static IsRecovery
# stack (call graph, a message formatting a time or status in a nested call) exceeds
# STACK_BUDGET bytes. Prints each figure beside its budget and, for one over budget, its
# three largest contributors: the largest symbols of the image, or the largest frames on
# the worst chain (for the FFS file, its parts). A budget given as "-" (FFS_BUDGET left
# out) is not checked.
# Usage: check_budgets.sh FIRMWARE_BUILD_DIR OBJECT_DIR FLASH_BUDGET STACK_BUDGET [FFS_BUDGET]
firmware=$1 objects=$2 flash_budget=$3 stack_budget=$4 ffs_budget=${5:--}
elf=$firmware/isr_module.elf
fail() { echo "check_budgets.sh: $*" >&2; exit 1; }
[ -d "$firmware" ] || fail "firmware build directory '$firmware' does not exist"
[ -f "$elf" ] || fail "no module image '$elf'"
[ -d "$objects" ] || fail "object directory '$objects' does not exist"
status=0

flash=0
for size in $(readelf -SW "$elf" | awk '/^ *\[ *[0-9]+\] \.(text|rodata) / {
                sub(/^ *\[ *[0-9]+\] */, ""); print $5 }'); do
  flash=$((flash + 0x$size))
done
[ "$flash" -gt 0 ] || fail "no .text or .rodata in '$elf'"
if [ "$flash_budget" = - ]; then
  echo "flash budget: $flash bytes, not checked"
elif [ "$flash" -le "$flash_budget" ]; then
  echo "flash budget: $flash of $flash_budget bytes"
else
  echo "flash budget EXCEEDED: $flash bytes, budget $flash_budget; largest contributors:"
  nm -S --size-sort -C "$elf" | tail -3 | tac | while read -r address size kind name; do
    printf '  %5d  %s\n' "0x$size" "$name"
  done
  status=1
fi

ffs=$firmware/isr_module.ffs
if [ "$ffs_budget" != - ]; then
  [ -f "$ffs" ] || fail "no shipped file '$ffs'"
  ffs_size=$(stat -c %s "$ffs")
  if [ "$ffs_size" -le "$ffs_budget" ]; then
    echo "shipped TE FFS budget: $ffs_size of $ffs_budget bytes"
  else
    echo "shipped TE FFS budget EXCEEDED: $ffs_size bytes, budget $ffs_budget; its parts:"
    sh "$(dirname "$0")/shipped_sizes.sh" "$firmware" | sed -n '2,3p'
    status=1
  fi
fi

graphs=$(ls "$elf".ltrans*.ci 2>/dev/null)
tree=$(sh "$(dirname "$0")/stack_depth.sh" "$objects" IsRecovery 1 $graphs) ||
  fail "no stack figure (stack_depth.sh failed)"
stack=$(echo "$tree" | sed -n 's/.*worst case from the call graph ([^)]*): \([0-9]*\) bytes.*/\1/p')
if [ -z "$stack" ]; then
  echo "stack budget: no IsRecovery call tree"; exit 1
fi
if [ "$stack" -le "$stack_budget" ]; then
  echo "stack budget: $stack of $stack_budget bytes (IsRecovery, nested formatting)"
else
  echo "stack budget EXCEEDED: $stack bytes, budget $stack_budget; largest frames on the chain:"
  echo "$tree" | awk '/^    +[0-9]+  / { print }' | sort -rn -k1,1 | head -3
  status=1
fi
exit $status
