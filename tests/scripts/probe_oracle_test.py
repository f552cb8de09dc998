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

class Variant:
    def __init__(self, bframes=0, audio=None, faststart=False, container="mp4", vfr=False,
                 fragmented=False, hevc=False):
        self.bframes = bframes      # x264 B-frames
        self.audio = audio          # sound codec, or None for none
        self.faststart = faststart  # moov before mdat
        self.container = container
        self.vfr = vfr              # frame durations that change along the clip
        self.fragmented = fragmented  # an empty moov, then a moof and mdat per key frame
        self.hevc = hevc            # x265 in an hvc1 sample entry instead of x264


VARIANTS = {
    "h264": Variant(),
    "h264-bframes": Variant(bframes=3, faststart=True),
    "h264-aac": Variant(audio="aac", faststart=True),
    "h264-bframes-aac": Variant(bframes=3, audio="aac"),
    # One fixed sample size for every sound sample (stsz sample_size != 0).
    "h264-pcm-mov": Variant(audio="pcm_s16le", container="mov"),
    # Several time-to-sample runs.
    "h264-vfr": Variant(vfr=True, faststart=True),
    "h264-aac-fragmented": Variant(bframes=3, audio="aac", fragmented=True),
    "hevc": Variant(hevc=True, faststart=True),
}


def make_clip(path, variant):
    command = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=25"]
    if variant.audio:
        command += ["-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=44100"]
    command += ["-t", "1.5", "-pix_fmt", "yuv420p"]
    if variant.hevc:
        command += ["-c:v", "libx265", "-tag:v", "hvc1", "-preset", "veryfast",
                    "-x265-params", f"log-level=none:keyint=12:bframes={variant.bframes}"]
    else:
        command += ["-c:v", "libx264", "-preset", "veryfast", "-g", "12", "-bf", str(variant.bframes)]
    if variant.vfr:
        command += ["-vf", "setpts='if(lt(N,12),N*0.04,0.48+(N-12)*0.1)/TB'", "-fps_mode", "passthrough"]
    if variant.audio == "aac":
        command += ["-c:a", "aac", "-b:a", "64k"]
    elif variant.audio:
        command += ["-c:a", variant.audio]
    if variant.faststart:
        command += ["-movflags", "+faststart"]
    if variant.fragmented:
        command += ["-movflags", "+frag_keyframe+empty_moov"]
    subprocess.run(command + [path], check=True)


def byte_ranges(items):
    """The bytes the items cover, as sorted (start, end) ranges with touching ones merged."""
    ranges = []
    for item in sorted(items, key=lambda i: i["offset"]):
        start, end = item["offset"], item["offset"] + item["size"]
        if ranges and ranges[-1][1] == start:
            ranges[-1][1] = end
        else:
            ranges.append([start, end])
    return ranges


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
        for name, variant in VARIANTS.items():
            path = os.path.join(cls.dir.name, name + "." + variant.container)
            make_clip(path, variant)
            cls.clips[name] = path

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def test_frames_match_ffprobe_packets(self):
        for name, path in self.clips.items():
            with self.subTest(clip=name):
                ours = probe_frames(path)
                theirs = ffprobe_packets(path)
                variant = VARIANTS[name]
                self.assertEqual(bool(theirs["audio"]), bool(variant.audio))
                for kind in ("video", "audio"):
                    mine = sorted(ours[kind], key=lambda f: f["offset"])
                    packets = sorted(theirs[kind], key=lambda p: p["offset"])
                    if kind == "audio" and variant.audio and variant.audio.startswith("pcm"):
                        # ffprobe hands fixed-size sound out a chunk at a time; the index has each
                        # sample. The same bytes, and each packet starts at a sample of its time.
                        self.assertEqual(byte_ranges(mine), byte_ranges(packets))
                        self.assertEqual({f["size"] for f in mine}, {2})
                        starts = {f["offset"]: f for f in mine}
                        shifts = [starts[p["offset"]]["timestamp"] - p["dts"] for p in packets]
                        self.assertLess(max(shifts) - min(shifts), 2e-6, f"{kind} shifts {shifts}")
                        continue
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
                variant = VARIANTS[name]
                self.assertEqual(summary["moovOffset"] < summary["mdatOffset"],
                                 variant.faststart or variant.fragmented)
                self.assertEqual(summary["hasAudio"], bool(variant.audio))
                self.assertEqual(summary["videoCodecId"], "hvc1" if variant.hevc else "avc1")
                if variant.hevc:
                    self.assertEqual(summary["hevcProfile"], 1)  # Main, for 8-bit 4:2:0


if __name__ == "__main__":
    unittest.main(verbosity=2)
