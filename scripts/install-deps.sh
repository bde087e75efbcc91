#!/usr/bin/env bash
# Installs everything Velmora needs to build, play, test and make its data,
# from Debian's packages only. Uses sudo when not run as root; never prompts.
set -euo pipefail

packages=(
  # build
  build-essential g++ cmake pkg-config git
  # libraries the show links against
  libsdl2-dev libopenmpt-dev libpng-dev zlib1g-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # window tests
  xvfb xauth xdotool x11-utils imagemagick
  # data tools (font compiler, pictures) and the fonts they read
  libfreetype-dev fonts-dejavu-core
  # music checks: loudness and an independent module reader
  libebur128-dev libxmp-dev sox
  # video capture
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  # fuzzing and sanitizers
  clang libclang-rt-14-dev
  # a window manager, so that the window tests can minimise the show
  twm
)

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
else
  SUDO=(sudo -n)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
