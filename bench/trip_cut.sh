#!/usr/bin/env bash
# How long a cut between two recordings of a trip keeps the picture still: plays the first two
# recordings of a card's drive (on the large sample card a 60 s 1920x1080 30 fps front/rear pair
# and the 20 s event pair that follows it; on the --hevc card 2560x1440 and 1920x1080 H.265) from
# 3 s before the cut on through trip_cut_runner, once with the CPU to spare and once with two busy loops
# holding it, and prints for each channel the wall time from the last picture of the first
# recording to the first of the second, beside the usual time between two pictures in the same
# run, as a ratio. Goal: no more than one frame (33 ms; ratio about 1).
#
# Builds nothing: cmake --build build/release --target trip_cut_runner -j2 first.
# Usage: bench/trip_cut.sh [BUILD_DIR [CARD_DIR]]
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
card=${2:-$build/sample-card-large}
runner=$build/bench/trip_cut_runner
[ -x "$runner" ] || {
  echo "no $runner: cmake --build $build --target trip_cut_runner -j2" >&2
  exit 1
}
if [ ! -d "$card/Record" ]; then
  tools/make-sample-card --large "$card" > /dev/null
fi
mapfile -t fronts < <(ls "$card"/Record/*_F_*.mp4 | sort | head -2)
[ "${#fronts[@]}" = 2 ] || { echo "no two recordings in $card/Record" >&2; exit 1; }
first=$(basename "${fronts[0]}")
second=$(basename "${fronts[1]}")
echo "$first then $second"
pair() { echo "$card/Record/$1" "$card/Record/${1/_F_/_R_}"; }

echo "== no added load (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
QT_LOGGING_RULES="*.debug=false;*.info=false" "$runner" -3 $(pair $first) $(pair $second)

echo "== two busy loops (load average: $(cut -d' ' -f1-3 /proc/loadavg))"
busy() { while :; do :; done; }
busy & b1=$!
busy & b2=$!
trap 'kill $b1 $b2 2>/dev/null || true' EXIT
QT_LOGGING_RULES="*.debug=false;*.info=false" "$runner" -3 $(pair $first) $(pair $second)
