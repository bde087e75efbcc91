#!/usr/bin/env bash
# The installed program: `cmake --install` into a fresh prefix puts the
# program, its data and its files where they belong, and the program finds
# its data from there, run from an unrelated folder, without --data.
set -u
velmora=$(realpath "$1") build=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; else echo "ok: $1"; fi; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
check "cmake --install succeeds" '[ $? -eq 0 ] || { cat "$work/install.log"; false; }'
for f in bin/velmora share/velmora/data/pal/pal_0.tpal share/velmora/data/riviri08.it \
  share/applications/velmora.desktop share/icons/hicolor/256x256/apps/velmora.png share/man/man6/velmora.6.gz \
  share/doc/velmora/LICENSE share/doc/velmora/COPYING share/doc/velmora/data-LICENSE \
  share/doc/velmora/data-FONTS-LICENSE; do
  check "installed: $f" '[ -f "$prefix/$f" ]'
done

mkdir "$work/elsewhere"
cd "$work/elsewhere"
"$prefix/bin/velmora" --headless --seed 1 --frames 30 --dump-frame 30=frame.png >"$work/out" 2>&1
code=$?
check "the installed program plays from an unrelated folder (exit $code)" '[ $code -eq 0 ] || { cat "$work/out"; false; }'
check "and writes its frame" '[ -s frame.png ]'
"$velmora" --headless --seed 1 --frames 30 --dump-frame 30="$work/built.png" >/dev/null 2>&1
check "the installed program draws what the built one draws" 'cmp -s frame.png "$work/built.png"'

# Through a symbolic link on the PATH, as a package manager might place it.
mkdir "$work/links"
ln -s "$prefix/bin/velmora" "$work/links/velmora"
PATH=$work/links:$PATH velmora --headless --frames 5 >"$work/out" 2>&1
check "through a link elsewhere, the program finds its data" '[ $? -eq 0 ] || { cat "$work/out"; false; }'

# --data still wins.
"$prefix/bin/velmora" --headless --frames 5 --data "$work/nowhere" >"$work/out" 2>&1
check "--data overrides the installed folder" '[ $? -eq 1 ] && grep -q "$work/nowhere: no such data folder" "$work/out"'

# Without its data the installed program says which folder it expected.
mv "$prefix/share/velmora" "$prefix/share/velmora.away"
"$prefix/bin/velmora" --headless --frames 5 >"$work/out" 2>&1
code=$?
check "without its data the installed program exits 1 (got $code)" '[ $code -eq 1 ]'
check "and names the installed data folder" 'grep -q "$prefix/share/velmora/data: no such data folder" "$work/out" || { cat "$work/out"; false; }'
mv "$prefix/share/velmora.away" "$prefix/share/velmora"

# One version number, from the project.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
check "--version says the project's version $version" '[ "$("$prefix/bin/velmora" --version)" = "Velmora $version" ]'
check "the manual page names the version" 'gzip -dc "$prefix/share/man/man6/velmora.6.gz" | grep -q "Velmora $version"'
check "the desktop entry starts velmora" 'grep -qx "Exec=velmora" "$prefix/share/applications/velmora.desktop"'

exit $fail
