#!/bin/sh
# Builds zandrel as the Debian package does (debian/rules: dh's cmake build), for the start-up
# benchmarks: no build type, the compiler and linker flags dpkg-buildflags gives with every
# hardening feature on, the tests and benchmarks off, and the program stripped as dh_strip strips
# it. Usage: bench/packaged_build.sh [BUILD_DIR]   (default build/packaged); the program is
# BUILD_DIR/zandrel.
set -eu
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$source_dir/build/packaged}
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS CPPFLAGS CXXFLAGS LDFLAGS
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=None -DZANDREL_TESTS=OFF -DZANDREL_BENCH=OFF >/dev/null
cmake --build "$build_dir" -j4 --target zandrel zandrel-command >/dev/null
strip --remove-section=.comment --remove-section=.note "$build_dir/zandrel" "$build_dir/zandrel-command"
echo "$build_dir/zandrel"
