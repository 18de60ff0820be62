#!/bin/sh
# Proves check_pe32.sh on images that break its rules: the module's own objects linked
# with relocations stripped, as an EFI application, with the default (unequal) section
# and file alignments, and with .rdata writable. Each must fail with its own reason.
# Usage: check_pe32_rejects.sh LLD_LINK OBJECT...
linker=$1
shift
work=$(mktemp -d) && trap 'rm -rf "$work"' EXIT
check=$(dirname "$0")/check_pe32.sh
status=0
reject() {
  name=$1 reason=$2
  shift 2
  "$linker" /nologo /machine:x86 /nodefaultlib /entry:ModuleEntry /opt:ref /brepro \
    /debug:none /merge:.rodata=.rdata /base:0 /out:"$work/$name.efi" "$@" >/dev/null 2>&1 ||
    { echo "check_pe32_rejects: cannot link the $name image"; status=1; return; }
  said=$(sh "$check" "$work/$name.efi") && { echo "check_pe32.sh passed the $name image"; status=1; return; }
  case $said in *"$reason"*) ;; *) echo "check_pe32.sh on the $name image: \"$said\", not \"$reason\""; status=1 ;; esac
}
driver="/subsystem:efi_boot_service_driver /align:32 /filealign:32"
reject fixed "relocations stripped" $driver /fixed "$@"
reject application "subsystem 10, not 11" /subsystem:efi_application /align:32 /filealign:32 /dynamicbase "$@"
reject aligned "differs from file alignment" /subsystem:efi_boot_service_driver /dynamicbase "$@"
reject writable "section .rdata is writable" $driver /dynamicbase /section:.rdata,RW "$@"
[ $status -eq 0 ] && echo "check_pe32.sh rejects stripped relocations, another subsystem, unequal alignments, a writable section"
exit $status
