#!/usr/bin/env python3
"""tandem-cli probe --frames against ffprobe on files that ffmpeg makes.

Every sample's (offset, size, key flag) must equal ffprobe's packet (pos, size, K flag), and each
track's timestamps must differ from ffprobe's decoding times by one constant.
"""

import csv
import io
import json
import os
import subprocess
import sys
import tempfile
import unittest
from fractions import Fraction

CLI = os.environ.get("TANDEM_CLI", "tandem-cli")

VARIANTS = {
    # name: (x264 B-frames, with AAC, faststart)
    "h264": (0, False, False),
    "h264-bframes": (3, False, True),
    "h264-aac": (0, True, True),
    "h264-bframes-aac": (3, True, False),
}


def make_clip(path, bframes, audio, faststart):
    command = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=25"]
    if audio:
        command += ["-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100"]
    command += ["-t", "1.5", "-c:v", "libx264", "-preset", "veryfast", "-g", "12",
                "-bf", str(bframes), "-pix_fmt", "yuv420p"]
    if audio:
        command += ["-c:a", "aac", "-b:a", "64k"]
    if faststart:
        command += ["-movflags", "+faststart"]
    subprocess.run(command + [path], check=True)


def ffprobe_packets(path):
    out = subprocess.run(
        ["ffprobe", "-v", "error", "-show_streams", "-show_packets", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout
    data = json.loads(out)
    kinds = {s["index"]: (s["codec_type"], Fraction(s["time_base"])) for s in data["streams"]}
    tracks = {"video": [], "audio": []}
    for packet in data["packets"]:
        kind, time_base = kinds[packet["stream_index"]]
        tracks[kind].append({
            "offset": int(packet["pos"]),
            "size": int(packet["size"]),
            "key": "K" in packet["flags"],
            "dts": float(int(packet["dts"]) * time_base),
        })
    return tracks


def probe_frames(path):
    result = subprocess.run([CLI, "probe", "--frames", path], capture_output=True, text=True,
                            timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"probe --frames failed: {result.stderr}")
    rows = list(csv.DictReader(io.StringIO(result.stdout)))
    tracks = {"video": [], "audio": []}
    for row in rows:
        kind = {"9": "video", "8": "audio"}[row["type"]]
        tracks[kind].append({
            "offset": int(row["offset"]),
            "size": int(row["size"]),
            "key": row["keyFrame"] == "1",
            "timestamp": float(row["timestamp"]),
        })
    return tracks


class ProbeOracleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.clips = {}
        for name, (bframes, audio, faststart) in VARIANTS.items():
            path = os.path.join(cls.dir.name, name + ".mp4")
            make_clip(path, bframes, audio, faststart)
            cls.clips[name] = path

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_frames_match_ffprobe_packets(self):
        for name, path in self.clips.items():
            with self.subTest(clip=name):
                ours = probe_frames(path)
                theirs = ffprobe_packets(path)
                audio_expected = VARIANTS[name][1]
                self.assertEqual(bool(theirs["audio"]), audio_expected)
                for kind in ("video", "audio"):
                    mine = sorted(ours[kind], key=lambda f: f["offset"])
                    packets = sorted(theirs[kind], key=lambda p: p["offset"])
                    self.assertEqual(len(mine), len(packets), kind)
                    self.assertEqual([(f["offset"], f["size"]) for f in mine],
                                     [(p["offset"], p["size"]) for p in packets], kind)
                    if kind == "video":
                        self.assertEqual([f["key"] for f in mine], [p["key"] for p in packets])
                        self.assertGreater(sum(p["key"] for p in packets), 1)
                    else:
                        # The frame index carries no key flag for sound.
                        self.assertFalse(any(f["key"] for f in mine))
                    shifts = [f["timestamp"] - p["dts"] for f, p in zip(mine, packets)]
                    if shifts:
                        self.assertLess(max(shifts) - min(shifts), 2e-6, f"{kind} shifts {shifts}")

    def test_moov_position_follows_the_faststart_flag(self):
        for name, path in self.clips.items():
            with self.subTest(clip=name):
                result = subprocess.run([CLI, "probe", path], capture_output=True, text=True,
                                        timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                summary = json.loads(result.stdout)
                faststart = VARIANTS[name][2]
                self.assertEqual(summary["moovOffset"] < summary["mdatOffset"], faststart)
                self.assertEqual(summary["hasAudio"], VARIANTS[name][1])
                self.assertEqual(summary["videoCodecId"], "avc1")


if __name__ == "__main__":
    unittest.main(verbosity=2)
