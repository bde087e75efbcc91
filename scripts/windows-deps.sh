#!/usr/bin/env bash
# Builds the libraries of the Windows build (x86-64, mingw-w64): SDL2,
# libopenmpt, libpng and zlib from Debian's source packages, static only, into
# one prefix (include/, lib/*.a, lib/pkgconfig/) kept outside the clone:
#   ${VELMORA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora}/windows-x64-KEY
# KEY covers the four source versions, the cross compiler's packages, this
# script and cmake/mingw-w64-x86_64.cmake: a later run with the same inputs
# takes the prefix as it is, and any change builds a new one. A prefix is
# built in a temporary folder and renamed into place only once complete.
#
# The prefix path is the last line on stdout; progress goes to stderr and the
# build output to a log (its tail is shown when a step fails):
#   prefix=$(scripts/windows-deps.sh | tail -n1)
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
#         -DVELMORA_WINDOWS_PREFIX="$prefix"
# Installs the cross tools (mingw-w64, Wine, ...) from Debian's packages when
# missing, with sudo when not run as root; never prompts.
set -euo pipefail
exec 3>&2
log() { echo "windows-deps: $*" >&3; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
toolchain=$(cd "$here/../cmake" && pwd)/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
sources=(libsdl2 libopenmpt libpng1.6 zlib)
root=${VELMORA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora}
jobs=$(nproc)

if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi

# --- cross tools -------------------------------------------------------------
tools=(mingw-w64 wine wine64 cmake make pkg-config dpkg-dev xz-utils)
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  "${SUDO[@]}" apt-get update -q >&2
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >&2
fi
CC=$triple-gcc-posix
CXX=$triple-g++-posix
AR=$triple-ar
for t in "$CC" "$CXX" "$AR" "$triple-objdump"; do
  command -v "$t" >/dev/null || { log "$t not found after installing mingw-w64"; exit 1; }
done

# --- cache key -----------------------------------------------------------------
# $1: lines "PACKAGE VERSION" (upstream part, as deb-source.sh prints it).
manifest() {
  printf '%s\n' "$1"
  echo "windows-deps.sh $(sha256sum <"${BASH_SOURCE[0]}" | cut -d' ' -f1)"
  echo "toolchain $(sha256sum <"$toolchain" | cut -d' ' -f1)"
  dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix \
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
}
prefix_for() { echo "$root/windows-x64-$(manifest "$1" | sha256sum | cut -c1-16)"; }

newest_listed() {
  { apt-cache showsrc "$1" 2>/dev/null || true; } |
    awk '/^Version:/ { print $2 }' | sort -rV | sed -n '1 { s/^[0-9]*://; p }'
}
# deb-source.sh fetches the newest version the archive lists, or an older one
# when the mirror lists a version whose files it does not serve yet. What was
# served in place of what was listed is noted here, and trusted for a day.
served=$root/windows-deps-served

# A prefix built from the versions a fetch would bring is taken without
# fetching anything.
expected=
for pkg in "${sources[@]}"; do
  v=$(newest_listed "$pkg")
  [ -n "$v" ] || { expected=; break; }
  if [ -n "$(find "$served" -mmin -1440 2>/dev/null)" ]; then
    s=$(awk -v p="$pkg" -v l="$v" '$1 == p && $2 == l { print $3 }' "$served")
    v=${s:-$v}
  fi
  expected+="$pkg $v"$'\n'
done
if [ -n "$expected" ]; then
  prefix=$(prefix_for "${expected%$'\n'}")
  if [ -d "$prefix" ]; then
    log "reusing $prefix"
    echo "$prefix"
    exit 0
  fi
fi

# --- sources -----------------------------------------------------------------
mkdir -p "$root"
work=$(mktemp -d "$root/.build.XXXXXX")
buildlog=$work/build.log
: >"$buildlog"
cleanup() {
  local rc=$? failed_log=$root/windows-deps-failed.log
  if [ $rc -ne 0 ]; then
    cp "$buildlog" "$failed_log" 2>/dev/null || true
    tail -n 40 "$buildlog" >&3 2>/dev/null || true
    log "failed (exit $rc); build log: $failed_log"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

log "fetching the source packages"
fetched=$("$here/deb-source.sh" "$work/src" "${sources[@]}" 2>>"$buildlog")
declare -A dir
versions=
while read -r pkg version d; do
  dir[$pkg]=$d
  versions+="$pkg $version"$'\n'
done <<<"$fetched"
for pkg in "${sources[@]}"; do
  [ -n "${dir[$pkg]:-}" ] || { log "deb-source.sh gave no source for $pkg"; exit 1; }
done
versions=${versions%$'\n'}
while read -r pkg version; do
  echo "$pkg $(newest_listed "$pkg") $version"
done <<<"$versions" >"$served.$$"
mv "$served.$$" "$served"
prefix=$(prefix_for "$versions")

# One build at a time: a second run waits, then finds the first one's prefix.
exec 9>"$root/.windows-deps.lock"
if ! flock -n 9; then
  log "waiting for another windows-deps.sh run to finish"
  flock 9
fi
if [ -d "$prefix" ]; then
  log "reusing $prefix"
  echo "$prefix"
  exit 0
fi
# What a killed run left behind.
find "$root" -maxdepth 1 -name '.build.*' ! -path "$work" -mmin +1440 -exec rm -rf {} +

log "building into $prefix ($(echo "$versions" | paste -sd, - | sed "s/,/, /g"))"
log "build log: $buildlog"
# Everything is configured for its final place and installed under $dest
# (DESTDIR), then renamed into place, so no file names the temporary folder.
dest=$work/dest
stage=$dest$prefix
mkdir -p "$stage/include" "$stage/lib/pkgconfig"
export PKG_CONFIG_LIBDIR=$stage/lib/pkgconfig PKG_CONFIG_PATH=
# The libraries are built against nothing but each other.
unset VELMORA_WINDOWS_PREFIX
cflags="-O2"

# Compiles C files in parallel: OUTDIR SOURCE... -- FLAGS...
compile() {
  local out=$1; shift
  local files=() pids=()
  while [ "$1" != "--" ]; do files+=("$1"); shift; done
  shift
  mkdir -p "$out"
  for f in "${files[@]}"; do
    "$CC" $cflags "$@" -c "$f" -o "$out/$(basename "${f%.c}").o" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
  done
  for p in "${pids[@]}"; do wait "$p"; done
}

build_zlib() {
  local src=${dir[zlib]} out=$work/obj/zlib version
  version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$src/zlib.h")
  compile "$out" "$src"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c -- -I"$src"
  "$AR" rcs "$stage/lib/libz.a" "$out"/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$stage/include/"
  cat >"$stage/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
exec_prefix=\${prefix}
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF
}

build_png() {
  local src=${dir[libpng1.6]} out=$work/obj/png version
  version=$(sed -n 's/^#define PNG_LIBPNG_VER_STRING "\(.*\)"/\1/p' "$src/png.h")
  cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
  compile "$out" "$src"/{png,pngerror,pngget,pngmem,pngpread,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c \
    -- -I"$src" -I"$stage/include"
  "$AR" rcs "$stage/lib/libpng16.a" "$out"/*.o
  ln -s libpng16.a "$stage/lib/libpng.a"
  mkdir -p "$stage/include/libpng16"
  for h in png.h pngconf.h pnglibconf.h; do
    cp "$src/$h" "$stage/include/libpng16/"
    ln -s "libpng16/$h" "$stage/include/$h"
  done
  # zlib under Requires, not Requires.private: only static libraries here, so
  # every link needs it.
  cat >"$stage/lib/pkgconfig/libpng16.pc" <<EOF
prefix=$prefix
exec_prefix=\${prefix}
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include/libpng16

Name: libpng
Description: Loads and saves PNG files
Version: $version
Requires: zlib
Libs: -L\${libdir} -lpng16
Cflags: -I\${includedir}
EOF
  ln -s libpng16.pc "$stage/lib/pkgconfig/libpng.pc"
}

build_sdl() {
  local src=${dir[libsdl2]} out=$work/obj/sdl pc=$stage/lib/pkgconfig/sdl2.pc
  cmake -S "$src" -B "$out" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
  cmake --build "$out" -j "$jobs"
  DESTDIR=$dest cmake --install "$out"
  # Debian's sdl2-config is made for its multiarch folders (it names
  # /usr/lib/libSDL2.a here): the .pc file and SDL's CMake package remain.
  rm -r "${stage:?}/bin"
  # SDL's mingw .pc adds -Dmain=SDL_main, which turns a main() whose file does
  # not include SDL.h into an undefined SDL_main, and -mwindows, which makes a
  # program without a console (no stdout, no stderr). Without them a plain
  # main() links as it is, and one whose file includes SDL.h still gets its
  # entry point from libSDL2main (-lmingw32 -lSDL2main stay in Libs).
  sed -i -e '/^Cflags:/s/ *-Dmain=SDL_main//g' -e '/^Libs:/s/ *-mwindows//g' "$pc"
  if grep -Eq -- '-Dmain=|-mwindows' "$pc" || ! grep -q -- '-lSDL2main' "$pc"; then
    echo "sdl2.pc is not as expected:" >&2; cat "$pc" >&2; return 1
  fi
}

build_openmpt() {
  local src=${dir[libopenmpt]} pc=$stage/lib/pkgconfig/libopenmpt.pc
  (
    cd "$src"
    ./configure --host="$triple" --prefix="$prefix" \
      --disable-shared --enable-static \
      --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
      --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
      --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2 \
      --without-sndfile --without-flac \
      CC="$CC" CXX="$CXX" CFLAGS="$cflags" CXXFLAGS="$cflags" \
      CXXSTDLIB_PCLIBSPRIVATE=-lstdc++
    make -j "$jobs"
    make install DESTDIR="$dest"
  )
  # Only static libraries here: what a static link needs (C++ library, ole32,
  # rpcrt4) goes into Libs, where CMake's IMPORTED_TARGET reads it too.
  local libs reqs
  libs=$(sed -n 's/^Libs.private: *//p' "$pc")
  reqs=$(sed -n 's/^Requires.private: *//p' "$pc")
  sed -i -e '/^Libs.private:/d' -e '/^Requires.private:/d' "$pc"
  [ -z "$libs" ] || sed -i "/^Libs:/s|\$| $libs|" "$pc"
  [ -z "$reqs" ] || echo "Requires: $reqs" >>"$pc"
}

# A program using all four, linked the way the Windows build links, must
# import nothing but Windows' own DLLs.
check_prefix() {
  local t=$work/check
  mkdir -p "$t"
  cat >"$t/check.c" <<'EOF'
#include <SDL.h>
#include <libopenmpt/libopenmpt.h>
#include <png.h>
#include <zlib.h>
#include <stdio.h>
int main(int argc, char **argv) {
  SDL_version v;
  (void)argc; (void)argv;
  SDL_GetVersion(&v);
  printf("SDL %d.%d.%d openmpt %x png %lu zlib %s\n", v.major, v.minor, v.patch,
         openmpt_get_library_version(), (unsigned long)png_access_version_number(),
         zlibVersion());
  return SDL_Init(0);
}
EOF
  # pkg-config reads the final prefix from the .pc files: its sysroot setting
  # points it at the staged copy.
  export PKG_CONFIG_SYSROOT_DIR=$dest
  # shellcheck disable=SC2046
  "$CC" $cflags -static -o "$t/check.exe" "$t/check.c" \
    $(pkg-config --static --cflags --libs sdl2 libopenmpt libpng zlib)
  "$triple-objdump" -p "$t/check.exe" | grep 'DLL Name' >"$t/imports"
  cat "$t/imports"
  if grep -Eiv 'DLL Name: (kernel32|user32|gdi32|winmm|imm32|ole32|oleaut32|version|setupapi|shell32|advapi32|msvcrt|rpcrt4|api-ms-win-[a-z0-9-]*)\.dll$' "$t/imports"; then
    echo "the check program imports DLLs other than Windows' own" >&2; return 1
  fi
}

{
  s=$SECONDS; build_zlib;    log "zlib built ($((SECONDS - s)) s)"
  s=$SECONDS; build_png;     log "libpng built ($((SECONDS - s)) s)"
  s=$SECONDS; build_sdl;     log "SDL2 built ($((SECONDS - s)) s)"
  s=$SECONDS; build_openmpt; log "libopenmpt built ($((SECONDS - s)) s)"

  # Static libraries only: no import libraries, DLLs or libtool files.
  find "$stage" \( -name '*.dll.a' -o -name '*.dll' -o -name '*.la' \) -print -delete
  for pc in sdl2 libopenmpt libpng zlib; do
    [ -f "$stage/lib/pkgconfig/$pc.pc" ] || { echo "no $pc.pc" >&2; exit 1; }
  done
  if grep -rlI -- "$work" "$stage"; then
    echo "files above name the temporary build folder" >&2; exit 1
  fi
  check_prefix
  manifest "$versions" >"$stage/velmora-windows-deps.txt"
} >>"$buildlog" 2>&1

mv -T "$stage" "$prefix"
rm -f "$root/windows-deps-failed.log"
log "done: $prefix"
echo "$prefix"
