#!/usr/bin/env bash
# End-to-end tests of the Windows build: brenthusk.exe run under Wine in scratch directories,
# with Wine's own cmd.exe as the interpreter that COMSPEC names, and every byte it leaves
# compared. Usage: wine_e2e.sh BRENTHUSK_EXE BRENTHUSK_CMD_EXE
# Uses $WINEPREFIX when set; otherwise makes a fresh prefix of its own and removes it after.
set -euo pipefail
export WINEDEBUG=-all
# Wine sets COMSPEC to its cmd.exe itself; one from the calling shell would take its place.
unset COMSPEC

own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  own_prefix=$(mktemp -d)
  export WINEPREFIX=$own_prefix
fi
scratch_root=$(mktemp -d)
# The tool alone in a directory of its own, so that only COMSPEC's interpreter can delete a
# list; and the tool with its stand-in beside it, for a run without COMSPEC.
mkdir "$scratch_root/alone" "$scratch_root/paired"
cp "$1" "$scratch_root/alone/brenthusk.exe"
cp "$1" "$2" "$scratch_root/paired/"
tool="$scratch_root/alone/brenthusk.exe"
cleanup() {
  rm -rf "$scratch_root"
  if [ -n "$own_prefix" ]; then
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$own_prefix"
  fi
}
trap cleanup EXIT

if [ -n "$own_prefix" ]; then
  started=$SECONDS
  wineboot -i </dev/null >/dev/null 2>&1
  echo "booted a fresh Wine prefix in $((SECONDS - started)) s"
fi

passed=0
failed=0
case_failed=0
case_name=""

begin_case() {
  case_name=$1
  case_failed=0
  dir=$(mktemp -d "$scratch_root/case.XXXXXX")
}

end_case() {
  if [ "$case_failed" -eq 0 ]; then
    passed=$((passed + 1))
    echo "ok: $case_name"
  else
    failed=$((failed + 1))
    echo "FAILED: $case_name"
  fi
}

complain() {
  case_failed=1
  echo "  $case_name: $*"
}

# Runs the tool in the case's directory with nothing on standard input, so nothing can wait.
# Leaves its standard output in $dir.out and its exit status in $status.
run_tool() {
  status=0
  (cd "$dir" && timeout 120 wine "$tool" </dev/null >"$dir.out" 2>"$dir.err") || status=$?
}

# Runs the tool through Wine's cmd.exe, which first carries out SETTING ("set NAME=value"):
# Wine gives every program its own COMSPEC, so this is the way to change it.
run_tool_with() {
  status=0
  local program
  program=$(winepath -w "$2")
  (cd "$dir" && timeout 120 wine cmd.exe /C "$1&&$program" </dev/null >"$dir.out" \
    2>"$dir.err") || status=$?
}

expect_status() {
  [ "$status" -eq "$1" ] || complain "exit status $status, expected $1"
}

# The file's bytes equal those of the file named second.
expect_bytes() {
  if [ ! -f "$1" ]; then
    complain "$(basename "$1") is missing"
  elif ! cmp -s "$1" "$2"; then
    complain "$(basename "$1") differs: $(cmp "$1" "$2" 2>&1 | head -n 1)"
  fi
}

expect_entries() {
  local actual
  actual=$(cd "$dir" && ls -A | LC_ALL=C sort | tr '\n' ' ')
  [ "$actual" = "$1" ] || complain "entries are '$actual', expected '$1'"
}

