#!/usr/bin/env bash
# How well front and rear stay in step in the real window, with the CPU to spare and with the CPU
# short: plays the large sample card's 1920x1080, 30 fps, 60 s front/rear pair through
# window_sync_harness under Xvfb twice, first with no added load, then with two busy loops holding
# the CPU, and prints both reports side by side. The harness grabs both video views every 50 ms
# and reads the frame number each shows. The load average before each run is shown, as the
# machine may be shared: "no added load" is not necessarily idle.
# Goal: front and rear within one frame (<= 34 ms) of each other, the whole time.
#
# Builds nothing: cmake --build build/release --target window_sync_harness -j2 first.
# Usage: bench/sync.sh [BUILD_DIR [CARD_DIR]]
#   BUILD_DIR defaults to build/release, CARD_DIR to BUILD_DIR/sample-card-large (made if missing).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
card=${2:-$build/sample-card-large}
harness=$build/bench/window_sync_harness
recording=2018-03-01-09h-05m-30s_F_normal.mp4

[ -x "$harness" ] || {
  echo "no $harness: cmake --build $build --target window_sync_harness -j2" >&2
  exit 1
}
if [ ! -f "$card/Record/$recording" ]; then
  tools/make-sample-card --large "$card" > /dev/null
fi
front=$card/Record/$recording
rear=$card/Record/${recording/_F_/_R_}
[ -f "$front" ] && [ -f "$rear" ] || { echo "no front/rear pair in $card/Record" >&2; exit 1; }

work=$(mktemp -d)
busy=()
player=
stop_player() {
  # The player runs in a process group of its own, so Xvfb and the harness go with xvfb-run.
  [ -z "$player" ] || kill -TERM -- "-$player" 2> /dev/null || true
  player=
}
stop_busy() {
  for pid in "${busy[@]}"; do
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  busy=()
}
trap 'stop_player; stop_busy; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Sound is mixed as usual but goes nowhere, so the figures do not depend on a sound card.
printf '[general]\ndrivers=null\n' > "$work/alsoft.conf"

run() {  # run NAME: one play of the pair, its report in $work/NAME.json
  cut -d' ' -f1-3 /proc/loadavg > "$work/$1.load"
  # In the background and waited for, so an interrupt is handled at once rather than after play.
  ALSOFT_CONF=$work/alsoft.conf QT_QPA_PLATFORM=xcb \
    setsid xvfb-run -a -s "-screen 0 1920x1080x24" "$harness" "$front" > "$work/$1.out" 2> "$work/$1.err" &
  player=$!
  local status=0
  wait "$player" || status=$?
  player=
  if [ "$status" -ne 0 ]; then
    echo "window_sync_harness failed ($1, status $status):" >&2
    tail -n 20 "$work/$1.err" >&2
    exit 1
  fi
  grep '^{' "$work/$1.out" | tail -n 1 > "$work/$1.json"
}

echo "recording: $front (and ${rear##*/})"
echo "playing with no added load ..."
run idle
echo "playing with two busy loops holding the CPU ..."
for _ in 1 2; do
  sh -c 'while :; do :; done' &
  busy+=("$!")
done
sleep 1
run busy
stop_busy

python3 - "$work" <<'PY'
import json, os, sys
work = sys.argv[1]
runs = [("idle", "no added load"), ("busy", "2 busy loops")]
reports = {name: json.load(open(os.path.join(work, name + ".json"))) for name, _ in runs}
loads = {name: open(os.path.join(work, name + ".load")).read().strip() for name, _ in runs}

def pair(value):
    return "%s / %s" % (value["median"], value["max"])

def histogram(value):
    return " ".join("%s:%d" % (k, v) for k, v in sorted(value.items(), key=lambda kv: int(kv[0])))

rows = [
    ("load average before", lambda r, n: loads[n]),
    ("played (s) / wall (s)", lambda r, n: "%.1f / %.1f" % (r["position"], r["wallSeconds"])),
    ("samples taken", lambda r, n: r["samples"]),
    ("samples readable", lambda r, n: r["readable"]),
    ("unreadable after start", lambda r, n: r["unreadableAfterStart"]),
    ("largest |front-rear| ms", lambda r, n: r["maxAbsDiffMs"]),
    ("median |front-rear| ms", lambda r, n: r["medianAbsDiffMs"]),
    ("within one frame", lambda r, n: "%.1f %%" % (100 * r["withinOneFrameShare"])),
    ("median front-rear ms", lambda r, n: r["medianFrontMinusRearMs"]),
    ("front behind position ms", lambda r, n: pair(r["frontBehindPositionMs"]) + " (median / max)"),
    ("rear behind position ms", lambda r, n: pair(r["rearBehindPositionMs"]) + " (median / max)"),
    ("out of step (> 1 frame)", lambda r, n: "%d (front behind %d, rear behind %d)" % (
        r["outOfStep"]["samples"], r["outOfStep"]["frontBehind"], r["outOfStep"]["rearBehind"])),
    ("  behind one's queue empty", lambda r, n: r["outOfStep"]["behindChannelQueueEmpty"]),
    ("queue empty front / rear", lambda r, n: "%d / %d samples" % (
        r["queueEmptySamples"]["front"], r["queueEmptySamples"]["rear"])),
    ("dropped front / rear", lambda r, n: "%d / %d" % (r["droppedFront"], r["droppedRear"])),
    ("pictures front / rear", lambda r, n: "%d / %d" % (r["frontPictures"], r["rearPictures"])),
    ("process CPU s", lambda r, n: r["processCpuSeconds"]),
    ("main thread CPU s", lambda r, n: r["mainThreadCpuSeconds"]),
    ("grab ms", lambda r, n: pair(r["grabMs"]) + " (median / max)"),
]
print()
print("Goal: front and rear within one frame (<= 34 ms) of each other, the whole time.")
print("%-26s %-34s %s" % ("", *[label for _, label in runs]))
for title, cell in rows:
    print("%-26s %-34s %s" % (title, *[str(cell(reports[n], n)) for n, _ in runs]))
print("front-rear in frames (frames:samples)")
for name, label in runs:
    print("  %-24s %s" % (label, histogram(reports[name]["frontMinusRearFrames"])))
print("largest difference at")
for name, label in runs:
    worst = reports[name].get("worst")
    if worst:
        print("  %-24s %.2f s into play (position %.2f s): front frame %d, rear frame %d"
              % (label, worst["atSeconds"], worst["positionSeconds"], worst["front"], worst["rear"]))
for name, label in runs:
    r = reports[name]
    met = r["readable"] > 0 and r["maxAbsDiffMs"] <= 34 and r["unreadableAfterStart"] == 0
    print("goal %-8s %s" % ("met:" if met else "NOT met:", label))
print()
for name, label in runs:
    print("%s: %s" % (label, json.dumps(reports[name], sort_keys=True)))
PY
