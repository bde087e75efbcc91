#!/usr/bin/env bash
# Builds the libraries of the WebAssembly build (SDL2, libopenmpt, libpng,
# zlib) with Debian's emscripten, from Debian's source packages, as static
# libraries in one prefix with include/, lib/ and lib/pkgconfig/.
#   prefix=$(scripts/web-deps.sh | tail -n1)
# The prefix is kept outside the clone, in
#   ${VELMORA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora}/web-KEY
# where KEY covers the four source versions, the emscripten and clang
# versions and this script (less its comment lines), so a later run with the
# same inputs reuses it at once. Its path is the last line of standard output; everything else goes to
# standard error or to the build logs.
#
# What a consumer needs:
#   export NODE_PATH=/usr/share/nodejs   # emscripten's tools load acorn from
#                                        # there when node is not Debian's
#   export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
#     (LIBDIR, not PATH: pkg-config must not fall back to the machine's own
#     sdl2.pc and libopenmpt.pc, whose x86-64 headers would then be used)
#   compile: $(pkg-config --cflags sdl2 libopenmpt libpng zlib) -fexceptions
#   link:    $(pkg-config --libs sdl2 libopenmpt libpng zlib) -fexceptions
#            -sALLOW_MEMORY_GROWTH=1, and for SDL's audio in a page
#            '-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=$autoResumeAudioContext,$dynCall'
#   run under node 18 or later: node --no-experimental-fetch program.js
#   emcmake cmake ... -DCMAKE_FIND_ROOT_PATH=$prefix
#     (emscripten's toolchain file searches for libraries, headers and
#     packages only below its roots, so pkg-config's -L paths, find_library
#     and find_package miss the prefix without it; with it, find_package(SDL2)
#     finds this SDL2 and not the sysroot's stand-in that asks for a port)
# EM_CACHE stays unset: Debian's emscripten ships every system library that
# these flags need in a frozen cache under /usr/share/emscripten and never
# writes there. Its ports (-sUSE_SDL=2, -sUSE_ZLIB=1, ...) download and must
# not be used.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
self=$here/$(basename "${BASH_SOURCE[0]}")
jobs=$(nproc 2>/dev/null || echo 2)
log() { echo "web-deps: $*" >&2; }

# --- tools ---------------------------------------------------------------------
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo -n); fi
needed=(emscripten cmake make pkg-config dpkg-dev)
missing=()
for p in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing ${missing[*]}"
  # Other builds may hold apt's lock for a while: wait for it.
  apt_opts=(-q -o DPkg::Lock::Timeout=600)
  "${SUDO[@]}" apt-get "${apt_opts[@]}" update >&2
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get "${apt_opts[@]}" install -y --no-install-recommends "${missing[@]}" >&2
fi
command -v node >/dev/null || { log "node is not on PATH; emscripten needs it"; exit 1; }
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

# Debian's emscripten keeps its system libraries in a frozen cache. A build that
# needed one it lacks fails ("FROZEN_CACHE is set, but cache file is missing")
# rather than building or downloading it, which is what we want here.
em_root=$(dirname "$(readlink -f "$(command -v emcc)")")
if ! grep -q '^FROZEN_CACHE *= *True' "$em_root/.emscripten" 2>/dev/null; then
  log "warning: emscripten's cache at $em_root is not frozen; system libraries may be built into it"
fi
em_version="$(dpkg-query -W -f='${Version}' emscripten), $(emcc -v 2>&1 | sed -n 2p)"

# --- sources -------------------------------------------------------------------
root=${VELMORA_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velmora}
mkdir -p "$root"
# One run at a time; a second waits and then finds the prefix built.
exec 9>"$root/.web-deps.lock"
if ! flock -n 9; then
  log "waiting for another web-deps.sh run to finish"
  flock 9
fi

sources=(libsdl2 libopenmpt libpng1.6 zlib)
fetch_log=$root/web-deps-fetch.log
if ! fetched=$("$here/deb-source.sh" "$root/src" "${sources[@]}" 2>"$fetch_log"); then
  cat "$fetch_log" >&2
  exit 1
fi
declare -A dir version
while read -r pkg ver path; do
  version[$pkg]=$ver
  dir[$pkg]=$path
done <<<"$fetched"
for pkg in "${sources[@]}"; do
  [ -n "${dir[$pkg]:-}" ] || { log "deb-source.sh gave no source for $pkg"; exit 1; }
done

key=$( {
  for pkg in "${sources[@]}"; do echo "$pkg ${version[$pkg]}"; done
  echo "emscripten $em_version"
  grep -v '^[[:space:]]*#' "$self" | sha256sum
} | sha256sum | cut -c1-16)
prefix=$root/web-$key
stamp=$prefix/web-deps.txt

