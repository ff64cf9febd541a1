#!/usr/bin/env bash
# Installs the compiler the libFuzzer targets need (-DFUZZ=ON). clang 15 is the
# first Debian clang with std::source_location, which the logger uses.
set -euo pipefail
if dpkg-query -W -f='${db:Status-Status}' clang-15 2>/dev/null | grep -qx installed; then
  echo "install-fuzz-deps: clang-15 present"
  exit 0
fi
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends clang-15 llvm-15-linker-tools
