#!/usr/bin/env bash
# Installs every Debian package that building and testing need. Run as root.
# A quick no-op when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang-format
  libgtest-dev libgmock-dev googletest
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386
  python3 imagemagick
)

missing=()
have_i386=0
dpkg --print-foreign-architectures | grep -qx i386 && have_i386=1
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ $have_i386 -eq 1 ] && exit 0

export DEBIAN_FRONTEND=noninteractive
if [ $have_i386 -eq 0 ]; then
  dpkg --add-architecture i386
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
