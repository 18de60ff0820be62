#!/bin/sh
# Fails when a module image built without the debug console still names the console's
# port (0x402) in its code: by default the module shows nothing on any console.
# Usage: check_no_debug_console.sh IMAGE...
status=0
for image in "$@"; do
  if objdump -d "$image" | grep -qE '\$0x402([^0-9a-f]|$)'; then
    echo "$image: code addresses the debug console port 0x402"
    status=1
  fi
done
[ $status -eq 0 ] && echo "module images: no debug console access"
exit $status
