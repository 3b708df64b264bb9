#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12, as root. Idempotent.
set -euo pipefail
packages=(cmake ninja-build g++ googletest libgtest-dev
          g++-mingw-w64-i686 binutils-mingw-w64-i686
          g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
          wine wine32:i386 wine64 fonts-wine xvfb xauth xdotool x11-utils imagemagick
          clang libclang-rt-14-dev
          openssl osslsigncode
          fusefat dosfstools fuse   # a FAT volume without links, for the tests and the benchmark
          exfat-fuse exfatprogs)    # an exFAT one, where a renamed folder keeps what it holds
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
