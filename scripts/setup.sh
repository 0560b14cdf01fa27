#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages; does nothing for a package
# that is already there. Extras by name: `windows` (the cross compiler and Wine), `fuzz` (Clang
# and its fuzzing runtime).
set -euo pipefail

packages=(cmake ninja-build g++ googletest)
for extra in "$@"; do
    case "$extra" in
        windows) packages+=(g++-mingw-w64-x86-64-posix wine) ;;
        fuzz) packages+=(clang libclang-rt-14-dev) ;;
        *) echo "setup.sh: unknown extra '$extra'" >&2; exit 2 ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "Installing: ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
