#!/usr/bin/env bash
# Installs the Debian packages Zandrel needs: to build and run it by default, and with --test also
# what the test suite, the Windows cross build and the benchmarks need. Safe to run again: it only
# installs what is missing. The names hold on the current Debian stable and the next (the default
# clang and its runtime, no release pinned). --package adds what building the .deb needs.
# Usage: install-deps.sh [--test | --package]
set -euo pipefail

BUILD_AND_RUN=(
  cmake g++ make pkg-config              # build
  libpulse-dev                           # the sound library the farewell's tones are played through
  librtmidi-dev                          # the MIDI library the MIDI options send and listen through
)
PACKAGE=(
  debhelper dpkg-dev build-essential     # the .deb, built from debian/ by dpkg-buildpackage
)
TEST=(
  "${PACKAGE[@]}"
  git                                    # the reproducible package is built from clones and archives
  libgtest-dev libgmock-dev googletest   # unit tests (googletest: the sources the Windows build compiles)
  libbenchmark-dev                       # benchmarks
  libvterm-dev                           # end-to-end tests read the screen through a terminal emulator
  libgmp-dev                             # exact rational references in the tests
  clang libclang-rt-dev                  # fuzzers and sanitizer runtime, and the strict build of src/
  clang-format clang-tidy                # formatting and static checks of src/
  pulseaudio pulseaudio-utils            # sound capture test
  jackd2                                 # the MIDI tests' private JACK server (dummy driver)
  util-linux                             # setpriv, unshare for the file fault tests
  groff                                  # the manual page is checked for warnings
  lintian binutils                       # the .deb's check; readelf
  g++-mingw-w64-x86-64-posix             # the Windows cross build
  wine wine64                            # runs the Windows build's tests
  dialog whiptail libncurses-dev         # the start-up benchmark's yardsticks
)

packages=("${BUILD_AND_RUN[@]}")
case "${1:-}" in
  "") ;;
  --test) packages+=("${TEST[@]}") ;;
  --package) packages+=("${PACKAGE[@]}") ;;
  *) echo "usage: install-deps.sh [--test | --package]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
