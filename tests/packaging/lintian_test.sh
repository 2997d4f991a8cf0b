#!/usr/bin/env bash
# Debian's own checker passes the .deb that the build tree packages: no error, no warning.
# Usage: lintian_test.sh BUILD_DIR. Exit status 77 means skipped.
set -euo pipefail
build=$1

for tool in cpack dpkg-deb lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAILED: cpack"; exit 1; }
debs=("$scratch"/brenthusk_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAILED: expected one .deb"; exit 1; }

# Run as root (as CI is), lintian wants to be told that this is meant.
as_root=()
[ "$(id -u)" -ne 0 ] || as_root=(--allow-root)
if ! lintian "${as_root[@]}" --fail-on error,warning "${debs[0]}"; then
  echo "FAILED: lintian reports the errors or warnings above"
  exit 1
fi
echo "lintian: no errors, no warnings"
