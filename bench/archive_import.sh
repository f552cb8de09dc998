#!/usr/bin/env bash
# Import of the large sample card into an empty archive (`tandem-cli archive import`: copy, sync
# to disk, SHA-256 of each copy after the write, and the index) against `cp -r` of its recordings
# plus `sha256sum` of the copies, in one run and in a Release build, both from the page cache.
# Each is run ROUNDS times, in turn, and the medians are compared. Aim: import within 1.2x.
# Usage: bench/archive_import.sh [CARD]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-5}

build=${TANDEM_BENCH_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j2 --target tandem-cli > /dev/null

card=${1:-}
if [ -z "$card" ]; then
  [ -d build/sample-card-large ] || tools/make-sample-card --large build/sample-card-large > /dev/null
  card=build/sample-card-large
fi
work=$(mktemp -d "$build/archive-import.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat "$card"/Record/* > /dev/null

seconds() {  # wall-clock seconds of a command, its output thrown away
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}
copy_and_hash() {
  cp -r "$card/Record" "$work/cp" && sha256sum "$work"/cp/*
}

: > "$work/cp.times"; : > "$work/import.times"; : > "$work/sync.times"
for _ in $(seq "$rounds"); do
  seconds copy_and_hash >> "$work/cp.times"
  rm -rf "$work/cp"
  seconds "$build/tandem-cli" archive import "$card" --archive "$work/archive" >> "$work/import.times"
  rm -rf "$work/archive"
  # The same copy made safe against a power cut, as the import makes it.
  seconds bash -c "cp -r '$card/Record' '$work/cp' && sync -d '$work'/cp/* && sha256sum '$work'/cp/*" >> "$work/sync.times"
  rm -rf "$work/cp"
done

python3 - "$work" "$card" <<'PY'
import os, statistics, sys
work, card = sys.argv[1], sys.argv[2]
median = {n: statistics.median(float(x) for x in open(os.path.join(work, n + ".times")) if x.strip())
          for n in ("cp", "import", "sync")}
files = [os.path.join(card, "Record", f) for f in os.listdir(os.path.join(card, "Record"))]
size = sum(os.path.getsize(f) for f in files)
print("card:                          %d files, %.0f MB" % (len(files), size / 1e6))
print("cp -r + sha256sum:             %.3f s" % median["cp"])
print("cp -r + sync + sha256sum:      %.3f s" % median["sync"])
print("tandem-cli archive import:     %.3f s" % median["import"])
print("import / (cp + sha256sum):     %.2f (aim <= 1.2)" % (median["import"] / median["cp"]))
print("import / (cp + sync + sha256): %.2f" % (median["import"] / median["sync"]))
PY
