#!/usr/bin/env bash
# Runs one window test with its own accessibility bus: run_window_test.sh <script> <args...>; under
# xvfb-run and dbus-run-session.
set -uo pipefail
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
bus=$!
trap 'kill $bus 2>/dev/null' EXIT
sleep 0.5
export GTK_A11Y=atspi NO_AT_BRIDGE=0
/usr/bin/python3 "$@"
