#!/usr/bin/env python3
"""A full card: how tandem-cli and the window keep up with thousands of recordings.

Makes full cards of 500, 2000 and 8000 files (tools/make-full-card: hard links to the sample
card's recordings, in a camera's layout of drives, events and parking), then in one run:

- `tandem-cli list CARD` and `tandem-cli list --trips CARD`, beside what a user could do instead:
  `find CARD -name '*.mp4'` plus a small reader (below, run as a program of its own) that opens
  each front file, walks its top-level boxes and reads the movie box's length, as CPU seconds
  (the least of three runs) and their ratio; and how each grows from 500 to 8000 files, as the
  exponent k of time ~ files^k (1 is linear, 2 quadratic), as measured and less each program's
  start-up (its time on an empty folder). Goal: ratio <= 2, k about 1. Two layouts: drives that
  chain into trips, and recordings a minute apart, each a trip of its own.
- the window (bench/full_card_harness on the 8000-file card, under xvfb-run when there is no
  display): the time from start to the first answer to input, the longest time the event loop
  is away while the card loads and while "Group by trip" is switched on and off. Goal: first
  answer <= 1 s, no stall over 100 ms.

Builds nothing: cmake --build build/release --target tandem-cli full_card_harness -j2 first.
Usage: bench/full_card.py [BUILD_DIR]
"""

import json
import math
import os
import resource
import shutil
import struct
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZES = (500, 2000, 8000)
RUNS = 3
ENV = dict(os.environ, QT_LOGGING_RULES="*.debug=false;*.info=false")


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run_cpu(command):
    before = child_cpu()
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=ENV)
    if result.returncode != 0:
        raise SystemExit(f"failed: {' '.join(command)}")
    return child_cpu() - before, result.stdout


def movie_seconds(path):
    """The movie header's duration in seconds, walking top-level boxes to the moov."""
    with open(path, "rb") as f:
        while True:
            header = f.read(8)
            if len(header) < 8:
                return 0.0
            size, kind = struct.unpack(">I4s", header)
            body = size - 8
            if size == 1:
                body = struct.unpack(">Q", f.read(8))[0] - 16
            elif size == 0:
                return 0.0
            if kind != b"moov":
                f.seek(body, os.SEEK_CUR)
                continue
            moov = f.read(body)
            at = 0
            while at + 8 <= len(moov):
                child_size, child_kind = struct.unpack(">I4s", moov[at:at + 8])
                if child_kind == b"mvhd":
                    version = moov[at + 8]
                    if version == 1:
                        scale, duration = struct.unpack(">IQ", moov[at + 28:at + 40])
                    else:
                        scale, duration = struct.unpack(">II", moov[at + 20:at + 28])
                    return duration / scale if scale else 0.0
                if child_size < 8:
                    break
                at += child_size
            return 0.0


def read_movies(card):
    """What the baseline program does: find's list, each front file's movie length read."""
    out = subprocess.run(["find", card, "-name", "*.mp4"], stdout=subprocess.PIPE, check=True).stdout
    total = 0.0
    for line in out.decode().splitlines():
        if "_R_" not in os.path.basename(line):
            total += movie_seconds(line)
    print(f"{total:.1f}")


def baseline_cpu(card):
    """find plus the reader, run as a program of its own (its start counted, as tandem-cli's is)."""
    return run_cpu([sys.executable, os.path.abspath(__file__), "--read-movies", card])[0]


def least(measure):
    return min(measure() for _ in range(RUNS))


def exponent(small, large, n_small, n_large):
    if small <= 0 or large <= 0:
        return float("nan")
    return math.log(large / small) / math.log(n_large / n_small)


