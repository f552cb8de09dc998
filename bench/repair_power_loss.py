#!/usr/bin/env python3
"""Repair of front recordings cut like a power loss, on the large card (1080p H.264 + AAC) and the
H.265 card (1440p H.265 with B-frames + AAC), in a Release build.

Each front loses its moov and udat and is cut two thirds of the way into its media data, inside
a picture. The repair's time is compared with `cat FILE > /dev/null` in the same run (file in the
page cache, ROUNDS runs each in turn, medians), and with `cp FILE COPY && sync COPY`, which writes
and flushes a copy as the repair does; and what it recovered with what lay whole before
the cut: the pictures and sound frames whose bytes end before it (from the original's own index),
and how many decoded pictures and sound frames are equal to the original's, in order (framemd5).

Usage: bench/repair_power_loss.py            (ROUNDS=5 by default; TANDEM_BENCH_BUILD=build/release)
"""

import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
BUILD = os.path.join(ROOT, os.environ.get("TANDEM_BENCH_BUILD", "build/release"))
CLI = os.path.join(BUILD, "tandem-cli")
ROUNDS = int(os.environ.get("ROUNDS", "5"))
CARDS = [("large", "--large", os.path.join(ROOT, "build", "sample-card-large")),
         ("hevc", "--hevc", os.path.join(ROOT, "build", "sample-card-hevc"))]


def run(*args, **kwargs):
    return subprocess.run(args, check=True, **kwargs)


def top_boxes(data):
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        header = 8
        if size == 1:
            size = struct.unpack(">Q", data[at + 8:at + 16])[0]
            header = 16
        if size < header:
            return
        yield kind, at, size, header
        at += size


def power_cut(original, broken):
    """Writes the front as a power loss leaves it; the offset of the cut."""
    data = open(original, "rb").read()
    mdat = next((at, size, header) for kind, at, size, header in top_boxes(data) if kind == b"mdat")
    at, size, header = mdat
    cut = at + header + (size - header) * 2 // 3
    with open(broken, "wb") as f:
        f.write(data[:cut])
    return cut


def whole_before(original, cut):
    """Pictures and sound frames of the original whose bytes end before the cut."""
    csv = subprocess.run([CLI, "probe", "--frames", original], capture_output=True, text=True, check=True).stdout
    video = audio = 0
    for line in csv.splitlines()[1:]:
        kind, _, _, size, offset, _ = line.split(",")
        if int(offset) + int(size) <= cut:
            video += kind == "9"
            audio += kind == "8"
    return video, audio


def digests(path, stream):
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:" + stream, "-f", "framemd5", "-"],
                            capture_output=True, text=True)
    return [line.rsplit(",", 1)[1].strip() for line in result.stdout.splitlines() if not line.startswith("#")]


def in_order(repaired, original):
    """How many of the repaired frames are the original's, in the original's order."""
    matched = 0
    position = 0
    for digest in repaired:
        try:
            position = original.index(digest, position) + 1
            matched += 1
        except ValueError:
            pass
    return matched


def seconds(args):
    start = time.monotonic()
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    run("cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", stdout=subprocess.DEVNULL)
    run("cmake", "--build", BUILD, "-j2", "--target", "tandem-cli", stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="repair-power-loss-")
    try:
        for label, flag, card in CARDS:
            if not os.path.isdir(os.path.join(card, "Record")):
                run(os.path.join(ROOT, "tools", "make-sample-card"), flag, card, stdout=subprocess.DEVNULL)
            record = os.path.join(card, "Record")
            fronts = sorted(n for n in os.listdir(record) if "_F_" in n and n.endswith(".mp4"))
            original = os.path.join(record, fronts[0])
            reference = os.path.join(record, fronts[1]) if len(fronts) > 1 else original
            broken = os.path.join(work, fronts[0])
            cut = power_cut(original, broken)
            subprocess.run(["cat", broken], stdout=subprocess.DEVNULL)
            times = {"cat": [], "copy": [], "repair": []}
            output = os.path.join(work, "repaired.mp4")
            for _ in range(ROUNDS):
                times["cat"].append(seconds(["cat", broken]))
                if os.path.exists(output):
                    os.remove(output)
                times["copy"].append(seconds(["sh", "-c", 'cp "$0" "$1" && sync "$1"', broken, output]))
                if os.path.exists(output):
                    os.remove(output)
                times["repair"].append(seconds([CLI, "repair", "--reference", reference, broken, "-o", output]))
            if os.path.exists(output):
                os.remove(output)
            report = json.loads(subprocess.run([CLI, "repair", "--reference", reference, broken, "-o", output],
                                               capture_output=True, text=True, check=True).stdout)
            video, audio = whole_before(original, cut)
            pictures = digests(output, "v")
            sound = digests(output, "a")
            cat = statistics.median(times["cat"])
            repair = statistics.median(times["repair"])
            print("%s card: %s, %.1f MB cut at %d" % (label, fronts[0], os.path.getsize(broken) / 1e6, cut))
            print("  whole before the cut:  %d pictures, %d sound frames" % (video, audio))
            print("  repair found:          %d pictures, %d sound frames" % (
                report["video"]["samples"], (report["audio"] or {}).get("samples", 0)))
            print("  decoded, as original:  %d of %d pictures, %d of %d sound frames (framemd5, in order)" % (
                in_order(pictures, digests(original, "v")), len(pictures),
                in_order(sound, digests(original, "a")), len(sound)))
            print("  cat FILE:              %.3f s" % cat)
            copy = statistics.median(times["copy"])
            print("  cp FILE COPY && sync:  %.3f s" % copy)
            print("  tandem-cli repair:     %.3f s  (repair / cat %.1f, repair / copy %.1f)" % (
                repair, repair / cat, repair / copy))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
