#!/usr/bin/env python3
"""Checks the sample card that every other test plays: names and pairing, streams, key frames,
the settings file and the camera's telemetry box at the end of each MP4."""

import json
import math
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.environ.get("TANDEM_TOOLS") or os.path.join(HERE, "..", "..", "tools")
MAKE_CARD = os.path.join(TOOLS, "make-sample-card")

# start, mode, extension, seconds, has rear, moving, has shock
RECORDINGS = [
    ("2018-03-01-09h-05m-30s", "normal", "mp4", 20, True, True, False),
    ("2018-03-01-09h-05m-50s", "normal", "mp4", 5, True, True, False),
    ("2018-03-01-09h-05m-55s", "normal", "mp4", 5, True, True, False),
    ("2018-03-01-09h-06m-00s", "event", "mp4", 6, True, True, True),
    ("2018-03-01-09h-06m-06s", "normal", "mp4", 4, False, True, False),
    ("2018-03-01-09h-20m-00s", "motion", "mp4", 4, True, False, False),
    ("2018-03-01-09h-35m-00s", "parking", "mp4", 4, True, False, True),
    ("2018-03-01-10h-00m-00s", "manual", "mp4", 5, True, True, False),
    ("2018-03-01-10h-15m-00s", "normal", "avi", 4, True, True, False),
]

DIALOG_KEYS = [
    "LANGUAGE", "GPS Speed Display", "MIC Volume", "Speaker Volume", "LCD_TIME_OUT", "SummerTime",
    "Format Year", "Format Month", "Format Day", "Time zone", "InfBitRate", "Driving Accelerator",
    "INF_SEC_LED", "FVSA",
]

card_dir = None
made_here = None


def setUpModule():
    global card_dir, made_here
    card_dir = os.environ.get("TANDEM_SAMPLE_CARD")
    if not card_dir:
        made_here = tempfile.mkdtemp(prefix="sample-card-")
        card_dir = os.path.join(made_here, "card")
        subprocess.run([MAKE_CARD, card_dir], check=True, stdout=subprocess.DEVNULL)


def tearDownModule():
    if made_here:
        shutil.rmtree(made_here)


def name(start, channel, mode, ext):
    return f"{start}_{channel}_{mode}.{ext}"


def record_path(file_name):
    return os.path.join(card_dir, "Record", file_name)


def mp4_recordings():
    return [r for r in RECORDINGS if r[2] == "mp4"]


def front_mp4s():
    return [(record_path(name(r[0], "F", r[1], "mp4")), r) for r in mp4_recordings()]


def boxes(data, start=0, end=None):
    """(type, offset, size) of each box between start and end; stops at a zero size."""
    end = len(data) if end is None else end
    pos = start
    while pos + 8 <= end:
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if size == 0:
            return
        if size < 8 or pos + size > end:
            raise AssertionError(f"box {kind!r} at {pos} has bad size {size}")
        yield kind.decode("latin-1"), pos, size
        pos += size


def child(data, parent_offset, parent_size, kind, header=8):
    return [b for b in boxes(data, parent_offset + header, parent_offset + parent_size) if b[0] == kind]


def udat_parts(path):
    with open(path, "rb") as f:
        data = f.read()
    top = list(boxes(data))
    kind, offset, size = top[-1]
    assert kind == "udat", f"last box of {path} is {kind}"
    assert offset + size == len(data), "udat does not end the file"
    body = data[offset + 8:offset + size]
    l1 = struct.unpack(">I", body[0:4])[0]
    l2 = struct.unpack(">I", body[l1:l1 + 4])[0]
    children = {}
    order = []
    pos = l1 + l2
    while pos + 4 <= len(body):
        box_size = struct.unpack(">I", body[pos:pos + 4])[0]
        if box_size == 0:
            break
        box_kind = body[pos + 4:pos + 8].decode("latin-1")
        children[box_kind] = body[pos + 8:pos + box_size]
        order.append(box_kind)
        pos += box_size
    return {"top": [b[0] for b in top], "text": body[4:l1], "bytes": body[l1 + 4:l1 + l2],
            "children": children, "order": order, "padding": body[pos:]}


def gps_records(payload):
    pos = 0
    out = []
    while pos < len(payload):
        index, size = struct.unpack("<II", payload[pos:pos + 8])
        text = payload[pos + 8:pos + 8 + size].split(b"\0")[0].decode("ascii")
        out.append((index, text))
        pos += 8 + size
    assert pos == len(payload), "GPS records overrun their box"
    return out


def checksum_ok(sentence):
    sentence = sentence.rstrip("\r\n")
    star = sentence.index("*")
    expected = 0
    for ch in sentence[1:star].encode("ascii"):
        expected ^= ch
    return sentence[0] == "$" and int(sentence[star + 1:star + 3], 16) == expected


def nmea_degrees(value, hemisphere):
    x = float(value)
    d = int(x / 100)
    degrees = d + (x / 100 - d) * 100 / 60
    return -degrees if hemisphere in ("S", "W") else degrees


