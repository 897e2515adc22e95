#!/bin/sh
# Checks twirl on another Debian architecture under qemu-user.
#   tools/cross-check.sh ARCH   makes the sysroot (tools/make-sysroot.sh),
#     builds the headless parts with preset cross-ARCH (warnings are errors)
#     and runs their tests (the system's, the hosts' and the golden traces)
#     through the emulator;
#   tools/cross-check.sh ARCH NATIVE-TWIRL-RENDER   then checks that the
#     emulated twirl-render writes the same bytes as the native one: a
#     stopped run's trace, a scan-code script's trace, a frame as raw and
#     as PNG.
# JOBS sets the parallel build jobs and tests (4 unless given).
set -eu
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: tools/cross-check.sh ARCH [NATIVE-TWIRL-RENDER]" >&2
    exit 2
fi
arch=$1
native=${2:-}
jobs="${JOBS:-4}"
build=build/cross-$arch

# The cross compiler and qemu-user program the toolchain file names.
toolchain=cmake/toolchains/$arch.cmake
if [ ! -f "$toolchain" ]; then
    echo "cross-check: no toolchain file $toolchain for $arch" >&2
    exit 2
fi
triplet=$(sed -n 's/^set(TWIRL_CROSS_TRIPLET \(.*\))$/\1/p' "$toolchain")
qemu=$(sed -n 's/^set(TWIRL_CROSS_QEMU \(.*\))$/\1/p' "$toolchain")
if ! command -v "$triplet-g++" >/dev/null 2>&1; then
    echo "cross-check: $arch needs the cross compiler: apt-get install g++-$triplet" >&2
    exit 2
fi
if ! command -v "$qemu" >/dev/null 2>&1 && ! command -v "$qemu-static" >/dev/null 2>&1; then
    echo "cross-check: $arch needs $qemu: apt-get install qemu-user-static" >&2
    exit 2
fi

if [ -z "$native" ]; then
    tools/make-sysroot.sh "$arch" "build/sysroot-$arch"
    cmake --preset "cross-$arch" >/dev/null
    cmake --build --preset "cross-$arch" -j "$jobs"
    ctest --preset "cross-$arch" -j "$jobs"
    exit 0
fi
emulator=$(sed -n 's/^TWIRL_CROSS_QEMU_PROGRAM:FILEPATH=//p' "$build/CMakeCache.txt")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Each case: a name, then twirl-render's arguments; OUT is where it writes.
cases='stopped|run --max-frames 1100 --trace OUT
scancodes|run --scancodes 5:1e,9e --scancodes 40:2a,1e,9e,aa --esc-at 90 --trace OUT
frame-raw|frame --zoom 300 --angle 37 --u 4660 --v 43981 -o OUT.raw
frame-png|frame --zoom -200 --angle 200 --u 1 --v 65535 -o OUT.png'
echo "$cases" | while IFS='|' read -r name args; do
    for side in native emulated; do
        # shellcheck disable=SC2046
        set -- $(echo "$args" | sed "s|OUT|$out/$side-$name|")
        if [ "$side" = native ]; then
            "$native" "$@" >/dev/null 2>&1 || [ $? -eq 3 ]
        else
            "$emulator" "$build/tools/twirl-render/twirl-render" "$@" >/dev/null 2>&1 || [ $? -eq 3 ]
        fi
    done
    expected=$(ls "$out/native-$name"*)
    got=$(ls "$out/emulated-$name"*)
    if cmp -s "$expected" "$got"; then
        echo "$arch: $name: the same $(wc -c < "$got") bytes as the native build"
    else
        echo "$arch: $name: the bytes differ from the native build" >&2
        exit 1
    fi
done