# Writes a file of LENGTH zero bytes, then each OFFSET VALUE pair into it.
make_bytes() {
  local file=$1 length=$2
  shift 2
  : >"$file"
  truncate -s "$length" "$file"
  while [ $# -gt 0 ]; do
    printf "\\$(printf %03o "$2")" | dd of="$file" bs=1 seek="$1" conv=notrunc status=none
    shift 2
  done
}

failure_report() {
  printf '\r\n%s in module QUILTERN at address %s\r\n' "$1" "$2"
}

rule_equals=" =================================================="
rule_dashes=" --------------------------------------------------"

report_header() {
  printf '%s\r\n  Summary generated with BRENTHUSK 1.1\r\n<clock>\r\n%s\r\n\r\n' \
    "$rule_equals" "$rule_equals"
  printf ' KVX name   ART file    pic#   surface    ID   spin\r\n%s\r\n' "$rule_dashes"
}

# The report with the values of its date and time line taken out, once the line's form is
# checked.
report_without_clock() {
  local line3
  line3=$(sed -n '3p' "$1")
  if ! [[ $line3 =~ ^\ \ Date:\ [01][0-9]-[0-3][0-9]-[0-9]{4}\ \ Time:\ [0-2][0-9]:[0-5][0-9]:[0-5][0-9]$'\r'$ ]]; then
    complain "date and time line is '$line3'"
  fi
  sed '3s/.*/<clock>\r/' "$1"
}

# --- The worked example -----------------------------------------------------------------
begin_case "worked example: both records applied, the report exact, the list deleted"
printf 'BARREL.KVX,5,0,450,3\r\nLAMP,12,1,300,0\r\n' >"$dir/VOXLIST.LST"
run_tool
expect_status 0
expect_bytes "$dir.out" /dev/null
expect_entries "!SUMMARY.TXT !UNDO.DAT SURFACE.DAT TILES001.ART VOXEL.DAT "
make_bytes "$dir.surface" 451 450 3 300 0
expect_bytes "$dir/SURFACE.DAT" "$dir.surface"
make_bytes "$dir.voxel" 902 900 5 901 0 600 12 601 0
expect_bytes "$dir/VOXEL.DAT" "$dir.voxel"
make_bytes "$dir.art" $((1043 + 4 * 194 + 1)) $((1043 + 4 * 194)) 96 $((1043 + 4 * 44)) 112
expect_bytes "$dir/TILES001.ART" "$dir.art"
{
  report_header
  printf ' BARREL.KVX TILES001     450   WOOD        5   No\r\n'
  printf ' LAMP    TILES001     300   none     12   Yes\r\n'
} >"$dir.report"
if [ -f "$dir/!SUMMARY.TXT" ]; then
  report_without_clock "$dir/!SUMMARY.TXT" >"$dir.got-report"
  expect_bytes "$dir.got-report" "$dir.report"
else
  complain "!SUMMARY.TXT is missing"
fi
end_case

# --- A missing list -----------------------------------------------------------------------
begin_case "missing list: the failure report, status 53, an old report left alone"
printf 'an earlier report\r\n' >"$dir/!summary.txt"
cp "$dir/!summary.txt" "$dir.old-report"
run_tool
expect_status 53
failure_report "File not found" "0003:0000" >"$dir.expected-out"
expect_bytes "$dir.out" "$dir.expected-out"
expect_entries "!summary.txt "
expect_bytes "$dir/!summary.txt" "$dir.old-report"
end_case

# --- Lower-case files ---------------------------------------------------------------------
begin_case "lower-case files patched in place, the lower-case list deleted"
printf 'BARREL.KVX,-2,1,450,3\r\n' >"$dir/voxlist.lst"
for name in surface.dat voxel.dat tiles001.art; do
  make_bytes "$dir/$name" 3000
  tr '\0' '\252' <"$dir/$name" >"$dir/$name.filled" && mv "$dir/$name.filled" "$dir/$name"
done
cp "$dir/surface.dat" "$dir.surface"
printf '\003' | dd of="$dir.surface" bs=1 seek=450 conv=notrunc status=none
cp "$dir/voxel.dat" "$dir.voxel"
printf '\376\377' | dd of="$dir.voxel" bs=1 seek=900 conv=notrunc status=none
cp "$dir/tiles001.art" "$dir.art"
printf 'p' | dd of="$dir.art" bs=1 seek=$((1043 + 4 * 194)) conv=notrunc status=none
run_tool
expect_status 0
expect_entries "!SUMMARY.TXT !UNDO.DAT surface.dat tiles001.art voxel.dat "
expect_bytes "$dir/surface.dat" "$dir.surface"
expect_bytes "$dir/voxel.dat" "$dir.voxel"
expect_bytes "$dir/tiles001.art" "$dir.art"
end_case

# --- Refusals known before the first write -------------------------------------------------
begin_case "a directory named TILES001.ART stops the run at the second record with 75, nothing written"
printf 'A,1,0,10,1\r\nB,2,0,300,2\r\nC,3,0,600,3\r\n' >"$dir/VOXLIST.LST"
cp "$dir/VOXLIST.LST" "$dir.list"
mkdir "$dir/TILES001.ART"
run_tool
expect_status 75
failure_report "Path/File access error" "0073:0002" >"$dir.expected-out"
expect_bytes "$dir.out" "$dir.expected-out"
expect_entries "TILES001.ART VOXLIST.LST "
expect_bytes "$dir/VOXLIST.LST" "$dir.list"
[ -z "$(ls -A "$dir/TILES001.ART")" ] || complain "TILES001.ART gained entries"
end_case

begin_case "a read-only art file stops the run at the second record with 75, nothing written"
printf 'A,1,0,10,1\r\nB,2,0,300,2\r\n' >"$dir/VOXLIST.LST"
printf 'art that must stay' >"$dir/TILES001.ART"
cp "$dir/TILES001.ART" "$dir.art"
# Wine gives a file without write permission the read-only attribute.
chmod 0444 "$dir/TILES001.ART"
run_tool
expect_status 75
failure_report "Path/File access error" "0073:0002" >"$dir.expected-out"
expect_bytes "$dir.out" "$dir.expected-out"
grep -q 'opening TILES001.ART: it may not be written' "$dir.err" ||
  complain "help line: $(cat "$dir.err")"
expect_entries "TILES001.ART VOXLIST.LST "
expect_bytes "$dir/TILES001.ART" "$dir.art"
chmod 0644 "$dir/TILES001.ART"
end_case

# --- The interpreter -----------------------------------------------------------------------
begin_case "COMSPEC naming a missing program: 5 before anything is written, the list kept"
printf 'LAMP,12,1,300,0\r\n' >"$dir/VOXLIST.LST"
# Beside the stand-in: were COMSPEC passed over, the stand-in would delete the list.
run_tool_with 'set COMSPEC=C:\no-such-directory\cmd.exe' "$scratch_root/paired/$(basename "$1")"
expect_status 5
failure_report "Illegal function call" "0009:0000" >"$dir.expected-out"
expect_bytes "$dir.out" "$dir.expected-out"
expect_entries "VOXLIST.LST "
end_case

begin_case "no COMSPEC: the stand-in beside the tool deletes the list"
printf 'LAMP,12,1,300,0\r\n' >"$dir/voxlist.lst"
run_tool_with 'set COMSPEC=' "$scratch_root/paired/$(basename "$1")"
expect_status 0
expect_bytes "$dir.out" /dev/null
expect_entries "!SUMMARY.TXT !UNDO.DAT SURFACE.DAT TILES001.ART VOXEL.DAT "
end_case

# --- The command line and the preview --------------------------------------------------------
begin_case "/? and --version: the usage and the version, nothing touched"
printf 'LAMP,12,1,300,0\r\n' >"$dir/VOXLIST.LST"
for argument in '/?' --help -h --version; do
  status=0
  (cd "$dir" && timeout 120 wine "$tool" "$argument" </dev/null >"$dir.out" 2>"$dir.err") ||
    status=$?
  expect_status 0
  case $argument in
    --version) grep -q '^brenthusk 1\.1\.' "$dir.out" || complain "$argument: $(head -c 200 "$dir.out")" ;;
    *) grep -q '^Usage: brenthusk' "$dir.out" || complain "$argument: $(head -c 200 "$dir.out")" ;;
  esac
