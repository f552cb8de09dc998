#!/usr/bin/env bash
# Composite export of 60 s of the large sample card (1920x1080 30 fps front and rear): the
# engine's exportComposite (driven by bench/export_composite_runner) against the ffmpeg command
# line running the same filter graph (printed by the runner) with the same encoder settings
# (libx264 veryfast crf 20 yuv420p, AAC 128 kb/s, moov first) on the same span. Both are run
# ROUNDS times, one after the other, in one run and in a Release build; the medians are compared.
# Aim: the export within 1.1x of ffmpeg. Each round also gives the CPU time both spent.
# Usage: bench/export_composite.sh [FROM TO [FRONT REAR]]   (default: 0 60 on the large card)
# Set LAYOUT=pip|side|stacked, OVERLAY=0 to leave the text out, ROUNDS to change the count.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${ROUNDS:-3}
layout=${LAYOUT:-pip}

build=${TANDEM_BENCH_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDEM_BENCH=ON > /dev/null
cmake --build "$build" -j2 --target export_composite_runner > /dev/null
runner=$build/bench/export_composite_runner

from=${1:-0}
to=${2:-60}
front=${3:-}
rear=${4:-}
if [ -z "$front" ]; then
  card=build/sample-card-large
  [ -d /work/main/build/release/sample-card-large/Record ] && card=/work/main/build/release/sample-card-large
  [ -d "$card" ] || tools/make-sample-card --large "$card" > /dev/null
  front=$(find "$card" -name '*_F_normal.mp4' | sort | head -n 1)
  rear=${front/_F_/_R_}
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
options=(--layout "$layout")
[ "${OVERLAY:-1}" = 0 ] && options+=(--no-overlay)
"$runner" --graph "$work/graph.txt" "${options[@]}" "$from" "$to" "$work" "$front" "$rear" > /dev/null
duration=$(echo "$to - $from" | bc)

# Wall-clock and CPU seconds (user + system, the program's threads included) of a command, its
# output thrown away. On a shared machine the CPU time is the steadier of the two.
seconds() {
  python3 -c 'import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print("%.3f %.3f" % (time.monotonic() - start, usage.ru_utime + usage.ru_stime))' "$@"
}

cat "$front" "$rear" > /dev/null
: > "$work/tandem"; : > "$work/ffmpeg"
for _ in $(seq "$rounds"); do
  mkdir "$work/out"
  seconds "$runner" "${options[@]}" "$from" "$to" "$work/out" "$front" "$rear" >> "$work/tandem"
  mv "$work/out"/*.mp4 "$work/tandem.mp4"
  rmdir "$work/out"
  seconds ffmpeg -v error -nostdin -y -ss "$from" -t "$duration" -i "$front" -ss "$from" -t "$duration" -i "$rear" \
    -filter_complex_script "$work/graph.txt" -map '[v]' -map 0:a \
    -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac -b:a 128k \
    -movflags +faststart "$work/ffmpeg.mp4" >> "$work/ffmpeg"
done

python3 - "$work" "$front" "$from" "$to" "$layout" <<'PY'
import json, os, statistics, subprocess, sys
work, front, start, end, layout = sys.argv[1:6]
def medians(name):
    rows = [line.split() for line in open(os.path.join(work, name)) if line.strip()]
    return statistics.median(float(r[0]) for r in rows), statistics.median(float(r[1]) for r in rows)
median = {name: medians(name) for name in ("tandem", "ffmpeg")}
def probe(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height,nb_frames",
                          "-show_entries", "format=duration,size", "-of", "json", path],
                         capture_output=True, text=True, check=True).stdout
    info = json.loads(out)
    video = next(s for s in info["streams"] if s["codec_type"] == "video")
    return "%sx%s, %s pictures, %.2f s, %.1f MB" % (video["width"], video["height"], video["nb_frames"],
                                                  float(info["format"]["duration"]), int(info["format"]["size"]) / 1e6)
print("span:               %s s to %s s of %s, layout %s" % (start, end, os.path.basename(front), layout))
print("tandem composite:   %.2f s, CPU %.2f s  (%s)" % (*median["tandem"], probe(os.path.join(work, "tandem.mp4"))))
print("ffmpeg same graph:  %.2f s, CPU %.2f s  (%s)" % (*median["ffmpeg"], probe(os.path.join(work, "ffmpeg.mp4"))))
print("tandem / ffmpeg:    %.2f wall-clock (aim <= 1.1), %.2f CPU" % (median["tandem"][0] / median["ffmpeg"][0],
                                                                 median["tandem"][1] / median["ffmpeg"][1]))
print("rounds (wall, CPU): tandem %s; ffmpeg %s" % tuple(
    ", ".join("%s/%s" % tuple(l.split()) for l in open(os.path.join(work, n)) if l.strip()) for n in ("tandem", "ffmpeg")))
PY
