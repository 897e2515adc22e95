#!/bin/sh
# Builds twirl and runs every test: the release build, then the sanitizer
# build (AddressSanitizer and UndefinedBehaviorSanitizer). Both build
# TWIRL.EXE once between them, in the dos preset's folder, and run it on an
# emulated PC and in DOSBox; and the page for the browser, in the web
# preset's folder, which the release build's tests open in Chromium. Last,
# a plain build from a fresh tree with the default generator, as a user
# without presets builds it.
# JOBS sets the parallel build jobs and tests (the number of processors
# unless given).
set -eu
cd "$(dirname "$0")/.."
jobs="${JOBS:-$(nproc)}"

for preset in release asan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
done

plain=build/plain-make
rm -rf "$plain"
cmake -S . -B "$plain" -G "Unix Makefiles" -DTWIRL_WERROR=ON
cmake --build "$plain" -j "$jobs"
