#!/usr/bin/env bash
# The desktop window under a virtual display: it opens on the page (a screenshot that is not
# blank), a second copy shows the already-open alert and ends with 0, and closing the window
# ends the process and removes the run marker.
# Usage: desktop_window_test.sh <porterly executable> <screenshot path>; run under xvfb-run.
set -uo pipefail
porterly=$1
screenshot=$2
work=$(mktemp -d)
trap 'kill "${first:-0}" "${second:-0}" 2>/dev/null; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_STATE_HOME=$work/state XDG_CACHE_HOME=$work/cache
mkdir -p "$HOME"
# GTK, fontconfig and D-Bus keep allocations until exit; our own code is leak-checked by the unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}detect_leaks=0"
# JavaScriptCore releases its shared pointers through our sanitized copy of libstdc++'s code: a false vptr report.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-}${UBSAN_OPTIONS:+:}suppressions=$(cd "$(dirname "$0")/../../support" && pwd)/webkit-ubsan.supp"
data=$XDG_DATA_HOME/studio.fernhollow.porterly
fail() { echo "FAIL: $*"; exit 1; }

# Waits up to $2 tenths of a second for the command in $1 to succeed.
wait_for() { for _ in $(seq "$2"); do eval "$1" && return 0; sleep 0.1; done; return 1; }

"$porterly" >"$work/first.log" 2>&1 &
first=$!
wait_for '[[ -f "$data/run-in-progress" ]]' 200 || fail "no run marker: $(cat "$work/first.log")"
[[ $(cat "$data/run-in-progress") == "$first" ]] || fail "the run marker does not hold the process id"
main=$(xdotool search --sync --onlyvisible --pid "$first" --name '^Porterly$' | head -1)
[[ -n $main ]] || fail "no main window"
mkdir -p "$(dirname "$screenshot")"
# The page has painted once the web view's area (below the menu bar) holds more than a background.
page_colours() {
    import -window root "$screenshot" || return 1
    colours=$(convert "$screenshot" -crop 1000x600+30+60 +repage -format '%k' info:)
    (( colours > 16 ))
}
wait_for page_colours 300 || fail "the page area stays blank (${colours:-no} colours)"

"$porterly" >"$work/second.log" 2>&1 &
second=$!
alert=$(xdotool search --sync --onlyvisible --pid "$second" | head -1)
[[ -n $alert ]] || fail "no already-open alert"
xdotool windowfocus --sync "$alert" key Return
wait_for '! kill -0 $second 2>/dev/null' 100 || fail "the second copy did not end after its alert"
wait "$second"; status=$?
[[ $status -eq 0 ]] || fail "the second copy ended with $status: $(cat "$work/second.log")"
grep -q "Porterly is already open, so this second copy will close." "$work/second.log" || fail "no already-open text"
kill -0 "$first" || fail "the first copy ended"

xdotool windowfocus --sync "$main" key ctrl+w
wait_for '! kill -0 $first 2>/dev/null' 100 || fail "closing the window did not end the process"
wait "$first"; status=$?
[[ $status -eq 0 ]] || fail "the first copy ended with $status: $(cat "$work/first.log")"
[[ ! -e $data/run-in-progress ]] || fail "the run marker is still there"
echo "screenshot: $screenshot ($colours colours)"
