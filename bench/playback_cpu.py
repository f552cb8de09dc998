#!/usr/bin/env python3
"""CPU cost of playing a recording into the real views, against decoding it with ffmpeg.

Plays the 60 s 1920x1080 pair of the large sample card through playback_view_harness under Xvfb
and reports the main thread's CPU share and the whole process's CPU time, next to the CPU time of
`ffmpeg -threads 1 -i FILE -pix_fmt rgb24 -f null -` for the front and the rear file.

Usage: playback_cpu.py [--harness PATH] [--card DIR] [--seconds S]
"""

import argparse
import json
import os
import resource
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
RECORDING = "2018-03-01-09h-05m-30s_F_normal.mp4"


def child_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def ffmpeg_cpu(path):
    before = child_cpu()
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-threads", "1", "-i", path,
                    "-pix_fmt", "rgb24", "-f", "null", "-"], check=True)
    return child_cpu() - before


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--harness", default=os.path.join(ROOT, "build/release/bench/playback_view_harness"))
    parser.add_argument("--card", default=os.path.join(ROOT, "build/bench/large-card"))
    parser.add_argument("--seconds", type=float, default=0, help="stop after this long (0: play to the end)")
    args = parser.parse_args()

    card = subprocess.run([os.path.join(ROOT, "tools/make-sample-card"), "--large", args.card],
                          check=True, capture_output=True, text=True).stdout.strip()
    front = os.path.join(card, "Record", RECORDING)
    rear = front.replace("_F_", "_R_")

    decode = {"front": ffmpeg_cpu(front), "rear": ffmpeg_cpu(rear)}

    # Sound is mixed as usual but goes nowhere, so the figure does not depend on a sound card.
    with tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False) as conf:
        conf.write("[general]\ndrivers=null\n")
    env = dict(os.environ, ALSOFT_CONF=conf.name, QT_QPA_PLATFORM="xcb")
    command = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", args.harness]
    if args.seconds > 0:
        command += ["--seconds", str(args.seconds)]
    before = child_cpu()
    run = subprocess.run(command + [front], check=True, capture_output=True, text=True, env=env)
    harness_children = child_cpu() - before
    os.unlink(conf.name)
    report = json.loads([line for line in run.stdout.splitlines() if line.startswith("{")][-1])

    decode_total = decode["front"] + decode["rear"]
    # Decoding covers the whole files; scale it to the part that was played.
    played = report["position"] / report["length"] if report["length"] > 0 else 1.0
    result = {
        "recording": front,
        "playedSeconds": round(report["position"], 2),
        "wallSeconds": round(report["wallSeconds"], 2),
        "frontPictures": report["frontPictures"],
        "rearPictures": report["rearPictures"],
        "mainThreadCpuSeconds": round(report["mainThreadCpuSeconds"], 2),
        "mainThreadShare": round(report["mainThreadShare"], 3),
        "processCpuSeconds": round(report["processCpuSeconds"], 2),
        # Decoders and the play thread carry the program's name; llvmpipe-N is Mesa's software GL.
        "threadCpuSeconds": report["threadCpuSeconds"],
        "harnessAndXvfbCpuSeconds": round(harness_children, 2),
        "ffmpegCpuSeconds": {k: round(v, 2) for k, v in decode.items()},
        "ffmpegCpuSecondsForPlayedPart": round(decode_total * played, 2),
        "processOverFfmpeg": round(report["processCpuSeconds"] / (decode_total * played), 3),
    }
    print(json.dumps(result, indent=2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
