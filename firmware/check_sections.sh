#!/bin/sh
# Fails when an object file of the module has bytes in a writable section (.data,
# .bss, .data.rel.ro, ...) or in a constructor table (.init_array, .ctors): the module
# executes in place from flash and has no writable storage.
status=0
for object in "$@"; do
  bad=$(readelf -SW "$object" | awk '
    /^ *\[ *[0-9]+\]/ {
      sub(/^ *\[ *[0-9]+\] */, "")
      name = $1; size = $5; flags = $7
      if (size !~ /^0+$/ && (flags ~ /W/ || name ~ /^\.(init_array|fini_array|ctors|dtors)/))
        printf "%s (0x%s bytes, flags %s)\n", name, size, flags
    }')
  if [ -n "$bad" ]; then
    echo "writable or constructor section in $object:"
    echo "$bad" | sed 's/^/  /'
    status=1
  fi
done
[ $status -eq 0 ] && echo "module objects: no writable or constructor sections ($# objects)"
exit $status
