#!/usr/bin/env bash
# Installs what building and testing need, from Debian's packages; does nothing for a package
# that is already there. Extras by name: `windows` (the cross compiler and Wine), `fuzz` (Clang
# and its fuzzing runtime), `bench` (what bench/run.sh measures with). Another package manager run
# that holds the lock (an automatic update, say) is waited for, up to five minutes.
set -euo pipefail

packages=(cmake ninja-build g++ googletest)
for extra in "$@"; do
    case "$extra" in
        windows) packages+=(g++-mingw-w64-x86-64-posix wine) ;;
        fuzz) packages+=(clang libclang-rt-14-dev) ;;
        bench) packages+=(gcc valgrind) ;;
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
lock_wait_seconds=300

# apt-get update takes the package lists' lock and gives up at once when it is held: try again
# every few seconds while the only complaint is the lock, until the time is up. Its words are read,
# so it speaks the C locale's English whatever the user's language.
update_package_lists() {
    local deadline=$((SECONDS + lock_wait_seconds)) log waiting=""
    until log=$("${as_root[@]}" env LC_ALL=C LANGUAGE= apt-get update -q 2>&1); do
        if ! grep -q 'Could not get lock' <<<"$log"; then
            printf '%s\n' "$log" >&2
            return 1
        fi
        if [ "$SECONDS" -ge "$deadline" ]; then
            printf '%s\n' "$log" >&2
            echo "setup.sh: the package lock was still held after $((lock_wait_seconds / 60))" \
                "minutes; try again once the other package manager run has ended" >&2
            return 1
        fi
        if [ -z "$waiting" ]; then
            echo "setup.sh: another package manager run holds the lock; waiting for it (at most" \
                "$((lock_wait_seconds / 60)) minutes)" >&2
            waiting=yes
        fi
        sleep 5
    done
    printf '%s\n' "$log"
}

echo "Installing: ${missing[*]}"
update_package_lists
# apt-get install waits for the package manager's lock by itself when told how long. (sudo clears
# the environment, so the setting goes through env.)
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout="$lock_wait_seconds" "${missing[@]}"
