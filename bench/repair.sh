#!/usr/bin/env bash
# Repair time of a 60 s 1920x1080 front recording that lost its moov and udat, against the time
# to read the file (`cat FILE > /dev/null`) and to copy it (`cp`), in one run and in a Release
# build. The file is in the page cache for all three (one warm-up read first); each is run ROUNDS
# times, in turn, and the medians are compared. Aim: repair within 2x of reading the file.
# Usage: bench/repair.sh [FRONT_FILE [REFERENCE]]   (default: the large sample card's 60 s front,
# with the card's other front recording as the reference)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-7}

build=${TANDEM_BENCH_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDEM_BENCH=OFF > /dev/null
cmake --build "$build" -j2 --target tandem-cli > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

front=${1:-}
reference=${2:-}
if [ -z "$front" ]; then
  [ -d build/sample-card-large ] || tools/make-sample-card --large build/sample-card-large > /dev/null
  front=$(find build/sample-card-large -name '*_F_normal.mp4' | sort | head -n 1)
  reference=$(find build/sample-card-large -name '*_F_event.mp4' | sort | head -n 1)
fi
[ -n "$reference" ] || { echo "repair.sh: give a reference recording with the file" >&2; exit 2; }

# What the camera leaves when the power goes: everything up to the moov box.
broken=$work/$(basename "$front")
python3 - "$front" "$broken" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 0
while at + 8 <= len(data):
    size, kind = struct.unpack(">I4s", data[at:at + 8])
    if kind == b"moov" or size < 8:
        break
    at += size
open(sys.argv[2], "wb").write(data[:at])
PY
cat "$broken" > /dev/null

seconds() {  # wall-clock seconds of a command, its output thrown away
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

: > "$work/cat"; : > "$work/cp"; : > "$work/repair"; : > "$work/start"
for _ in $(seq "$rounds"); do
  # What starting the program costs before it reads anything.
  seconds "$build/tandem-cli" --help >> "$work/start"
  seconds cat "$broken" >> "$work/cat"
  seconds cp "$broken" "$work/copy.mp4" >> "$work/cp"
  rm -f "$work/copy.mp4"
  seconds "$build/tandem-cli" repair --reference "$reference" "$broken" -o "$work/repaired.mp4" >> "$work/repair"
  cp "$work/repaired.mp4" "$work/last-repaired.mp4"
  rm -f "$work/repaired.mp4"
done
"$build/tandem-cli" repair --reference "$reference" "$broken" -o "$work/repaired.mp4" > "$work/report.json"

python3 - "$work" "$broken" <<'PY'
import json, os, statistics, sys
work, broken = sys.argv[1], sys.argv[2]
median = {name: statistics.median(float(x) for x in open(os.path.join(work, name)) if x.strip())
          for name in ("cat", "cp", "repair", "start")}
report = json.load(open(os.path.join(work, "report.json")))
print("file:               %s (%.1f MB)" % (os.path.basename(broken), os.path.getsize(broken) / 1e6))
print("recovered:          %.2f s of video (%d pictures), %.2f s of sound" % (
    report["video"]["seconds"], report["video"]["samples"], (report["audio"] or {}).get("seconds", 0)))
print("cat FILE:           %.3f s" % median["cat"])
print("cp FILE:            %.3f s" % median["cp"])
print("tandem-cli repair:  %.3f s (of which %.3f s starting the program)" % (median["repair"], median["start"]))
print("repair / cat:       %.2f (aim <= 2)" % (median["repair"] / median["cat"]))
print("repair / cp:        %.2f" % (median["repair"] / median["cp"]))
PY
