# Shared by scripts/run and scripts/test: install what is missing, configure and build.
# shellcheck shell=bash

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=$REPO_ROOT/build
PACKAGE_LIST=$REPO_ROOT/scripts/packages.txt

log() { printf '== %s\n' "$*" >&2; }

as_root() {
    if ((EUID == 0)); then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        log "need root to run: $* (install sudo or run as root)"
        return 1
    fi
}

wanted_packages() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$PACKAGE_LIST"
}

is_installed() {
    [[ $(dpkg-query -W -f='${Status}' "$1" 2>/dev/null) == "install ok installed" ]]
}

# Installs the packages of scripts/packages.txt that are not installed yet; touches apt only
# when something is missing.
ensure_packages() {
    local package
    local -a missing=()
    for package in $(wanted_packages); do
        is_installed "$package" || missing+=("$package")
    done
    if ((${#missing[@]} == 0)); then
        return 0
    fi
    log "installing ${missing[*]}"
    as_root apt-get update &&
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            "${missing[@]}"
}

# configure_and_build [CMAKE ARGS...]: configures $BUILD_DIR (cache settings given here stick)
# and builds everything in it.
configure_and_build() {
    log "configuring into $BUILD_DIR"
    local -a generator=(-G Ninja)
    # A build folder keeps the generator it was made with.
    [[ -e $BUILD_DIR/CMakeCache.txt ]] && generator=()
    cmake -S "$REPO_ROOT" -B "$BUILD_DIR" "${generator[@]}" "$@" || return
    log "building"
    cmake --build "$BUILD_DIR" -j"$(nproc)"
}
