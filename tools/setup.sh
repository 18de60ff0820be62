#!/bin/sh
# Installs what the project needs on Debian 12 when it is missing. As root it installs;
# otherwise it prints the exact commands and fails.
set -e
packages="g++-multilib cmake ninja-build googletest clang valgrind qemu-system-x86
  libcli11-dev nlohmann-json3-dev uefitool-cli librsvg2-bin libxml2-utils libclang-rt-14-dev llvm python3
  xxd bsdextrautils coreboot-utils
  libbenchmark-dev:i386 libc6-dbg:i386 ccache"
# make coverage alone needs gcovr: `setup.sh coverage` adds it.
[ "$1" = coverage ] && packages="$packages gcovr"
missing=""
for p in $packages; do
  dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

need_i386=""
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=yes
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages:$missing" >&2
  echo "Install them as root with:" >&2
  [ -n "$need_i386" ] && echo "  dpkg --add-architecture i386" >&2
  echo "  apt-get update && apt-get install -y$missing" >&2
  exit 1
fi
[ -n "$need_i386" ] && dpkg --add-architecture i386
apt-get update
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
