#!/bin/sh
# Makes a sysroot of a Debian architecture's libraries for a cross build:
# tools/make-sysroot.sh ARCH DIR (ARCH as dpkg names it: s390x, armhf, ...).
# apt reads that architecture's package lists into DIR/apt, a state of its
# own; `apt-get download` fetches the packages and `dpkg-deb -x` unpacks
# them into DIR. The machine's own dpkg is not touched: no foreign
# architecture is added to it. The C and C++ runtimes come with the cross
# compiler (g++-TRIPLET), not from here. For riscv64, which bookworm has no
# packages for, tools/make-sysroot-from-source.sh builds them instead.
set -eu

if [ $# -ne 2 ]; then
    echo "usage: tools/make-sysroot.sh ARCH DIR" >&2
    exit 2
fi
arch=$1
root=$2
# bookworm has no riscv64 packages: its libraries are built from source.
if [ "$arch" = riscv64 ]; then
    exec "$(dirname "$0")/make-sysroot-from-source.sh" riscv64 riscv64-linux-gnu "$root"
fi
# What the headless parts, the tools and their tests link, with the
# libraries these need at run time.
packages="zlib1g zlib1g-dev libpng16-16 libpng-dev libgif7 libgif-dev libgtest-dev libgmock-dev"

mkdir -p "$root/apt/lists/partial" "$root/apt/cache/archives/partial" "$root/apt/debs"
root=$(cd "$root" && pwd)
stamp="$root/apt/$arch.done"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$packages" ]; then
    exit 0
fi

# apt with its own lists and cache, for ARCH alone; the machine's sources.
cat > "$root/apt/apt.conf" <<CONF
APT::Architecture "$arch";
APT::Architectures { "$arch"; };
Dir::State "$root/apt";
Dir::State::Lists "$root/apt/lists";
Dir::State::status "$root/apt/status";
Dir::Cache "$root/apt/cache";
Acquire::Languages "none";
APT::Sandbox::User "root";
CONF
: > "$root/apt/status"
export APT_CONFIG="$root/apt/apt.conf"
apt-get update -qq
# shellcheck disable=SC2086
(cd "$root/apt/debs" && apt-get download -qq $packages)
for deb in "$root"/apt/debs/*.deb; do
    dpkg-deb -x "$deb" "$root"
done
echo "$packages" > "$stamp"
