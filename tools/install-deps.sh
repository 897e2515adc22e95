#!/bin/sh
# Installs what twirl needs to build, run and test on Debian.
set -eu

packages="build-essential cmake ninja-build pkg-config python3
libgtest-dev libgmock-dev googletest libbenchmark-dev libpng-dev libsdl2-dev
xvfb xdotool x11-utils imagemagick tmux dosbox libunicorn-dev
emscripten chromium"

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
else
    as_root="sudo"
fi

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# Node and npm for the browser tests, unless a Node is installed already.
command -v node >/dev/null 2>&1 || missing="$missing nodejs"
command -v npm >/dev/null 2>&1 || missing="$missing npm"
if [ -n "$missing" ]; then
    $as_root apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing
fi

# puppeteer-core for the browser tests, as pinned in its lockfile; it uses
# the system's Chromium and downloads no browser.
npm ci --prefix "$(dirname "$0")/../tests/web" --no-audit --no-fund
