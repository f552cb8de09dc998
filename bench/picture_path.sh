#!/usr/bin/env bash
# What the picture path costs against a plain player: plays the large sample card's 1920x1080,
# 30 fps front/rear pair in the window (picture_path_harness: the front view 608x342, the rear
# 304x171) under Xvfb for 20 s and then holds it paused for 10 s; then plays the same two files
# for 20 s in two mpv windows of the same sizes (GPU output over EGL, software decoding, no
# sound output), all in one run. Prints the CPU time (user + system) of each, their ratio, the
# window's CPU share while paused and its peak memory (maximum resident set), and the peak memory
# of the engine alone (`tandem-cli play --for 20` on the same pair), which leaves out the ~180 MB
# that Qt, Mesa's llvmpipe and OpenAL take in the window before any picture.
# Goals: paused <= 5 % of a core; peak memory of the two 1080p channels <= 150 MB.
#
# mpv is for this benchmark only: sudo apt-get install -y mpv
# Builds nothing: cmake --build build/release --target picture_path_harness -j2 first.
# Usage: bench/picture_path.sh [BUILD_DIR [CARD_DIR]]
#   BUILD_DIR defaults to build/release, CARD_DIR to BUILD_DIR/sample-card-large (made if missing).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/release}
card=${2:-$build/sample-card-large}
harness=$build/bench/picture_path_harness
cli=$build/tandem-cli
recording=2018-03-01-09h-05m-30s_F_normal.mp4
seconds=20
paused=10

[ -x "$harness" ] || {
  echo "no $harness: cmake --build $build --target picture_path_harness -j2" >&2
  exit 1
}
command -v mpv > /dev/null || { echo "no mpv: sudo apt-get install -y mpv" >&2; exit 1; }
if [ ! -f "$card/Record/$recording" ]; then
  tools/make-sample-card --large "$card" > /dev/null
fi
front=$card/Record/$recording
rear=$card/Record/${recording/_F_/_R_}
[ -f "$front" ] && [ -f "$rear" ] || { echo "no front/rear pair in $card/Record" >&2; exit 1; }

work=$(mktemp -d)
player=
stop_player() {
  # Each player runs in a process group of its own, so Xvfb goes with xvfb-run.
  [ -z "$player" ] || kill -TERM -- "-$player" 2> /dev/null || true
  player=
}
trap 'stop_player; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Sound is mixed as usual but goes nowhere, so the figures do not depend on a sound card.
printf '[general]\ndrivers=null\n' > "$work/alsoft.conf"
echo "recording: $front (+ rear)"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The window: CPU while playing and paused from the harness, the peak memory from time(1).
ALSOFT_CONF=$work/alsoft.conf QT_QPA_PLATFORM=xcb \
  setsid xvfb-run -a -s "-screen 0 1920x1080x24" \
  /usr/bin/time -f '%M' -o "$work/window.rss" \
  "$harness" --seconds "$seconds" --paused "$paused" "$front" > "$work/window.json" 2> "$work/window.err" &
player=$!
wait "$player" || { cat "$work/window.err" >&2; exit 1; }
player=

# The engine alone: the same pair played without views for the same time.
ALSOFT_CONF=$work/alsoft.conf /usr/bin/time -f '%U %S %M' -o "$work/cli.time" \
  "$cli" play --for "$seconds" "$front" > "$work/cli.json" 2> "$work/cli.err" || { cat "$work/cli.err" >&2; exit 1; }

# The same two files in two mpv windows of the same sizes on one X server, for the same time.
cat > "$work/mpv-pair.sh" <<'SH'
#!/usr/bin/env bash
set -e
work=$1 seconds=$2 front=$3 rear=$4
run_mpv() {  # run_mpv NAME GEOMETRY FILE
  /usr/bin/time -f '%U %S %M' -o "$work/$1.time" \
    mpv --no-config --vo=gpu --gpu-context=x11egl --hwdec=no --ao=null --really-quiet \
        --geometry="$2" --no-border --length="$seconds" "$3" > "$work/$1.out" 2>&1 &
}
run_mpv mpv-front 608x342+0+0 "$front"
run_mpv mpv-rear 304x171+608+0 "$rear"
wait
SH
chmod +x "$work/mpv-pair.sh"
setsid xvfb-run -a -s "-screen 0 1920x1080x24" "$work/mpv-pair.sh" "$work" "$seconds" "$front" "$rear" \
  > "$work/mpv.out" 2>&1 &
player=$!
wait "$player" || { cat "$work/mpv.out" "$work"/mpv-*.out >&2; exit 1; }
player=

python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
# The views print the GL version lines first; the report is the line of JSON.
w = json.loads([l for l in open(work + "/window.json") if l.startswith("{")][-1])
rss = int(open(work + "/window.rss").read().split()[-1])
def mpv(name):
    user, system, peak = open("%s/%s.time" % (work, name)).read().split()[-3:]
    return float(user) + float(system), int(peak)
front_cpu, front_rss = mpv("mpv-front")
rear_cpu, rear_rss = mpv("mpv-rear")
window_cpu = w["playCpuSeconds"]
print("pictures shown front / rear:  %d / %d in %.1f s" % (w["frontPictures"], w["rearPictures"], w["playWallSeconds"]))
print("window CPU while playing:     %.2f s" % window_cpu)
print("mpv CPU, front + rear:        %.2f s + %.2f s" % (front_cpu, rear_cpu))
print("CPU ratio window / mpv:       %.2f" % (window_cpu / (front_cpu + rear_cpu)))
print("window paused:                %.1f %% of a core (goal <= 5 %%)" % w["pausedCpuPercent"])
print("window peak memory:           %.1f MB (goal <= 150 MB; mpv %.1f + %.1f MB)"
      % (rss / 1024, front_rss / 1024, rear_rss / 1024))
cli_user, cli_system, cli_rss = open(work + "/cli.time").read().split()[-3:]
print("engine alone (tandem-cli play): %.1f MB peak, %.2f s CPU"
      % (int(cli_rss) / 1024, float(cli_user) + float(cli_system)))
print("window: " + json.dumps(w, sort_keys=True))
PY
