#!/usr/bin/env bash
# A year of driving in the archive's index (1,000 hours, 3.6 M fixes, written by
# archive_year_runner through the index's own interface), in a Release build: a find by place
# over the year (aim <= 50 ms), a month's routes for the map (aim <= 200 ms), and the index's size.
# Beside them, in the same run, the same place found by a plain scan of every fix in the same
# database (what the R*Tree saves), and the month's fixes read as they are (what the stored
# routes save). The index is made once and kept in the build folder.
# Usage: bench/archive_index.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TANDEM_BENCH_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$build" -j2 --target archive_year_runner > /dev/null

index=$build/archive-year.sqlite
"$build/bench/archive_year_runner" make "$index"
"$build/bench/archive_year_runner" time "$index" > "$build/archive-year.json"

python3 - "$index" "$build/archive-year.json" <<'PY'
import json, math, sqlite3, statistics, sys, time
index, report = sys.argv[1], json.load(open(sys.argv[2]))
place = report["place"]
lat, lon = place["latitude"], place["longitude"]
d_lat = 100 / 111320.0
d_lon = 100 / (111320.0 * math.cos(math.radians(lat)))
db = sqlite3.connect(index)
times = []
for _ in range(3):
    start = time.perf_counter()
    rows = db.execute("SELECT count(*) FROM fixes WHERE latitude BETWEEN ? AND ? AND longitude BETWEEN ? AND ?",
                      (lat - d_lat, lat + d_lat, lon - d_lon, lon + d_lon)).fetchone()[0]
    times.append((time.perf_counter() - start) * 1000)
scan = statistics.median(times)
month = report["month_routes"]
times = []
for _ in range(5):
    start = time.perf_counter()
    points = len(db.execute("SELECT recording_id, time_ms, latitude, longitude, speed_kmh FROM fixes"
                            " WHERE time_ms BETWEEN ? AND ? ORDER BY time_ms",
                            (int(month["from_ms"]), int(month["to_ms"]))).fetchall())
    times.append((time.perf_counter() - start) * 1000)
month_scan = statistics.median(times)
print("index:                 %d recordings, %d fixes, %d events, %.0f MB (%.0f bytes a fix)" % (
    report["recordings"], report["fixes"], report["events"], report["index_bytes"] / 1e6,
    report["index_bytes"] / report["fixes"]))
print("find by place:         %.1f ms, %d moments (aim <= 50 ms)" % (place["ms"], place["moments"]))
print("find by place, home:   %.1f ms, %d moments (every drive passes it)" % (report["home"]["ms"], report["home"]["moments"]))
print("plain scan, same box:  %.1f ms, %d fixes" % (scan, rows))
print("find / scan:           %.3f" % (place["ms"] / scan))
print("a month's routes:      %.1f ms, %d routes, %d points (aim <= 200 ms)" % (
    report["month_routes"]["ms"], report["month_routes"]["routes"], report["month_routes"]["fixes"]))
print("plain read, same month: %.1f ms, %d fixes" % (month_scan, points))
print("routes / plain read:   %.3f" % (month["ms"] / month_scan))
print("a month's jolts:       %.1f ms, %d moments" % (report["month_jolts"]["ms"], report["month_jolts"]["moments"]))
PY