def main(argv):
    if len(argv) == 3 and argv[1] == "--read-movies":
        read_movies(argv[2])
        return 0
    build = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(ROOT, "build/release"))
    cli = os.path.join(build, "tandem-cli")
    harness = os.path.join(build, "bench/full_card_harness")
    for program in (cli, harness):
        if not os.access(program, os.X_OK):
            raise SystemExit(f"no {program}: cmake --build {build} --target tandem-cli full_card_harness -j2")
    source = os.path.join(build, "sample-card")
    subprocess.run([os.path.join(ROOT, "tools/make-sample-card"), source], check=True, stdout=subprocess.DEVNULL)
    cards = {}
    for layout, options in (("drives", []), ("apart", ["--apart"])):
        for n in SIZES:
            card = os.path.join(build, f"full-card-{layout}-{n}")
            subprocess.run([os.path.join(ROOT, "tools/make-full-card"), "--files", str(n)] + options
                           + ["--source", source, card], check=True, stdout=subprocess.DEVNULL)
            cards[(layout, n)] = os.path.join(card, "Record")
    empty = os.path.join(build, "full-card-empty")
    os.makedirs(empty, exist_ok=True)

    print(f"load average at start: {open('/proc/loadavg').read().split()[:3]}")
    # What each program costs before it looks at a file: tandem-cli loads FFmpeg's and Qt's
    # libraries, the baseline starts Python.
    start_cli = least(lambda: run_cpu([cli, "list", empty])[0])
    start_base = least(lambda: baseline_cpu(empty))
    print(f"start-up on an empty folder: tandem-cli {start_cli:.3f} s, find+moov {start_base:.3f} s")
    for layout in ("drives", "apart"):
        print(f"-- {layout}: " + ("drives of 20 s recordings that follow on" if layout == "drives"
                                  else "recordings a minute apart, each a trip of its own"))
        print(f"{'files':>6} {'list s':>8} {'--trips s':>10} {'find+moov s':>12} {'list ratio':>11} {'trips ratio':>12}")
        figures = {}
        for n in SIZES:
            card = cards[(layout, n)]
            listed = least(lambda: run_cpu([cli, "list", card])[0])
            trips = least(lambda: run_cpu([cli, "list", "--trips", card])[0])
            base = least(lambda: baseline_cpu(card))
            figures[n] = (listed, trips, base)
            print(f"{n:>6} {listed:>8.2f} {trips:>10.2f} {base:>12.2f} {listed / base:>11.2f} {trips / base:>12.2f}")
        small, large = SIZES[0], SIZES[-1]
        print(f"exponent {small} -> {large} files: list {exponent(figures[small][0], figures[large][0], small, large):.2f}, "
              f"list --trips {exponent(figures[small][1], figures[large][1], small, large):.2f}, "
              f"find+moov {exponent(figures[small][2], figures[large][2], small, large):.2f}; less start-up: "
              f"list {exponent(figures[small][0] - start_cli, figures[large][0] - start_cli, small, large):.2f}, "
              f"list --trips {exponent(figures[small][1] - start_cli, figures[large][1] - start_cli, small, large):.2f}, "
              f"find+moov {exponent(figures[small][2] - start_base, figures[large][2] - start_base, small, large):.2f}")


    command = [harness, cards[("drives", SIZES[-1])]]
    if not os.environ.get("DISPLAY") and shutil.which("xvfb-run"):
        command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24"] + command
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=dict(ENV, QT_QPA_PLATFORM="xcb"))
    if result.returncode != 0:
        raise SystemExit("full_card_harness failed")
    report = json.loads(result.stdout.decode().strip().splitlines()[-1])
    print(f"window, {report['recordings']} recordings, {report['trips']} trips:")
    print(f"  first answer to input after start: {report['first_answer_ms']} ms (goal <= 1000)")
    load = report["load"]
    print(f"  load: all rows listed after {load['listed_ms']} ms, every row's facts after {load['facts_ms']} ms;"
          f" longest away {load['stall']['wall_ms']} ms by the clock,"
          f" most main-thread CPU between two answers {load['stall']['most_cpu_ms_between_answers']} ms (goal <= 100)")
    print(f"  grouping on/off x{len(report['toggles'])}: longest away {report['worst_toggle_wall_ms']} ms by the clock,"
          f" most main-thread CPU between two answers {report['worst_toggle_cpu_ms']} ms (goal <= 100)")
    print(f"  CPU: {report['cpu_s']} s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
