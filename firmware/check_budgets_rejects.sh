#!/bin/sh
# Proves check_budgets.sh and stack_depth.sh refuse inputs that are not there: a wrong
# firmware or object directory, a firmware directory without the shipped FFS file, an
# object directory without the call graphs or without the condition lists, and a call
# graph named but missing. Each must fail and say why.
# Usage: check_budgets_rejects.sh FIRMWARE_BUILD_DIR OBJECT_DIR
firmware=$1 objects=$2
here=$(dirname "$0")
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
status=0
reject() {
  name=$1 reason=$2
  shift 2
  said=$(sh "$@" 2>&1) && { echo "$name: passed"; status=1; return; }
  case $said in *"$reason"*) ;; *) echo "$name: \"$said\", not \"$reason\""; status=1 ;; esac
}
mkdir "$work/empty"
# The call graphs the budget check reads: the link's, or the objects' own.
graphs=$(ls "$firmware"/isr_module.elf.ltrans*.ci 2>/dev/null || find "$objects" -name '*.ci')
reject "budgets, wrong firmware directory" "'$work/none' does not exist" \
  "$here/check_budgets.sh" "$work/none" "$objects" - 1024
reject "budgets, wrong object directory" "'$work/none' does not exist" \
  "$here/check_budgets.sh" "$firmware" "$work/none" - 1024
mkdir "$work/unshipped" && cp "$firmware/isr_module.elf" "$work/unshipped/"
reject "budgets, no shipped FFS file" "no shipped file '$work/unshipped/isr_module.ffs'" \
  "$here/check_budgets.sh" "$work/unshipped" "$objects" - 1024 8192
reject "budgets, empty object directory" "no is_recovery.cpp.obj" \
  "$here/check_budgets.sh" "$firmware" "$work/empty" - 1024
reject "stack, wrong object directory" "'$work/none' does not exist" \
  "$here/stack_depth.sh" "$work/none" IsRecovery 1
reject "stack, no call graphs" "no call graph (*.ci)" "$here/stack_depth.sh" "$work/empty" IsRecovery 1
reject "stack, no condition lists" "no is_recovery.cpp.obj" \
  "$here/stack_depth.sh" "$work/empty" IsRecovery 1 $graphs
reject "stack, missing graph" "'$work/none.ci' does not exist" \
  "$here/stack_depth.sh" "$objects" IsRecovery 1 "$work/none.ci"
[ $status -eq 0 ] && echo "check_budgets.sh and stack_depth.sh refuse missing directories, graphs and lists"
exit $status
