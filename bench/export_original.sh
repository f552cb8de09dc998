#!/usr/bin/env bash
# An original export of 60 s of the large card (1920x1080, about 12 Mbit/s per channel: the 60 s
# front and rear) against copying the two files with `cp`, in one run and in a Release build. The
# files are in the page cache for both (one warm-up read first); each is run ROUNDS times, in turn,
# and the medians are compared. The export also hashes the sources and every file it writes
# (SHA256SUMS) and makes its files durable before moving them into place, which cp does not.
# Aim: the export within 1.5x of cp.
# Usage: bench/export_original.sh [CARD]   (default: build/sample-card-large, made when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-7}

build=${TANDEM_BENCH_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDEM_BENCH=OFF > /dev/null
cmake --build "$build" -j2 --target tandem-cli > /dev/null

card=${1:-build/sample-card-large}
[ -d "$card/Record" ] || tools/make-sample-card --large "$card" > /dev/null
front=$(find "$card/Record" -name '*_F_normal.mp4' | sort | head -n 1)
rear=${front/_F_/_R_}
[ -f "$rear" ] || { echo "export_original.sh: $front has no rear partner" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat "$front" "$rear" > /dev/null

seconds() {  # wall-clock seconds of a command, its output thrown away
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

: > "$work/cp"; : > "$work/export"
for _ in $(seq "$rounds"); do
  mkdir "$work/copy" "$work/export-out"
  seconds cp "$front" "$rear" "$work/copy/" >> "$work/cp"
  seconds "$build/tandem-cli" export --from 0 --to 60 -o "$work/export-out" "$front" >> "$work/export"
  rm -rf "$work/copy" "$work/export-out"
done

python3 - "$work" "$front" "$rear" <<'PY'
import os, statistics, sys
work, front, rear = sys.argv[1:4]
median = {name: statistics.median(float(x) for x in open(os.path.join(work, name)) if x.strip())
          for name in ("cp", "export")}
size = (os.path.getsize(front) + os.path.getsize(rear)) / 1e6
print("files:                 %s and its rear (%.0f MB together)" % (os.path.basename(front), size))
print("cp FRONT REAR:         %.3f s" % median["cp"])
print("tandem-cli export:     %.3f s" % median["export"])
print("export / cp:           %.2f (aim <= 1.5)" % (median["export"] / median["cp"]))
PY
