#!/usr/bin/env bash
# Builds the Debian package and the tarball from a build tree, checks what they hold, then
# unpacks the .deb into a scratch root and applies the demo list with the installed tool,
# which must find the installed brenthusk-cmd beside itself to delete the list.
# Usage: installed_package_test.sh BUILD_DIR SOURCE_DIR. Exit status 77 means skipped.
set -euo pipefail
build=$1
source=$2

for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
if [ -e /COMMAND.COM ]; then
  echo "skipped: /COMMAND.COM would be used instead of the installed brenthusk-cmd"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAILED: $*"
  exit 1
}

cpack -G "DEB;TGZ" --config "$build/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/packages/brenthusk_*.deb)
tarballs=("$scratch"/packages/brenthusk-*.tar.gz)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
[ ${#tarballs[@]} -eq 1 ] && [ -f "${tarballs[0]}" ] || fail "expected one .tar.gz"
deb=${debs[0]}

# The release build links both programs statically: they need no library at all. Other
# builds (the sanitized one) need the C library.
depends=$(dpkg-deb -f "$deb" Depends)
if readelf -d "$build/brenthusk" | grep -q NEEDED; then
  [[ $depends == *"libc6 ("* ]] || fail "Depends lacks libc6: '$depends'"
  overrides=""
else
  [ -z "$depends" ] || fail "static programs depend on nothing, not: '$depends'"
  overrides=$'\nshare/lintian/overrides/brenthusk'
fi

# Both packages hold the same installed tree.
expected="bin/brenthusk
bin/brenthusk-cmd
share/doc/brenthusk/LICENSE
share/doc/brenthusk/README.md
share/doc/brenthusk/changelog.gz
share/doc/brenthusk/copyright
share/doc/brenthusk/docs/DEVELOPING.md$overrides
share/man/man1/brenthusk-cmd.1.gz
share/man/man1/brenthusk.1.gz"
deb_files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort)
tar_files=$(tar -tzf "${tarballs[0]}" | grep -v '/$' | sed 's|^[^/]*/||' | sort)
[ "$deb_files" = "$expected" ] || fail "the .deb holds:"$'\n'"$deb_files"
[ "$tar_files" = "$expected" ] || fail "the .tar.gz holds:"$'\n'"$tar_files"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
game=$scratch/game
cp -r "$source/examples/demo" "$game"
cd "$game"
set +e
env -u COMSPEC "$root/usr/bin/brenthusk" </dev/null >"$scratch/console.out" 2>&1
status=$?
set -e
[ $status -eq 0 ] || { cat -A "$scratch/console.out"; fail "exit status $status"; }
[ ! -e VOXLIST.LST ] || fail "the list is still there"
[ -f '!SUMMARY.TXT' ] || fail "no report"
grep -q '^ BARREL.KVX TILES001     450   WOOD        5   No'$'\r''$' '!SUMMARY.TXT' ||
  fail "the report lacks the first record's row"
surface=$(od -An -tu1 -j 450 -N 1 SURFACE.DAT | tr -d ' ')
[ "$surface" = 3 ] || fail "SURFACE.DAT offset 450 holds '$surface', not 3"
echo "installed package applied the demo list"
