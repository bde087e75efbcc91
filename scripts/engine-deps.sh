#!/usr/bin/env bash
# Installs what the page's tests in Firefox and WebKit need, from Debian's
# packages only: Firefox ESR, WebKitGTK's WebDriver and its MiniBrowser, Mesa's
# software OpenGL (WebGL in WebKit under Xvfb), GStreamer's sound output,
# PulseAudio (a null sink is the browsers' sound device), Xvfb. Chromium comes
# with tests/web/run.sh. Uses sudo when not run as root; never prompts; waits
# for another apt to finish.
set -euo pipefail

packages=(
  firefox-esr
  webkit2gtk-driver libwebkit2gtk-4.1-0 libgl1-mesa-dri
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  pulseaudio
  xvfb xauth
)

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "engine-deps: everything is installed"
  exit 0
fi

echo "engine-deps: installing ${missing[*]}"
apt=(apt-get -q -o DPkg::Lock::Timeout=600)
"${SUDO[@]}" "${apt[@]}" update
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
