#!/usr/bin/env bash
# The layout table of docs/DEVELOPING.md names every file of the tree: each file under the
# folders below appears in the section "Layout" in backquotes, by its name, by its name
# without .h or .cpp, or as the end of a path. The data under fuzz/corpus/ and
# tests/fixtures/ is named by its folder.
# Usage: layout_table_test.sh SOURCE_DIR
set -euo pipefail
source=$1
layout=$(sed -n '/^## Layout$/,/^## /p' "$source/docs/DEVELOPING.md")
[ -n "$layout" ] || { echo "FAILED: docs/DEVELOPING.md has no section \"Layout\""; exit 1; }
status=0
while IFS= read -r -d '' file; do
  name=${file##*/}
  stem=${name%.cpp}
  stem=${stem%.h}
  if ! grep -qF -e "\`$name\`" -e "\`$stem\`" -e "/$name\`" <<<"$layout"; then
    echo "FAILED: ${file#"$source"/} is not named in the layout table of docs/DEVELOPING.md"
    status=1
  fi
done < <(cd "$source" && find src tests bench fuzz examples cmake debian docs -type f \
           -not -path 'fuzz/corpus/*' -not -path 'tests/fixtures/*' -print0)
exit $status
