#!/usr/bin/env bash
# Every data file of the show broken in turn on a copy of the data folder:
# missing, empty, cut short and malformed. Each case runs the show headless
# from the scene that reads the file, for a few frames, and checks the exit
# code and what it said. docs/broken-data.md is the table these rows test.
set -u
velmora=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -rL "$source_dir/data" "$work/pristine"
fail=0
cases=0

# One case: FILE (in the data folder) HOW SCENE FRAMES CODE EXPECT
#   HOW     missing | empty | cut:N (drop the last N bytes, landing inside a
#           line's last word) | half (keep the first half) | text:BYTES (the file
#           becomes these printf bytes) | gen:COMMAND (the file becomes what
#           the shell command prints) | fifo | device (/dev/zero, which never
#           ends) | socket | ioerror (a link to /proc/self/mem, whose first
#           read fails with EIO) | huge (a sparse file of 3 GiB) | loop (a
#           link to itself: nothing in or under it can be opened)
#   EXPECT  an extended regular expression the program's output must match;
#           "silent" for no output at all. FILE stands for the broken file's
#           path, so every message is checked to name it.
broken() {
  local file=$1 how=$2 scene=$3 frames=$4 code=$5 expect=$6
  cases=$((cases + 1))
  rm -rf "$work/data"
  cp -r "$work/pristine" "$work/data"
  local path="$work/data/$file"
  case $how in
    missing) rm -f "$path" ;;
    empty) : >"$path" ;;
    cut:*) head -c "$(($(stat -c %s "$path") - ${how#cut:}))" "$path" >"$work/cut" && mv "$work/cut" "$path" ;;
    half) head -c "$(($(stat -c %s "$path") / 2))" "$path" >"$work/cut" && mv "$work/cut" "$path" ;;
    text:*) printf "${how#text:}" >"$path" ;;
    gen:*) bash -c "${how#gen:}" >"$path" ;;
    fifo) rm -f "$path" && mkfifo "$path" ;;
    device) rm -f "$path" && ln -s /dev/zero "$path" ;;
    socket) rm -f "$path" && python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$path" ;;
    ioerror) rm -f "$path" && ln -s /proc/self/mem "$path" ;;
    huge) truncate -s 3G "$path" ;;
    loop) rm -rf "$path" && ln -s "$(basename "$path")" "$path" ;;
  esac
  # A file that is not a file must never make the show wait: 120 s is a hang.
  timeout 120 "$velmora" --headless --seed 1 --data "$work/data" --scene "$scene" --frames "$frames" \
    >"$work/out" 2>&1
  local rc=$? said ok=1
  said=$(tr '\n\r' '  ' <"$work/out")
  [ "$rc" -eq "$code" ] || ok=0
  if [ "$expect" = silent ]; then
    [ -s "$work/out" ] && ok=0
  else
    local pattern=${expect//FILE/$(printf '%s' "$path" | sed 's/[.[\*^$()+?{|]/\\&/g')}
    grep -Eq -- "$pattern" <<<"$said" || ok=0
  fi
  if [ $ok -eq 1 ]; then
    echo "ok: $file $how -> exit $rc"
  else
    echo "FAIL: $file $how: exit $rc (expected $code), said: '$said' (expected: $expect)"
    fail=1
  fi
}

# Palettes, read at start-up: every one must be there and parse.
pal=pal/pal_7.tpal
broken $pal missing 2 1 1 'FILE: palette file missing: the show needs pal_0\.tpal to pal_255\.tpal'
broken $pal empty 2 1 0 silent  # defines no entry: repeats the palette before it
broken $pal cut:4 2 1 1 "FILE:[0-9]+: '[0-9A-Fa-f]{3}' is not a colour RRGGBB"
broken $pal 'text:0=000000\n1,020805\nx=50DCC4\n' 2 1 1 "FILE:3: 'x' is not a valid integer value"
broken pal/pal_0.tpal 'text:300=FFFFFF\n' 2 1 1 'FILE:1: palette index 300 is outside 0\.\.255'