def ffprobe_streams(path):
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries",
         "stream=codec_type,codec_name,width,height,r_frame_rate,channels,sample_rate:format=duration",
         "-of", "json", path], check=True, stdout=subprocess.PIPE, text=True)
    info = json.loads(result.stdout)
    return info["streams"], float(info["format"]["duration"])


class SampleCardTest(unittest.TestCase):
    def test_recordings_are_named_and_paired_as_the_camera_does(self):
        expected = set()
        for start, mode, ext, _, has_rear, _, _ in RECORDINGS:
            expected.add(name(start, "F", mode, ext))
            if has_rear:
                expected.add(name(start, "R", mode, ext))
        self.assertEqual(sorted(os.listdir(os.path.join(card_dir, "Record"))), sorted(expected))
        for file_name in expected:
            self.assertEqual(len(file_name.split("_")[0]), 22)
            if "_R_" in file_name:
                self.assertIn(file_name.replace("_R_", "_F_"), expected)

    def test_normal_recordings_follow_each_other_without_a_gap(self):
        def epoch(start):
            return time.mktime(time.strptime(start, "%Y-%m-%d-%Hh-%Mm-%Ss"))
        drive = RECORDINGS[:5]
        for (start, _, _, seconds, *_), (next_start, *_) in zip(drive, drive[1:]):
            self.assertEqual(epoch(start) + seconds, epoch(next_start), start)

    def test_settings_file_holds_every_dialog_key_and_one_more(self):
        with open(os.path.join(card_dir, "Parameter", "config.txt"), "rb") as f:
            text = f.read().decode("utf-8")
        self.assertTrue(text.endswith("\n"))
        self.assertNotIn("\r", text)
        entries = [line.split("=") for line in text.splitlines()]
        self.assertTrue(all(len(e) == 2 for e in entries), entries)
        keys = [k for k, _ in entries]
        self.assertEqual(sorted(k for k in keys if k in DIALOG_KEYS), sorted(DIALOG_KEYS))
        self.assertEqual(len(keys), len(DIALOG_KEYS) + 1)
        for _, value in entries:
            int(value)

    def test_stream_layout(self):
        # ffprobe is slow to start, so it looks at one recording of each kind; the box walk
        # below covers the track layout of every MP4.
        video = {"mp4": "h264", "avi": "mpeg4"}
        sound = {"mp4": "aac", "avi": "pcm_s16le"}
        for start, mode, ext, seconds, has_rear, _, _ in (RECORDINGS[0], RECORDINGS[-1]):
            for channel in ("F", "R") if has_rear else ("F",):
                path = record_path(name(start, channel, mode, ext))
                with self.subTest(path=os.path.basename(path)):
                    streams, duration = ffprobe_streams(path)
                    kinds = [(s["codec_type"], s["codec_name"]) for s in streams]
                    expected = [("video", video[ext])]
                    if channel == "F":
                        expected.append(("audio", sound[ext]))
                    self.assertEqual(kinds, expected)
                    self.assertEqual((streams[0]["width"], streams[0]["height"]), (1280, 720))
                    self.assertEqual(streams[0]["r_frame_rate"], "30/1")
                    if channel == "F":
                        self.assertEqual((streams[1]["channels"], streams[1]["sample_rate"]), (1, "48000"))
                    self.assertAlmostEqual(duration, seconds, delta=0.05)

    def test_movie_box_follows_media_with_a_key_frame_every_second(self):
        for _, rec in front_mp4s():
            for channel in ("F", "R") if rec[4] else ("F",):
                path = record_path(name(rec[0], channel, rec[1], "mp4"))
                with self.subTest(path=os.path.basename(path)):
                    with open(path, "rb") as f:
                        data = f.read()
                    top = list(boxes(data))
                    kinds = [b[0] for b in top]
                    self.assertEqual(kinds[0], "ftyp")
                    self.assertLess(kinds.index("mdat"), kinds.index("moov"))
                    _, moov, moov_size = top[kinds.index("moov")]
                    tracks = []
                    stss = None
                    for _, trak, trak_size in child(data, moov, moov_size, "trak"):
                        _, mdia, mdia_size = child(data, trak, trak_size, "mdia")[0]
                        _, mdhd, _ = child(data, mdia, mdia_size, "mdhd")[0]
                        timescale, duration = struct.unpack(">II", data[mdhd + 20:mdhd + 28])
                        _, hdlr, _ = child(data, mdia, mdia_size, "hdlr")[0]
                        handler = data[hdlr + 16:hdlr + 20].decode("latin-1")
                        _, minf, minf_size = child(data, mdia, mdia_size, "minf")[0]
                        _, stbl, stbl_size = child(data, minf, minf_size, "stbl")[0]
                        _, stsd, _ = child(data, stbl, stbl_size, "stsd")[0]
                        entry = data[stsd + 20:stsd + 24].decode("latin-1")
                        tracks.append((handler, entry))
                        if handler == "vide":
                            self.assertAlmostEqual(duration / timescale, rec[3], delta=0.05)
                            _, stss_at, _ = child(data, stbl, stbl_size, "stss")[0]
                            count = struct.unpack(">I", data[stss_at + 12:stss_at + 16])[0]
                            stss = list(struct.unpack(f">{count}I", data[stss_at + 16:stss_at + 16 + 4 * count]))
                    expected = [("vide", "avc1")] + ([("soun", "mp4a")] if channel == "F" else [])
                    self.assertEqual(tracks, expected)
                    self.assertEqual(stss, [1 + 30 * k for k in range(rec[3])])

    def test_telemetry_box_ends_every_mp4(self):
        for _, rec in front_mp4s():
            for channel in ("F", "R") if rec[4] else ("F",):
                path = record_path(name(rec[0], channel, rec[1], "mp4"))
                with self.subTest(path=os.path.basename(path)):
                    parts = udat_parts(path)
                    self.assertEqual(parts["top"].count("udat"), 1)
                    self.assertTrue(parts["text"].isascii() and parts["text"])
                    self.assertTrue(parts["bytes"].isascii() and b"\0" not in parts["bytes"])
                    self.assertEqual(parts["order"], ["FWVR", "GPSR", "SENS"])
                    self.assertEqual(len(parts["children"]["FWVR"]), 32)
                    self.assertGreaterEqual(len(parts["padding"]), 8)
                    self.assertEqual(parts["padding"].strip(b"\0"), b"")

    def test_gps_sentences_are_valid_and_follow_the_recording_clock(self):
        for path, (start, mode, _, seconds, _, moving, _) in front_mp4s():
            with self.subTest(path=os.path.basename(path)):
                records = gps_records(udat_parts(path)["children"]["GPSR"])
                self.assertEqual([r[0] for r in records], list(range(len(records))))
                for _, sentence in records:
                    self.assertTrue(checksum_ok(sentence), sentence)
                rmc = [s.split(",") for _, s in records if s.startswith("$GPRMC,")]
                gga = [s for _, s in records if s.startswith("$GPGGA,")]
                self.assertEqual(len(rmc), seconds)
                self.assertEqual(len(gga), seconds)
                self.assertEqual(rmc[0][2], "V")
                self.assertEqual(rmc[-1][2], "A")
                statuses = "".join(f[2] for f in rmc)
                self.assertRegex(statuses, r"^V+A+$")

                local_start = time.mktime(time.strptime(start, "%Y-%m-%d-%Hh-%Mm-%Ss"))
                speeds = set()
                for second, fields in enumerate(rmc):
                    utc = time.gmtime(local_start + second)
                    self.assertEqual(fields[1], time.strftime("%H%M%S", utc) + ".00")
                    self.assertEqual(fields[9], time.strftime("%d%m%y", utc))
                    if fields[2] == "A":
                        lat = nmea_degrees(fields[3], fields[4])
                        lon = nmea_degrees(fields[5], fields[6])
                        self.assertLess(math.hypot(lat - 47.4057, lon + 122.2524), 0.05)
                        speeds.add(fields[7])
                if moving:
                    self.assertGreater(len(speeds), 1)
                else:
                    self.assertEqual(speeds, {"0.00"})

    def test_g_sensor_samples_rest_near_one_g_with_a_spike_on_impact(self):
        for path, (_, mode, _, seconds, _, _, shock) in front_mp4s():
            with self.subTest(path=os.path.basename(path)):
                payload = udat_parts(path)["children"]["SENS"]
                self.assertEqual(len(payload), 24 * 10 * seconds)
                samples = [struct.unpack_from("<fff", payload, i) for i in range(0, len(payload), 24)]
                mean_z = sum(s[2] for s in samples) / len(samples)
                self.assertAlmostEqual(mean_z, 1.0, delta=0.1)
                peak = max(math.sqrt(x * x + y * y + (z - 1) ** 2) for x, y, z in samples)
                if mode == "event":
                    self.assertGreater(peak, 2.0)
                elif not shock:
                    self.assertLess(peak, 0.5)

    def test_second_run_finds_the_card_complete_and_leaves_it(self):
        before = {e: os.stat(record_path(e)).st_mtime_ns for e in os.listdir(os.path.join(card_dir, "Record"))}
        result = subprocess.run([MAKE_CARD, card_dir], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, os.path.abspath(card_dir) + "\n", ""))
        after = {e: os.stat(record_path(e)).st_mtime_ns for e in os.listdir(os.path.join(card_dir, "Record"))}
        self.assertEqual(before, after)

    def test_errors_are_one_line_on_stderr(self):
        with tempfile.NamedTemporaryFile() as not_a_folder:
            cases = [([], 2), (["a", "b"], 2), (["--bogus", "x"], 2), ([not_a_folder.name], 1)]
            for args, code in cases:
                with self.subTest(args=args):
                    result = subprocess.run([MAKE_CARD] + args, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True)
                    self.assertEqual(result.returncode, code)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)


if __name__ == "__main__":
    unittest.main()
