#!/bin/sh
# The three files that ship, side by side: the TE FFS file, the PE32 FFS file and the
# module linked in place, each split into its FFS parts (file and section headers, the
# dependency expression, name and version, pad sections), the image's headers, the
# link's code and read-only data, the base relocations and the alignment padding.
# Usage: shipped_sizes.sh FIRMWARE_BUILD_DIR
firmware=$1
fail() { echo "shipped_sizes.sh: $*" >&2; exit 1; }
for f in isr_module.ffs isr_module_pe32.ffs isr_module.te isr_module.efi isr_module.elf; do
  [ -f "$firmware/$f" ] || fail "no $firmware/$f"
done
size() { stat -c %s "$1"; }
u16() { od -An -tu2 -j"$2" -N2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j"$2" -N4 "$1" | tr -d ' '; }
# Section N's VirtualSize, the table at TABLE.
section_size() { u32 "$1" $(($2 + $3 * 40 + 8)); }

# The in-place link: .text and .rodata as readelf gives them, alignment included.
code=0
for s in $(readelf -SW "$firmware/isr_module.elf" | awk '/^ *\[ *[0-9]+\] \.(text|rodata) / {
             sub(/^ *\[ *[0-9]+\] */, ""); print $3 "-" $5 }'); do
  end=$((0x${s%-*} + 0x${s#*-}))
  [ -z "$first" ] && first=$((0x${s%-*}))
  code=$((end - first))
done

te=$firmware/isr_module.te pe=$firmware/isr_module.efi
te_sections=$(od -An -tu1 -j4 -N1 "$te" | tr -d ' ')
te_headers=$((40 + te_sections * 40))
te_text=$(section_size "$te" 40 0) te_reloc=$(section_size "$te" 40 1)
pe_table=$(($(u32 "$pe" 60) + 24 + $(u16 "$pe" $(($(u32 "$pe" 60) + 20)))))
pe_headers=$(u32 "$pe" $(($(u32 "$pe" 60) + 24 + 60)))  # SizeOfHeaders
pe_text=$(section_size "$pe" $pe_table 0) pe_reloc=$(section_size "$pe" $pe_table 1)

row() {  # NAME FILE_BYTES IMAGE_BYTES HEADERS CODE RELOCATIONS
  printf "  %-28s %6d %9d %9d %11d %12d %8d\n" "$1" "$2" $(($2 - $3)) "$4" "$5" "$6" $(($3 - $4 - $5 - $6))
}
echo "Shipped files (bytes; code and read-only data is the in-place link's, word for word):"
printf "  %-28s %6s %9s %9s %11s %12s %8s\n" file total "FFS parts" headers "code+data" relocations padding
row "isr_module.ffs (TE)" $(size "$firmware/isr_module.ffs") $(size "$te") $te_headers $te_text $te_reloc
row "isr_module_pe32.ffs (PE32)" $(size "$firmware/isr_module_pe32.ffs") $(size "$pe") $pe_headers $pe_text $pe_reloc
row "isr_module.elf (in place)" $code $code 0 $code 0
