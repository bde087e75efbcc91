#!/usr/bin/env bash
# Fetches and unpacks Debian source packages, for the libraries that the
# Windows and web builds compile themselves.
#   scripts/deb-source.sh DEST PACKAGE...
# Unpacks each PACKAGE's source into DEST/PACKAGE-VERSION (skipped when that
# folder is there already) and prints one line "PACKAGE VERSION DIR" for each.
# The deb-src entries are derived from the machine's own Debian entries (same
# addresses, suites and components); no address is written in this project.
set -euo pipefail
dest=${1:?usage: deb-source.sh DEST PACKAGE...}
shift
[ $# -gt 0 ] || { echo "deb-source.sh: no package named" >&2; exit 2; }

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi

list=/etc/apt/sources.list.d/velmora-deb-src.sources
if [ ! -f "$list" ]; then
  tmp=$(mktemp)
  # deb822 files: every stanza of type "deb" again as "deb-src".
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$list" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb([ \t]|\n|$)/ && /(^|\n)Components:/ {
           gsub(/(^|\n)#[^\n]*/, "")
           sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp"
  done
  # One-line entries in sources.list and *.list files.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" && $0 ~ /debian/ {
           $1 = ""; sub(/^ /, "")
           opts = ""; if ($1 ~ /^\[/) { opts = $1; $1 = ""; sub(/^ /, "") }
           printf "Types: deb-src\nURIs: %s\nSuites: %s\nComponents:", $1, $2
           for (i = 3; i <= NF; i++) printf " %s", $i
           printf "\n\n" }' "$f" >>"$tmp"
  done
  if ! grep -q 'Types: deb-src' "$tmp"; then
    echo "deb-source.sh: no Debian entry found in /etc/apt to derive deb-src from" >&2
    rm -f "$tmp"
    exit 1
  fi
  "${SUDO[@]}" install -m 644 "$tmp" "$list"
  rm -f "$tmp"
  "${SUDO[@]}" apt-get update -q >&2
fi
command -v dpkg-source >/dev/null || {
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends dpkg-dev >&2; }

mkdir -p "$dest"
versions() { apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -rV | uniq; }
for pkg in "$@"; do
  [ -n "$(versions "$pkg")" ] || "${SUDO[@]}" apt-get update -q >&2
  found=
  # Newest first; a mirror may list a version whose files it does not serve.
  for version in $(versions "$pkg"); do
    upstream=${version#*:}
    dir="$dest/$pkg-$upstream"
    if [ -d "$dir" ]; then found=$dir; break; fi
    work=$(mktemp -d "$dest/.fetch.XXXXXX")
    if (cd "$work" && apt-get source -q --download-only "$pkg=$version" >&2 2>"$work.log" &&
          dpkg-source --no-check -x ./*.dsc src >&2); then
      mv "$work/src" "$dir"
      found=$dir
    fi
    rm -rf "$work" "$work.log"
    [ -z "$found" ] || break
  done
  [ -n "$found" ] || { echo "deb-source.sh: could not fetch the source package $pkg" >&2; exit 1; }
  echo "$pkg $upstream $found"
done
