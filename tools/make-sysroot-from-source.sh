#!/bin/sh
# Makes a sysroot for an architecture that the machine's Debian release has
# no library packages for (riscv64 on bookworm): builds zlib, libpng1.6,
# giflib and googletest from the release's own source packages with the
# cross compiler g++-TRIPLET, as static libraries, into DIR/usr.
#   tools/make-sysroot-from-source.sh ARCH TRIPLET DIR
# Called by tools/make-sysroot.sh. apt reads the source lists (deb-src,
# made from the machine's deb entries) into DIR/apt, a state of its own;
# `apt-get source` fetches and unpacks the packages (dpkg-source, from
# dpkg-dev) with Debian's patches applied.
set -eu

if [ $# -ne 3 ]; then
    echo "usage: tools/make-sysroot-from-source.sh ARCH TRIPLET DIR" >&2
    exit 2
fi
arch=$1
triplet=$2
root=$3
sources="zlib libpng1.6 giflib googletest"
for tool in "$triplet-gcc" "$triplet-g++" dpkg-source cmake make; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "make-sysroot: $arch needs $tool (Debian packages g++-$triplet, dpkg-dev, cmake, make)" >&2
        exit 2
    fi
done

mkdir -p "$root/apt/lists/partial" "$root/apt/cache/archives/partial" "$root/apt/sources.list.d" "$root/apt/src"
root=$(cd "$root" && pwd)
stamp="$root/apt/$arch.done"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$sources" ]; then
    exit 0
fi

# The machine's archives, as source entries, in both of apt's formats.
rm -f "$root"/apt/sources.list.d/*
: > "$root/apt/sources.list"
if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb[[:space:]]/deb-src /p' /etc/apt/sources.list >> "$root/apt/sources.list"
fi
for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in
    *.list) sed -n 's/^deb[[:space:]]/deb-src /p' "$f" > "$root/apt/sources.list.d/$(basename "$f")" ;;
    *.sources) sed 's/^Types:.*/Types: deb-src/' "$f" > "$root/apt/sources.list.d/$(basename "$f")" ;;
    esac
done
cat > "$root/apt/apt.conf" <<CONF
Dir::State "$root/apt";
Dir::State::Lists "$root/apt/lists";
Dir::State::status "$root/apt/status";
Dir::Cache "$root/apt/cache";
Dir::Etc::SourceList "$root/apt/sources.list";
Dir::Etc::SourceParts "$root/apt/sources.list.d";
Acquire::Languages "none";
APT::Sandbox::User "root";
CONF
: > "$root/apt/status"
export APT_CONFIG="$root/apt/apt.conf"
# A source list that one archive does not serve leaves the others usable.
apt-get update -qq || echo "make-sysroot: not every source list could be fetched" >&2
src="$root/apt/src"
rm -rf "${src:?}"/*
# The newest version whose files the archive serves (a mirror may list a
# security update's source without serving it).
for package in $sources; do
    versions=$(apt-cache showsrc --only-source "$package" | sed -n 's/^Version: //p' | sort -u -r -V)
    fetched=""
    for version in $versions; do
        if (cd "$src" && apt-get source -qq "$package=$version" >/dev/null 2>&1); then
            fetched=$version
            break
        fi
    done
    if [ -z "$fetched" ]; then
        echo "make-sysroot: no source of $package could be fetched" >&2
        exit 1
    fi
    echo "make-sysroot: $arch: $package $fetched, from its source package"
done

prefix="$root/usr"
libdir="$prefix/lib/$triplet"
mkdir -p "$prefix/include" "$libdir"
cc="$triplet-gcc"
cflags="-O2"
jobs="${JOBS:-4}"
# The builds' chatter goes to a log; their errors to the terminal.
log="$root/apt/build.log"
: > "$log"

# zlib: its own configure script, the static library alone.
(cd "$src"/zlib-*/ &&
    CC="$cc" CFLAGS="$cflags" ./configure --static --prefix=/usr --libdir="/usr/lib/$triplet" >>"$log" &&
    make -s -j "$jobs" libz.a >>"$log" &&
    cp zlib.h zconf.h "$prefix/include/" &&
    cp libz.a "$libdir/")

# libpng: autotools, against the zlib above.
(cd "$src"/libpng1.6-*/ &&
    ./configure -q --host="$triplet" --prefix=/usr --libdir="/usr/lib/$triplet" \
        --enable-static --disable-shared \
        CFLAGS="$cflags" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$libdir" >>"$log" &&
    make -s -j "$jobs" libpng16.la >>"$log" &&
    make -s DESTDIR="$root" install-libLTLIBRARIES install-pkgincludeHEADERS install-nodist_pkgincludeHEADERS >>"$log" 2>&1)
ln -sf libpng16/png.h "$prefix/include/png.h"
ln -sf libpng16/pngconf.h "$prefix/include/pngconf.h"
ln -sf libpng16/pnglibconf.h "$prefix/include/pnglibconf.h"
ln -sf libpng16.a "$libdir/libpng.a"

# giflib: a plain Makefile.
(cd "$src"/giflib-*/ &&
    make -s -j "$jobs" CC="$cc" CFLAGS="$cflags -fPIC -Wall" libgif.a >>"$log" &&
    cp gif_lib.h "$prefix/include/" &&
    cp libgif.a "$libdir/")

# googletest (gtest and gmock): CMake, with its package files for find_package.
# (Its results-to-a-socket code makes the linker warn, as Debian's own
# libgtest.a does, that a static getaddrinfo needs glibc's shared
# libraries at run time; no test streams its results.)
(cd "$src"/googletest-*/ &&
    cmake -S . -B "build-$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$triplet-g++" \
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$triplet" \
        -DBUILD_SHARED_LIBS=OFF >>"$log" &&
    cmake --build "build-$arch" -j "$jobs" >>"$log" &&
    DESTDIR="$root" cmake --install "build-$arch" >>"$log")

echo "$sources" > "$stamp"
