#!/usr/bin/env bash
# The manual pages render without a single warning, and the tool's table of run steps is the
# code's. Its list of failures is checked against the failure table by the failures test.
# Usage: manual_page_test.sh SOURCE_DIR. Exit status 77 means skipped.
set -euo pipefail
source=$1
page=$source/docs/brenthusk.1

if ! command -v groff >/dev/null; then
  echo "skipped: groff is not installed"
  exit 77
fi
status=0
for checked in "$page" "$source/docs/brenthusk-cmd.1"; do
  for device in utf8 ascii; do
    warnings=$(groff -man -T"$device" -ww -z "$checked" 2>&1)
    if [ -n "$warnings" ]; then
      echo "FAILED: groff -T$device warns on $checked:"
      echo "$warnings"
      status=1
    fi
  done
done

# Each run step is listed as: .IP <four hex digits> 6
code_steps=$(sed -n 's/^  [a-z_]* = 0x\([0-9A-F]*\),$/\1/p' \
  "$source/src/services/run_steps.h" | sort)
page_steps=$(sed -n 's/^\.IP \([0-9A-F]\{4\}\) 6$/\1/p' "$page" | sort)
[ -n "$code_steps" ] || { echo "FAILED: no run steps found in the code"; exit 1; }
if [ "$code_steps" != "$page_steps" ]; then
  echo "FAILED: the page's run steps differ from the code's (< code, > page):"
  diff <(echo "$code_steps") <(echo "$page_steps") || true
  status=1
fi
exit $status
