#!/bin/sh
# Builds twirl and runs every test: the release build, then the sanitizer
# build (AddressSanitizer and UndefinedBehaviorSanitizer). TWIRL.EXE is
# built by the dos preset as well as inside each host build, whose tests run
# it on an emulated PC and in DOSBox; the page likewise by the web preset
# and inside the release build, whose tests open it in headless Chromium.
set -eu
cd "$(dirname "$0")/.."

cmake --preset dos
cmake --build --preset dos
cmake --preset web
cmake --build --preset web

for preset in release asan; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset"
done