report_env() {
  log "prefix $prefix"
  log "consumer environment: NODE_PATH=$NODE_PATH PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig (EM_CACHE unset)"
}
if [ -f "$stamp" ]; then
  report_env
  echo "$prefix"
  exit 0
fi

# --- build ---------------------------------------------------------------------
# Everything is built below $work and installed into $stage$prefix, then moved
# to $prefix in one rename, so a prefix that exists is complete.
work=$(mktemp -d "$root/.web-build.XXXXXX")
stage=$work/stage
out=$stage$prefix
logs=$work/logs
failed_logs=$root/web-deps-failed-logs
cleanup() {
  local rc=$?
  if [ $rc -ne 0 ] && [ -d "$logs" ]; then
    rm -rf "$failed_logs"
    cp -r "$logs" "$failed_logs"
    log "build failed; logs in $failed_logs"
    for f in "$logs"/*.log; do
      [ -f "$f" ] || continue
      echo "--- last lines of $(basename "$f")" >&2
      tail -n 15 "$f" >&2
    done
  fi
  [ -z "${sdl_pid:-}" ] || { kill -- -"$sdl_pid" 2>/dev/null; wait "$sdl_pid" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work/src" "$logs" "$out/include" "$out/lib/pkgconfig"
# Private copies: the build patches headers and must not depend on what else
# touches the shared source folder.
for pkg in "${sources[@]}"; do
  cp -a "${dir[$pkg]}" "$work/src/$pkg"
done

opt=-O2

# compile OUTDIR FLAGS... -- FILES...: one object per C file, $jobs at a time.
compile() {
  local outdir=$1; shift
  local flags=()
  while [ "$1" != -- ]; do flags+=("$1"); shift; done
  shift
  mkdir -p "$outdir"
  # shellcheck disable=SC2016
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} sh -c \
    'f=$1; shift; o=$(basename "$f" .c).o; echo "emcc $* -c $f" && emcc "$@" -c "$f" -o "$0/$o"' \
    "$outdir" {} "${flags[@]}"
}

# SDL2's configure step runs the compiler once for each check and takes
# minutes on one core, so it runs alongside the other libraries' builds.
# It runs in a process group of its own, so that a failure elsewhere can end it
# together with the compilers it started.
sdl_build=$work/build/sdl
setsid emcmake cmake -S "$work/src/libsdl2" -B "$sdl_build" -G "Unix Makefiles" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$opt -DNDEBUG" \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
  >"$logs/sdl-configure.log" 2>&1 </dev/null &
sdl_pid=$!

log "zlib ${version[zlib]}"
(
  src=$work/src/zlib
  # As zlib's own configure does on a POSIX system: z_off_t is off_t (64 bits
  # here, where long has 32) for the library and for everything that includes
  # the installed zconf.h alike.
  sed -i -E 's@^#ifdef (HAVE_UNISTD_H|HAVE_STDARG_H)([^A-Za-z_].*)?$@#if 1    /* \1 */@' "$src/zconf.h"
  [ "$(grep -c '^#if 1    /\* HAVE_' "$src/zconf.h")" -eq 2 ] || { echo "zconf.h: HAVE_UNISTD_H/HAVE_STDARG_H lines not found"; exit 1; }
  compile "$work/build/zlib" $opt -- \
    "$src"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
  emar rcs "$out/lib/libz.a" "$work/build/zlib"/*.o
  cp "$src/zlib.h" "$src/zconf.h" "$out/include/"
) >"$logs/zlib.log" 2>&1
zlib_version=$(sed -n 's/^#define ZLIB_VERSION "\(.*\)"/\1/p' "$out/include/zlib.h")
cat >"$out/lib/pkgconfig/zlib.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: zlib
Description: zlib compression library
Version: $zlib_version
Libs: -L\${libdir} -lz
Cflags: -I\${includedir}
EOF

log "libpng ${version[libpng1.6]}"
(
  src=$work/src/libpng1.6
  cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
  compile "$work/build/png" $opt -I"$out/include" -- \
    "$src"/{png,pngerror,pngget,pngmem,pngpread,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c
  emar rcs "$out/lib/libpng16.a" "$work/build/png"/*.o
  ln -s libpng16.a "$out/lib/libpng.a"
  mkdir -p "$out/include/libpng16"
  for h in png.h pngconf.h pnglibconf.h; do
    cp "$src/$h" "$out/include/libpng16/"
    ln -s "libpng16/$h" "$out/include/$h"
  done
) >"$logs/libpng.log" 2>&1
png_version=$(sed -n 's/^#define PNG_LIBPNG_VER_STRING "\(.*\)"/\1/p' "$out/include/libpng16/png.h")
cat >"$out/lib/pkgconfig/libpng16.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include/libpng16

Name: libpng
Description: Loads and saves PNG files
Version: $png_version
Requires: zlib
Libs: -L\${libdir} -lpng16
Cflags: -I\${includedir}
EOF
ln -s libpng16.pc "$out/lib/pkgconfig/libpng.pc"

log "libopenmpt ${version[libopenmpt]}"
(
  mkdir -p "$work/build/openmpt"
  cd "$work/build/openmpt"
  # configure knows no emscripten host; a 32-bit Linux one gives the right
  # answers (ILP32, little endian) and emconfigure supplies the tools.
  emconfigure "$work/src/libopenmpt/configure" \
    --host=i686-pc-linux-gnu --build=x86_64-pc-linux-gnu --prefix="$prefix" \
    --disable-shared --enable-static \
    --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
    --without-portaudio --without-portaudiocpp --without-sndfile --without-flac \
    --without-pulseaudio --without-sdl2 \
    CFLAGS="$opt" CXXFLAGS="$opt -fexceptions" LDFLAGS="-fexceptions"
  make -j"$jobs"
  make install DESTDIR="$stage"
) >"$logs/libopenmpt.log" 2>&1
rm -f "$out"/lib/*.la

log "SDL2 ${version[libsdl2]} (waiting for its configure step)"
wait "$sdl_pid" || { sdl_pid=; log "SDL2's configure step failed"; exit 1; }
sdl_pid=
(
  cmake --build "$sdl_build" -j "$jobs"
  DESTDIR="$stage" cmake --install "$sdl_build"
) >"$logs/sdl.log" 2>&1

# --- check ---------------------------------------------------------------------
# Every library links into a program that runs under node, through the .pc
# files (PKG_CONFIG_SYSROOT_DIR points them at the stage), and an exception
# thrown inside libopenmpt is caught by its caller.
log "checking the libraries"
(
  cd "$work"
  cat >check.cpp <<'EOF'
#include <SDL.h>
#include <libopenmpt/libopenmpt.hpp>
#include <png.h>
#include <zlib.h>
#include <cstdio>
#include <string>
#include <vector>
int main(int, char**) {
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  std::string what;
  try {
    std::vector<char> junk(64, 'x');
    openmpt::module module(junk);
  } catch (const openmpt::exception& e) {
    what = e.what();
  }
  std::printf("SDL %d.%d.%d, libopenmpt %s, libpng %u, zlib %s, caught: %s\n",
              sdl.major, sdl.minor, sdl.patch,
              openmpt::string::get("library_version").c_str(),
              static_cast<unsigned>(png_access_version_number()), zlibVersion(),
              what.c_str());
  return what.empty() ? 1 : 0;
}
EOF
  export PKG_CONFIG_LIBDIR=$out/lib/pkgconfig PKG_CONFIG_SYSROOT_DIR=$stage
  pc=(sdl2 libopenmpt libpng zlib)
  # shellcheck disable=SC2046
  em++ -std=c++20 -fexceptions $(pkg-config --cflags "${pc[@]}") -c check.cpp -o check.o
  # shellcheck disable=SC2046
  em++ -fexceptions -sALLOW_MEMORY_GROWTH=1 check.o $(pkg-config --libs "${pc[@]}") -o check.js
  # Under node 18 and later the output of this emscripten loads its wasm with
  # fetch(), which takes no file path.
  node_flags=()
  if node --no-experimental-fetch -e 0 2>/dev/null; then node_flags=(--no-experimental-fetch); fi
  node "${node_flags[@]}" check.js
) >"$logs/check.log" 2>&1
sed -n '$p' "$logs/check.log" | sed 's/^/web-deps: /' >&2

cat >"$out/web-deps.txt" <<EOF
Static libraries built with emscripten by scripts/web-deps.sh.
sources: $(for pkg in "${sources[@]}"; do printf '%s %s; ' "$pkg" "${version[$pkg]}"; done)
emscripten: $em_version
flags: $opt (C++: $opt -fexceptions)
environment: NODE_PATH=/usr/share/nodejs PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
CMake: emcmake cmake -DCMAKE_FIND_ROOT_PATH=$prefix ...
EOF

rm -rf "$failed_logs"
# Runs hold the lock, so a folder there without its web-deps.txt is a remnant
# (of a copy or a clean-up cut short), never one that is being built.
[ ! -e "$prefix" ] || rm -rf "$prefix"
mv -T "$out" "$prefix"
report_env
echo "$prefix"