done
status=0
(cd "$dir" && timeout 120 wine "$tool" --frobnicate </dev/null >"$dir.out" 2>"$dir.err") ||
  status=$?
expect_status 2
grep -q '^brenthusk: unknown argument "--frobnicate"' "$dir.err" || complain "refusal: $(cat "$dir.err")"
expect_entries "VOXLIST.LST "
end_case

begin_case "--preview: the byte lines as on POSIX for the same directory, nothing written"
printf 'BARREL.KVX,5,0,450,3\r\nLAMP,12,1,300,0\r\n' >"$dir/VOXLIST.LST"
head -c 1500 /dev/zero | tr '\0' '\021' >"$dir/tiles001.art"
status=0
(cd "$dir" && timeout 120 wine "$tool" --preview </dev/null >"$dir.out" 2>"$dir.err") || status=$?
expect_status 0
printf '%s\n' 'record tile file offset now after' '1 450 SURFACE.DAT 450 -- 03' \
  '2 300 SURFACE.DAT 300 -- 00' '1 450 VOXEL.DAT 900 ---- 0500' '2 300 VOXEL.DAT 600 ---- 0C00' \
  '1 450 tiles001.art 1819 -- 60' '2 300 tiles001.art 1219 11 70' '' \
  'creates SURFACE.DAT, 451 bytes' 'creates VOXEL.DAT, 902 bytes' \
  'lengthens tiles001.art from 1500 to 1820 bytes' "writes the report '!SUMMARY.TXT', a new file" \
  >"$dir.expected-out"
head -n 12 "$dir.out" >"$dir.got-out"
expect_bytes "$dir.got-out" "$dir.expected-out"
grep -q '^hands DEL VOXLIST.lst to ' "$dir.out" || complain "disposal line: $(tail -n 1 "$dir.out")"
expect_entries "VOXLIST.LST tiles001.art "
end_case

# --- The lock and the flush ---------------------------------------------------------------
begin_case "the flush: each written file flushed once, under the directory's lock, before cmd.exe starts"
printf 'A,1,0,10,1\r\nB,2,1,300,2\r\nC,3,0,20,3\r\n' >"$dir/VOXLIST.LST"
status=0
(cd "$dir" && WINEDEBUG=+relay timeout 120 wine "$tool" </dev/null >"$dir.out" 2>"$dir.relay") ||
  status=$?
expect_status 0
expect_entries "!SUMMARY.TXT !UNDO.DAT SURFACE.DAT TILES000.ART TILES001.ART VOXEL.DAT "
# The calls in order, one letter each: L the lock, F a flush, P the interpreter's start.
calls=$(grep -oE 'Call KERNEL32\.(CreateSemaphoreA|FlushFileBuffers|CreateProcessA)\(' "$dir.relay" |
  sed -e 's/.*CreateSemaphoreA.*/L/' -e 's/.*FlushFileBuffers.*/F/' -e 's/.*CreateProcessA.*/P/' |
  tr -d '\n')
