#!/usr/bin/env bash
# Playback figures on a two-channel 1920x1080, 30 fps, 60 s recording, in a Release build:
#   - CPU time (user + system) of `tandem-cli play` over the CPU time of
#     `ffmpeg -threads 1 -i FILE -pix_fmt rgb24 -f null -` on each channel file;
#   - maxLateMs per channel and the peak memory (maximum resident set) of tandem-cli;
#   - seek latency (median and maximum) from bench/seek_latency_bench.
# Usage: bench/playback.sh [FRONT_FILE]   (default: the large sample card, or a generated pair)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANDEM_BENCH=ON > /dev/null
cmake --build build/release -j2 --target tandem-cli seek_latency_bench > /dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

front=${1:-}
if [ -z "$front" ]; then
  if [ -x tools/make-sample-card ]; then
    [ -d build/sample-card-large ] || tools/make-sample-card --large build/sample-card-large > /dev/null
    front=$(find build/sample-card-large -name '*_F_*.mp4' -size +10M | sort | head -n 1)
  fi
fi
if [ -z "$front" ]; then
  # No large card: make a pair like the camera's, front with sound, rear without.
  front=$work/2024-05-01-10h-00m-00s_F_normal.mp4
  rear=$work/2024-05-01-10h-00m-00s_R_normal.mp4
  ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1920x1080:rate=30 \
    -f lavfi -i sine=frequency=1000:beep_factor=4:sample_rate=48000 -t 60 \
    -c:v libx264 -preset veryfast -b:v 8M -g 30 -pix_fmt yuv420p -c:a aac -b:a 128k "$front"
  ffmpeg -v error -nostdin -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 60 \
    -c:v libx264 -preset veryfast -b:v 8M -g 30 -pix_fmt yuv420p "$rear"
fi
rear=$(dirname "$front")/$(basename "$front" | sed 's/_F_/_R_/')
[ -f "$rear" ] || { echo "no rear file beside $front" >&2; exit 1; }
echo "recording: $front"

printf '[general]\ndrivers=wave\n[wave]\nfile=%s/out.wav\n' "$work" > "$work/alsoft.conf"

cpu() {  # prints user+system seconds and max RSS (KB) of a command
  /usr/bin/time -f '%U %S %M' -o "$work/time" "$@" > "$work/out" 2> /dev/null
  awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$work/time"
}

read -r play_cpu play_rss < <(ALSOFT_CONF=$work/alsoft.conf cpu build/release/tandem-cli play "$front")
cp "$work/out" "$work/play.json"
read -r ref_front _ < <(cpu ffmpeg -nostdin -threads 1 -i "$front" -pix_fmt rgb24 -f null -)
read -r ref_rear _ < <(cpu ffmpeg -nostdin -threads 1 -i "$rear" -pix_fmt rgb24 -f null -)

python3 - "$work/play.json" "$play_cpu" "$play_rss" "$ref_front" "$ref_rear" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
play, rss, ref_front, ref_rear = float(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
print("frames shown:        %s (ended %s)" % (report["frames"], report["ended"]))
print("tandem-cli play CPU: %.2f s" % play)
print("ffmpeg -threads 1:   %.2f s + %.2f s" % (ref_front, ref_rear))
print("CPU ratio:           %.3f (aim <= 1.25)" % (play / (ref_front + ref_rear)))
print("maxLateMs:           %s (aim <= 2)" % report["maxLateMs"])
print("peak memory:         %.1f MB" % (rss / 1024))
PY

TANDEM_BENCH_FILE=$front TANDEM_BENCH_REAR=$rear ALSOFT_CONF=$work/alsoft.conf \
  build/release/bench/seek_latency_bench --benchmark_counters_tabular=true 2> /dev/null | tail -n 3
