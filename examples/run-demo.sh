#!/usr/bin/env bash
# Runs the tool on a scratch copy of examples/demo and shows what it left behind.
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")/.." && pwd)
tool="$here/$build/brenthusk"
scratch="$here/demo-run"

rm -rf "$scratch"
cp -r "$here/examples/demo" "$scratch"
cd "$scratch"

echo "== the list: $scratch/VOXLIST.LST"
cat -A VOXLIST.LST
echo
echo "== first a look: $tool --preview (writes nothing)"
"$tool" --preview </dev/null
echo
echo "== running $tool"
set +e
"$tool" </dev/null >console.out 2>&1
status=$?
set -e
echo "console output: $(wc -c <console.out) bytes"
cat console.out
rm console.out
echo "exit status: $status"
echo
echo "== files left behind"
ls -l
echo
echo "== !SUMMARY.TXT"
cat '!SUMMARY.TXT'
echo
show_byte() { # file offset width
  printf '%-13s offset %6d: ' "$1" "$2"
  od -An -tu1 -j "$2" -N "$3" "$1"
}
echo "== patched bytes (decimal)"
show_byte SURFACE.DAT 450 1
show_byte SURFACE.DAT 300 1
show_byte SURFACE.DAT 257 1
show_byte SURFACE.DAT 1000 1
show_byte VOXEL.DAT 900 2
show_byte VOXEL.DAT 600 2
show_byte VOXEL.DAT 514 2
show_byte VOXEL.DAT 2000 2
show_byte TILES001.ART $((1043 + 4 * 194)) 1
show_byte TILES001.ART $((1043 + 4 * 44)) 1
show_byte TILES001.ART $((1043 + 4 * 1)) 1
show_byte TILES003.ART $((1043 + 4 * 232)) 1
echo
if [ -e VOXLIST.LST ]; then echo "the list is still there"; else echo "the list is gone: it cannot be applied twice"; fi
