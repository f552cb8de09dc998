#!/usr/bin/env python3
"""tandem-cli probe: its JSON, its usage and its answers to broken files."""

import json
import os
import struct
import subprocess
import tempfile
import unittest

CLI = os.environ.get("TANDEM_CLI", "tandem-cli")

KEYS = {"hasVideo", "hasAudio", "videoCodecId", "audioCodecId", "videoTimeScale",
        "audioTimeScale", "avcProfile", "avcLevel", "audioChannels", "audioCodecType",
        "videoSampleDuration", "audioSampleDuration", "videoSampleCount", "mdatOffset",
        "moovOffset", "udatOffset", "gpsrBytes", "sensBytes"}


def box(kind, payload=b""):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def camera_udat(gpsr, sens):
    text, raw = b"camera", b"cfg"
    return box(b"udat", struct.pack(">I", 4 + len(text)) + text + struct.pack(">I", 4 + len(raw))
               + raw + box(b"FWVR", b"FW1.0".ljust(32, b"\0")) + box(b"GPSR", gpsr)
               + box(b"SENS", sens) + bytes(32))


def probe(*args, timeout=30):
    return subprocess.run([CLI, "probe", *args], capture_output=True, timeout=timeout)


class ProbeCliTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        cls.clip = cls.path("clip.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=10",
                        "-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "1", "-c:v", "libx264",
                        "-g", "5", "-c:a", "aac", cls.clip], check=True)
        with open(cls.clip, "rb") as f:
            cls.bytes = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.dir.name, name)

    def write(self, name, data):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_summary_of_a_recording_with_camera_telemetry(self):
        path = self.write("camera.mp4", self.bytes + camera_udat(b"g" * 40, b"s" * 48))
        result = probe(path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        summary = json.loads(result.stdout)
        self.assertEqual(set(summary), KEYS)
        self.assertEqual(summary["gpsrBytes"], 40)
        self.assertEqual(summary["sensBytes"], 48)
        self.assertEqual(summary["udatOffset"], len(self.bytes))
        self.assertEqual((summary["videoCodecId"], summary["audioCodecId"]), ("avc1", "mp4a"))
        self.assertEqual(summary["videoSampleCount"], 10)
        self.assertEqual(summary["audioTimeScale"], 8000)
        self.assertEqual(summary["audioCodecType"], 1)  # AAC LC

    def test_summary_without_telemetry_has_null_payloads(self):
        summary = json.loads(probe(self.clip).stdout)
        self.assertIsNone(summary["gpsrBytes"])
        self.assertIsNone(summary["sensBytes"])
        self.assertEqual(summary["udatOffset"], 0)

    def test_frames_csv(self):
        result = probe("--frames", self.clip)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[0], "type,keyFrame,timeOffset,size,offset,timestamp")
        video = [line.split(",") for line in lines[1:] if line.startswith("9,")]
        self.assertEqual(len(video), 10)
        self.assertEqual(video[0][1], "1")
        self.assertRegex(video[1][5], r"^0\.100000$")

    def test_usage_and_unreadable_files(self):
        not_mp4 = self.write("notes.txt", b"hello, this is not a recording at all\n")
        empty = self.write("empty.mp4", b"")
        cases = [
            ("help", ["--help"], 0),
            ("no file", [], 2),
            ("two files", [self.clip, self.clip], 2),
            ("unknown option", ["--fast", self.clip], 2),
            ("missing file", [self.path("missing.mp4")], 1),
            ("directory", [self.dir.name], 1),
            ("empty file", [empty], 1),
            ("not starting with ftyp", [not_mp4], 1),
            ("frames of a file not starting with ftyp", ["--frames", not_mp4], 1),
        ]
        for name, args, status in cases:
            with self.subTest(name):
                result = probe(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                if status == 0:
                    self.assertIn(b"usage: tandem-cli probe", result.stdout)
                else:
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.stderr.count(b"\n"), 1, result.stderr)

    def test_malformed_files_finish_with_what_came_before_the_fault(self):
        data = self.bytes
        ftyp_end = struct.unpack(">I", data[:4])[0]
        telemetry = camera_udat(b"g" * 8, b"s" * 24)
        stsz = data.find(b"stsz")
        absurd = bytearray(data)
        absurd[stsz + 12:stsz + 16] = b"\xff\xff\xff\xff"  # sample count of the first stsz
        stco = data.find(b"stco")
        absurd[stco + 8:stco + 12] = b"\xff\xff\xff\xff"  # chunk count of the first stco
        cases = [
            # name, bytes, expected hasVideo, expected gpsrBytes
            ("truncated", data[:len(data) // 2] + b"", False, None),
            ("telemetry then truncated", data[:ftyp_end] + telemetry + data[ftyp_end:len(data) // 2],
             False, 8),
            ("zero size", data[:ftyp_end] + telemetry + struct.pack(">I", 0) + data[ftyp_end:],
             False, 8),
            ("size below the header", data[:ftyp_end] + telemetry + struct.pack(">I", 5) + b"free"
             + data[ftyp_end:], False, 8),
            ("size past the end", data[:ftyp_end] + telemetry + struct.pack(">I", 0x7fffffff) + b"free"
             + data[ftyp_end:], False, 8),
            ("absurd entry counts", bytes(absurd) + telemetry, True, 8),
        ]
        for name, content, has_video, gpsr in cases:
            with self.subTest(name):
                path = self.write(name.replace(" ", "-") + ".mp4", content)
                result = probe(path, timeout=20)
                self.assertEqual(result.returncode, 0, result.stderr)
                summary = json.loads(result.stdout)
                self.assertEqual(summary["hasVideo"], has_video)
                self.assertEqual(summary["gpsrBytes"], gpsr)
                frames = probe("--frames", path, timeout=20)
                self.assertEqual(frames.returncode, 0, frames.stderr)
                rows = frames.stdout.decode().splitlines()[1:]
                self.assertLessEqual(len(rows), 10 + 20)


if __name__ == "__main__":
    unittest.main(verbosity=2)
