#!/usr/bin/env bash
# Installs the Debian packages Zandrel needs to build, run and test. Safe to run again: it only
# installs what is missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config              # build
  libpulse-dev                           # sound
  libgtest-dev libgmock-dev googletest   # unit tests
  libbenchmark-dev                       # benchmarks
  libvterm-dev                           # end-to-end tests read the screen through a terminal emulator
  libgmp-dev                             # exact rational references in the tests
  clang libclang-rt-14-dev               # fuzzers, and the strict build of src/
  clang-format clang-tidy                # formatting and static checks of src/
  pulseaudio pulseaudio-utils            # sound capture test
  util-linux                             # setpriv, unshare for the file fault tests
  groff                                  # the manual page is checked for warnings
  dpkg-dev lintian                       # the .deb: dependencies from the linked libraries, its check
)

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