# The undo journal before the first write; five files written (the first art file by two
# records), then the one hand-over.
[ "$calls" = "LFFFFFFP" ] || complain "calls were '$calls', expected 'LFFFFFFP'"
rm -f "$dir.relay"
end_case

begin_case "two runs at once: one applies the list, the other stops before writing anything"
for pair in 1 2 3 4 5; do
  printf 'A,1,0,10,1\r\nB,2,1,300,2\r\n' >"$dir/VOXLIST.LST"
  (cd "$dir" && timeout 120 wine "$tool" </dev/null >"$dir.out1" 2>&1) &
  first=$!
  (cd "$dir" && timeout 120 wine "$tool" </dev/null >"$dir.out2" 2>&1) &
  second=$!
  status1=0
  wait $first || status1=$?
  status2=0
  wait $second || status2=$?
  outcome="$status1 $status2"
  case $outcome in
    "0 70" | "70 0" | "0 53" | "53 0") ;;
    *) complain "pair $pair ended with '$outcome'" ;;
  esac
  [ ! -e "$dir/VOXLIST.LST" ] || complain "pair $pair left the list"
  if tr -d '\000' <"$dir/!SUMMARY.TXT" | cmp -s - "$dir/!SUMMARY.TXT"; then :; else
    complain "pair $pair left NUL bytes in the report"
  fi
done
end_case

# --- The undo ------------------------------------------------------------------------------
# Runs the tool with --undo in the case's directory.
run_undo() {
  status=0
  (cd "$dir" && timeout 120 wine "$tool" --undo </dev/null >"$dir.out" 2>"$dir.err") ||
    status=$?
}

# The case's directory holds the same names and bytes as the directory named.
expect_tree() {
  diff -r --no-dereference "$1" "$dir" >"$dir.diff" 2>&1 ||
    complain "not as before: $(head -n 3 "$dir.diff" | tr '\n' ' ')"
}

begin_case "a run then --undo: the directory as before, names and bytes, the journal gone"
printf 'BARREL.KVX,-2,1,450,3\r\nLAMP,12,1,300,0\r\n' >"$dir/voxlist.lst"
make_bytes "$dir/surface.dat" 600 450 9
make_bytes "$dir/tiles001.art" 1500 1219 17
printf 'an earlier report\r\n' >"$dir/!SUMMARY.TXT"
cp -a "$dir" "$dir.before"
run_tool
expect_status 0
[ ! -e "$dir/voxlist.lst" ] || complain "the run left its list"
run_undo
expect_status 0
expect_bytes "$dir.out" /dev/null
expect_tree "$dir.before"
run_undo
expect_status 3
grep -q 'nothing to undo' "$dir.err" || complain "second undo: $(cat "$dir.err")"
end_case

begin_case "two runs with different lists, then two undos: the directory as before the first"
printf 'A,1,0,10,1\r\n' >"$dir/VOXLIST.LST"
make_bytes "$dir/SURFACE.DAT" 40 10 7
cp -a "$dir" "$dir.before"
run_tool
expect_status 0
# One spelling for both lists: Wine renames no file to another case of its name, which the
# undo does to put a list back under its own spelling (the tests on POSIX show that).
printf 'B,2,1,300,2\r\n' >"$dir/VOXLIST.LST"
run_tool
expect_status 0
run_undo
expect_status 0
[ "$(cat "$dir/VOXLIST.LST" 2>/dev/null)" = "$(printf 'B,2,1,300,2\r\n')" ] ||
  complain "the first undo did not put the second list back"
run_undo
expect_status 0
expect_tree "$dir.before"
end_case

# A journal the POSIX build wrote, checked in with the directory it belongs to (see
# tests/run/undo_fixture_test.cpp for how it was made), undone here.
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
begin_case "a journal written on POSIX undone under Wine: the directory as before that run"
cp -a "$fixtures/undo_posix/after/." "$dir/"
run_undo
expect_status 0
expect_tree "$fixtures/undo_posix/before"
end_case

begin_case "a changed game file: --undo refuses with status 1, names it, changes nothing"
cp -a "$fixtures/undo_posix/after/." "$dir/"
printf 'X' | dd of="$dir/VOXEL.DAT" bs=1 seek=6 conv=notrunc status=none
cp -a "$dir" "$dir.before"
run_undo
expect_status 1
grep -q '"VOXEL.DAT" holds 0x58 at offset 6' "$dir.err" || complain "refusal: $(cat "$dir.err")"
expect_tree "$dir.before"
end_case

echo "wine end-to-end: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