# Scene pictures: a missing one is skipped, a broken one stops the show.
for pic in 9:1 10:2 7:3 11:4 12:5; do
  file=gfx/${pic%:*}.png scene=${pic#*:}
  broken "$file" missing "$scene" 2 0 silent
  broken "$file" empty "$scene" 1 1 'FILE: not a PNG picture \(no PNG signature\)'
  broken "$file" half "$scene" 1 1 'FILE: not a valid PNG picture: '
  broken "$file" 'text:\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\xff\xff\0\0\xff\xff\x08\x06\0\0\0\0\0\0\0' "$scene" 1 1 \
    'FILE: the picture is 65535 x 65535, larger than 8192 x 8192'
done

# Fonts: a font that does not load is named on one line; the show goes on
# without its letters. A font cut short loads, its missing bytes blank.
for font in zodizurav.hft:1 font1.hft:5; do
  file=${font%:*} scene=${font#*:}
  broken "$file" missing "$scene" 30 0 '^Font FILE not loaded: Invalid file header\. $'
  broken "$file" empty "$scene" 30 0 '^Font FILE not loaded: Invalid file header\. $'
  broken "$file" half "$scene" 300 0 silent
  broken "$file" 'text:HFNT\x07' "$scene" 30 0 '^Font FILE not loaded: File format revision \(7\) unsupported\. $'
  broken "$file" 'text:HFNT\x00\x10\x02' "$scene" 30 0 '^Font FILE not loaded: Packing method \(2\) unsupported\. $'
done

# Text pages: any bytes are text; only a file that cannot be read stops the show.
for page in otter:1 credits:5; do
  file=${page%:*} scene=${page#*:}
  broken "$file" missing "$scene" 1 1 'FILE: The text file cannot be opened\.'
  broken "$file" empty "$scene" 300 0 silent
  broken "$file" half "$scene" 300 0 silent
  broken "$file" 'text:\x01\xff\x7f@\n@\r\r\n\x00after the end' "$scene" 300 0 silent
done

# The vector scroller's text: anything goes; no text scrolls blanks.
broken vectorscroll missing 3 120 0 silent
broken vectorscroll empty 3 120 0 silent
broken vectorscroll half 3 120 0 silent
broken vectorscroll 'text:\x00\xff\r\n!@#\n' 3 120 0 silent

# Vector objects, read at start-up and drawn in scenes 3 and 4: a missing file
# leaves the object empty (nothing is drawn); a broken one stops the show.
broken cube.vec missing 3 60 0 silent
broken cube.vec empty 3 1 1 "FILE: '' is not a valid integer value"
broken cube.vec cut:3 3 1 1 "FILE:[0-9]+: '' is not a valid integer value"
broken cube.vec 'text:bounds=5,5\ndimensions=3\n!cube\n1,2,3,9\n\n1=0,0,0\n2=1,0,0\n3=1,1,0\n' 3 1 1 \
  'FILE:4: face names vertex 9, but the object has 3 vertices'
broken cube.vec 'text:bounds=5,5\ndimensions=3\n!cube\n1,2,3\n' 3 1 1 'FILE:4: List index out of bounds \(4\)'
broken letters.vec missing 3 120 0 silent
broken letters.vec empty 3 120 0 silent  # no object header: no letters
broken letters.vec cut:2 3 1 1 "FILE:[0-9]+: '' is not a valid integer value"
broken letters.vec 'text:bounds=4,4\n!a\n0,0;4,x\n' 3 1 1 "FILE:3: 'x' is not a valid integer value"

# Music modules: a module that does not load is named on one line, its message
# box text follows, and the show goes on in silence.
for module in riviri08.it:2 riviri03.it:3; do
  file=${module%:*} scene=${module#*:}
  opened='^Music FILE not loaded: The file could not be opened\. Velmora: Error loading music:   The file could not be opened\. $'
  format='^Music FILE not loaded: The file format is not recognised/supported\. Velmora: Error loading music:   The file format is not recognised/supported\. $'
  broken "$file" missing "$scene" 30 0 "$opened"
  broken "$file" empty "$scene" 30 0 "$format"
  broken "$file" half "$scene" 30 0 silent  # libopenmpt plays what is there
  broken "$file" cut:$(($(stat -c %s "$work/pristine/$file") - 100)) "$scene" 30 0 "$format"
  broken "$file" 'text:IMPM\xff\xff\xff\xff' "$scene" 30 0 "$format"
done

# Files that are not files, read errors and files over their size limit,
# for every kind of data file. None may make the show wait or read gigabytes.
for pal in pal/pal_7.tpal:2; do
  file=${pal%:*} scene=${pal#*:}
  for how in fifo device socket; do
    broken "$file" $how "$scene" 1 1 'FILE: palette file is not a regular file: the show needs pal_0\.tpal to pal_255\.tpal'
  done
  broken "$file" ioerror "$scene" 1 1 'FILE: cannot read the palette file: Input/output error'
  broken "$file" huge "$scene" 1 1 'FILE: larger than the limit of 1 MiB for a palette file'
done
for how in fifo device socket; do
  broken gfx/10.png $how 2 1 1 'FILE: cannot open the picture: it is not a regular file \(a pipe, a device or a socket\)'
  broken zodizurav.hft $how 1 30 0 '^Font FILE not loaded: Invalid file header\. $'
  broken otter $how 1 1 1 'FILE: The text file cannot be opened: it is not a regular file \(a pipe, a device or a socket\)'
  broken vectorscroll $how 3 60 0 silent
  broken cube.vec $how 3 60 0 silent
  broken riviri08.it $how 2 30 0 '^Music FILE not loaded: The file could not be opened: it is not a regular file \(a pipe, a device or a socket\)\. Velmora: Error loading music:   The file could not be opened\. $'
done
broken gfx/10.png ioerror 2 1 1 'FILE: cannot read the picture: Input/output error'
broken gfx/10.png huge 2 1 1 'FILE: larger than the limit of 64 MiB for a picture'
broken zodizurav.hft ioerror 1 30 0 '^Font FILE not loaded: Read error: Input/output error\. $'
broken zodizurav.hft huge 1 30 0 '^Font FILE not loaded: File larger than the limit of 16 MiB for a font\. $'
broken credits ioerror 5 1 1 'FILE: The text file cannot be read: Input/output error'
broken credits huge 5 1 1 'FILE: larger than the limit of 1 MiB for a text page'
broken vectorscroll ioerror 3 1 1 'FILE: read error: Input/output error'
broken vectorscroll huge 3 1 1 'FILE: larger than the limit of 1 MiB for the scroll text'
broken letters.vec ioerror 3 1 1 'FILE: cannot read the file: Input/output error'
broken letters.vec huge 3 1 1 'FILE: larger than the limit of 1 MiB for a vector object file'
broken riviri03.it ioerror 3 30 0 '^Music FILE not loaded: The file could not be opened: read error: Input/output error\. Velmora: Error loading music:   The file could not be opened\. $'
broken riviri03.it huge 3 30 0 '^Music FILE not loaded: The file could not be opened: larger than the limit of 64 MiB for a music module\. Velmora: Error loading music:   The file could not be opened\. $'

# A module whose samples would take more memory than any real one is refused
# before the player decodes it: 3999 sample headers in 16 KB, all on one
# compressed block and each declaring 16 M 16-bit samples.
cat >"$work/greedy_it.py" <<'PY'
import struct, sys
count = 3999
table = 0xC0 + 1
header = table + 4 * count
module = bytearray(header + 0x50 + 16)
module[0:4] = b"IMPM"
struct.pack_into("<HHHH", module, 0x20, 1, 0, count, 0)  # orders, instruments, samples, patterns
struct.pack_into("<HH", module, 0x28, 0x0214, 0x0214)
module[0x30:0x34] = bytes([128, 48, 6, 125])
module[0xC0] = 255  # the order list: its end
for i in range(count):
    struct.pack_into("<I", module, table + 4 * i, header)
module[header:header + 4] = b"IMPS"
module[header + 0x12] = 0x0B  # data, 16-bit, compressed
struct.pack_into("<I", module, header + 0x30, 1 << 24)
struct.pack_into("<I", module, header + 0x48, header + 0x50)
struct.pack_into("<H", module, header + 0x50, 14)
sys.stdout.buffer.write(module)
PY
broken riviri08.it "gen:python3 '$work/greedy_it.py'" 2 30 0 \
  '^Music FILE not loaded: There is insufficent memory: its 3999 samples would take 127968 MiB once decoded, more than the limit of 256 MiB for a music module\. Velmora: Error loading music:  There is insufficent memory\. $'

# The palette folder as a link to itself: the first palette cannot be opened,
# and the message says why rather than that the file is missing.
broken pal loop 2 1 1 'FILE/pal_0\.tpal: cannot open the palette file: Too many levels of symbolic links $'

# Large vector objects are refused at load, so that a frame keeps its time.
vec3d='printf "bounds=5,5\ndimensions=3\n!cube\n"'
broken cube.vec "gen:$vec3d; for i in \$(seq 257); do echo 1,2,3; done; printf '\n1=0,0,0\n2=1,0,0\n3=1,1,0\n'" 3 1 1 \
  'FILE:260: more than 256 faces in one object'
broken cube.vec "gen:$vec3d; seq -s, 65; printf '\n1=0,0,0\n'" 3 1 1 'FILE:4: a face of 65 vertices; a face has at most 64'
broken cube.vec "gen:$vec3d; printf '1,2,3\n\n'; for i in \$(seq 300); do echo \$i=0,0,0; done" 3 1 1 \
  'FILE:262: more than 256 vertices in one object'

# Bad text is quoted safely: controls escaped, a long line cut.
broken pal/pal_0.tpal "gen:printf '0=000000\\n\\x1b[2J'; yes 7 | head -n 100000 | tr -d '\\n'" 2 1 1 \
  "^Velmora: FILE:2: '\\\\x1B\\[2J7{76}\\.\\.\\.' is not a valid integer value $"

# A UTF-8 byte-order mark at the start of a text file is skipped: the show
# plays exactly as without it (the same frame hashes).
with_bom() {
  local file=$1 scene=$2 frames=$3 ok=1
  cases=$((cases + 1))
  rm -rf "$work/data"
  cp -r "$work/pristine" "$work/data"
  "$velmora" --headless --seed 1 --data "$work/data" --scene "$scene" --frames "$frames" \
    --frame-hash "$work/plain.hash" >"$work/out" 2>&1 || ok=0
  { printf '\xef\xbb\xbf'; cat "$work/pristine/$file"; } >"$work/data/$file"
  "$velmora" --headless --seed 1 --data "$work/data" --scene "$scene" --frames "$frames" \
    --frame-hash "$work/bom.hash" >>"$work/out" 2>&1 || ok=0
  [ -s "$work/out" ] && ok=0
  cmp -s "$work/plain.hash" "$work/bom.hash" || ok=0
  if [ $ok -eq 1 ]; then
    echo "ok: $file with a byte-order mark plays as without"
  else
    echo "FAIL: $file with a byte-order mark: $(tr '\n' ' ' <"$work/out") (hashes differ or exit non-zero)"
    fail=1
  fi
}
with_bom pal/pal_223.tpal 1 90
with_bom otter 1 400
with_bom credits 5 400
with_bom vectorscroll 3 400
with_bom cube.vec 3 60
with_bom letters.vec 3 400

# The data folder itself: missing, a file (--data naming one), or a name with
# a line break and an escape, which the message quotes and escapes.
data_folder() {
  local data=$1 code=$2 expect=$3
  cases=$((cases + 1))
  "$velmora" --headless --seed 1 --data "$data" --scene 2 --frames 1 >"$work/out" 2>&1
  local rc=$? said
  said=$(cat "$work/out")
  if [ "$rc" -eq "$code" ] && [ "$said" = "$expect" ]; then
    echo "ok: data folder $(printf '%q' "$data") -> exit $rc"
  else
    echo "FAIL: data folder $(printf '%q' "$data"): exit $rc (expected $code), said: '$said' (expected: '$expect')"
    fail=1
  fi
}
data_folder "$work/none" 1 "Velmora: $work/none: no such data folder"
data_folder "$work/pristine/otter" 1 "Velmora: $work/pristine/otter: the data folder is not a folder"
odd=$work/$'two\nlines\e[2J'
rm -rf "$work/data" && cp -r "$work/pristine" "$odd" && rm "$odd/pal/pal_7.tpal"
data_folder "$odd" 1 \
  "Velmora: '$work/two\\nlines\\x1B[2J/pal/pal_7.tpal': palette file missing: the show needs pal_0.tpal to pal_255.tpal"
rm -rf "$odd"

# Memory running out while a file is read names the file: a picture of
# 8192 x 8192 (256 MiB of pixels in 256 KB of file) under a limit of 400 MB
# of address space. The sanitizer build reserves terabytes of address space
# and cannot run under such a limit.
if ldd "$velmora" 2>/dev/null | grep -q libasan; then
  echo "skipped: out of memory while loading a picture (sanitizer build)"
else
  cases=$((cases + 1))
  rm -rf "$work/data" && cp -r "$work/pristine" "$work/data"
  python3 - "$work/data/gfx/10.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
side = 8192
pack = zlib.compressobj(9)
rows = b"".join(pack.compress(bytes(1 + side * 4)) for _ in range(side)) + pack.flush()
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
open(sys.argv[1], "wb").write(png + chunk(b"IDAT", rows) + chunk(b"IEND", b""))
PY
  (ulimit -v 400000 && exec "$velmora" --headless --seed 1 --data "$work/data" --scene 2 --frames 1) >"$work/out" 2>&1
  rc=$?
  if [ $rc -eq 1 ] && [ "$(cat "$work/out")" = "Velmora: $work/data/gfx/10.png: out of memory while loading it" ]; then
    echo "ok: out of memory while loading a picture -> exit 1"
  else
    echo "FAIL: out of memory while loading a picture: exit $rc, said: '$(cat "$work/out")'"
    fail=1
  fi
fi

echo "$cases cases"
exit $fail
