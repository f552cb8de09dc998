#!/usr/bin/env bash
# How long the Archive window's main thread is held while it imports and indexes the large sample
# card (aim: never more than 50 ms), against the same window idle for as long, in one run and in a
# Release build, on a virtual display.
# Usage: bench/archive_window.sh [CARD]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TANDEM_BENCH_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j2 --target archive_window_harness > /dev/null

card=${1:-}
if [ -z "$card" ]; then
  [ -d build/sample-card-large ] || tools/make-sample-card --large build/sample-card-large > /dev/null
  card=build/sample-card-large
fi
work=$(mktemp -d "$build/archive-window.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/settings"

XDG_CONFIG_HOME=$work/settings ALSOFT_DRIVERS=null QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x900x24" "$build/bench/archive_window_harness" "$card" "$work/archive" > "$work/report.json"
python3 - "$work/report.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
print("import and index:           %.0f ms, %d files copied" % (r["import_ms"], r["copied"]))
print("main thread held, import:   %.1f ms at most (aim <= 50 ms)" % r["longest_hold_ms"])
print("main thread held, idle:     %.1f ms at most" % r["idle_longest_hold_ms"])
print("holds over 20 ms, import:   %s" % (", ".join("%.0f ms at %.0f ms" % (length, at) for at, length in r["holds"]) or "none"))
PY
