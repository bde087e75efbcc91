#!/usr/bin/env bash
# Installs what the 64-bit ARM Linux build needs, from Debian's packages only:
# the aarch64 cross compilers, qemu-user to run the result on this machine,
# and the arm64 -dev packages of every library the show links, beside the
# build machine's own (Debian's multiarch). Safe to run again: it installs
# only what is missing. Uses sudo when not run as root; never prompts.
#
# Multiarch keeps a library at one version in both architectures, so the
# install may upgrade some of the build machine's own libraries (libc6,
# zlib1g, libssl3, ...) to the archive's current versions. Nothing is removed.
set -euo pipefail
log() { echo "arm64-deps: $*" >&2; }

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi
# Other builds may hold apt's lock for a while: wait for it.
apt_opts=(-q -o DPkg::Lock::Timeout=600)
apt_install() {
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get "${apt_opts[@]}" install -y --no-install-recommends --no-remove "$@" >&2
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The build machine's tools: the cross compilers, the emulator, and
# dpkg-shlibdeps for the package's dependencies.
tools=(crossbuild-essential-arm64 qemu-user cmake pkg-config dpkg-dev)
# The libraries, for arm64.
libraries=(libsdl2-dev libopenmpt-dev libpng-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgtest-dev)

missing=()
for p in "${tools[@]}"; do installed "$p" || missing+=("$p"); done
for p in "${libraries[@]}"; do installed "$p:arm64" || missing+=("$p:arm64"); done
if [ ${#missing[@]} -eq 0 ]; then
  log "everything is installed"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  log "adding the architecture arm64"
  "${SUDO[@]}" dpkg --add-architecture arm64
fi
log "installing ${missing[*]}"
"${SUDO[@]}" apt-get "${apt_opts[@]}" update >&2
apt_install "${missing[@]}"
