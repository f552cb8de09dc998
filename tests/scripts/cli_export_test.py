#!/usr/bin/env python3
"""tandem-cli export --kind original: each channel's span copied packet for packet from the key frame
at or before the start, pieces joined across a cut with continuous timestamps, the telemetry and
the checksums of the span, and nothing left behind when anything goes wrong."""

import json
import math
import os
import pathlib
import pty
import select
import shutil
import subprocess
import tempfile
import unittest

CARD = pathlib.Path(os.environ["TANDEM_SAMPLE_CARD"])
CLI = os.environ["TANDEM_CLI"]
RECORD = CARD / "Record"
FIRST = RECORD / "2018-03-01-09h-05m-30s_F_normal.mp4"   # 20 s, then a cut
SECOND = RECORD / "2018-03-01-09h-05m-50s_F_normal.mp4"  # 5 s
FRONT_ONLY = RECORD / "2018-03-01-09h-06m-06s_F_normal.mp4"


def export(*args):
    return subprocess.run([CLI, "export", *map(str, args)], capture_output=True, text=True, timeout=120)


def rear_of(front):
    return front.with_name(front.name.replace("_F_", "_R_"))


def packets(path, kind):
    """Every packet of the first stream of a kind ("video" or "audio"): times in seconds, key flag
    and the hash of its bytes."""
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", kind[0], "-show_packets",
                             "-show_data_hash", "MD5", "-of", "json", str(path)],
                            capture_output=True, text=True, check=True)
    return [{"pts": float(p["pts_time"]), "dts": int(p["dts"]), "duration": int(p["duration"]),
             "key": "K" in p["flags"], "discard": "D" in p["flags"], "hash": p["data_hash"]}
            for p in json.loads(result.stdout)["packets"]]


def hashes(listing):
    return [p["hash"] for p in listing]


def telemetry(path):
    result = subprocess.run([CLI, "telemetry", str(path)], capture_output=True, text=True, check=True)
    return json.loads(result.stdout)


def seconds_of(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                             "stream=duration", "-of", "csv=p=0", str(path)], capture_output=True, text=True, check=True)
    return float(result.stdout)


def expected_video(source, start, end, skip_from=True):
    """The source's pictures from the key frame at or before start to the last that starts before end."""
    listing = packets(source, "video")
    first = max(i for i, p in enumerate(listing) if p["key"] and p["pts"] <= start + 1e-9) if skip_from else 0
    return [p for p in listing[first:] if p["pts"] < end - 1e-9]


def is_run_of(part, whole):
    """Whether part is a contiguous run of whole; its index there, or None."""
    for i in range(len(whole) - len(part) + 1):
        if whole[i:i + len(part)] == part:
            return i
    return None


class ExportTest(unittest.TestCase):
    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="export-test-"))
        self.out = self.tmp / "out"
        self.out.mkdir()

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def run_export(self, *args):
        result = export(*args, "-o", self.out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        report = json.loads(result.stdout)
        for path in report["files"]:
            self.assertTrue(pathlib.Path(path).is_file(), path)
        return report

    def assertFailsLeavingNothing(self, result, status=1, kept=()):
        self.assertEqual(result.returncode, status, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("tandem-cli: export: "), lines[0])
        self.assertEqual(result.stdout, "")
        self.assertEqual(sorted(p.name for p in self.out.iterdir()), sorted(kept))

    def assertContinuous(self, listing):
        for before, after in zip(listing, listing[1:]):
            self.assertEqual(after["dts"], before["dts"] + before["duration"], (before, after))

    def test_both_kinds_write_the_originals_and_one_composite_of_the_span(self):
        # Without the overlay: its per-second text is covered by the engine's own tests.
        report = self.run_export("--kind", "both", "--from", 2, "--to", 5, "--layout", "side-by-side",
                                 "--width", 960, FIRST)
        names = [pathlib.Path(p).name for p in report["files"]]
        stem = FIRST.stem + "_2s-5s"
        self.assertEqual(names, [stem + ".mp4", rear_of(FIRST).stem + "_2s-5s.mp4", stem + ".gpx",
                                 stem + ".kml", stem + ".card-SHA256SUMS", stem + ".SHA256SUMS",
                                 stem + "_composite.mp4"])
        composite = pathlib.Path(report["files"][-1])
        probe = json.loads(subprocess.run(
            ["ffprobe", "-v", "error", "-show_entries", "stream=codec_name,width,height:format=duration",
             "-of", "json", str(composite)], capture_output=True, text=True, check=True).stdout)
        streams = {s["codec_name"]: s for s in probe["streams"]}
        self.assertEqual(set(streams), {"h264", "aac"})
        # Front and rear of one height side by side, 960 wide in all.
        self.assertEqual((streams["h264"]["width"], streams["h264"]["height"]), (960, 270))
        self.assertAlmostEqual(float(probe["format"]["duration"]), 3.0, delta=1 / 30 + 0.05)

    def test_a_span_is_the_sources_packets_from_the_key_frame_before_its_start(self):
        for start, end in ((10, 15), (10.5, 12.2), (0, 20), (3.9, 19.99)):
            with self.subTest(start=start, end=end):
                for old in self.out.iterdir():
                    old.unlink()
                report = self.run_export("--from", start, "--to", end, FIRST)
                front, rear = (pathlib.Path(p) for p in report["files"][:2])
                self.assertEqual([pathlib.Path(p).suffix for p in report["files"]],
                                 [".mp4", ".mp4", ".gpx", ".kml", ".card-SHA256SUMS", ".SHA256SUMS"])
                key = math.floor(start)  # a key frame every second
                self.assertAlmostEqual(report["from"], key, places=6)
                self.assertGreaterEqual(report["to"], end - 1e-6)
                self.assertLess(report["to"], end + 1 / 30 + 1e-6)

                for source, copy in ((FIRST, front), (rear_of(FIRST), rear)):
                    video = packets(copy, "video")
                    self.assertTrue(video[0]["key"])
                    self.assertEqual(video[0]["pts"], 0)
                    self.assertEqual(hashes(video), hashes(expected_video(source, start, end)))
                    self.assertContinuous(video)

                # The sound is a run of the source's that covers the span, with at most one frame
                # before the key frame to prime the decoder.
                source_sound = packets(FIRST, "audio")
                sound = packets(front, "audio")
                at = is_run_of(hashes(sound), hashes(source_sound))
                self.assertIsNotNone(at)
                self.assertLessEqual(source_sound[at]["pts"], key)
                self.assertGreaterEqual(source_sound[at]["pts"], key - 1024 / 48000 - 1e-6)
                last = source_sound[at + len(sound) - 1]
                self.assertLess(last["pts"], end)
                self.assertGreaterEqual(last["pts"] + last["duration"] / 48000, min(end, 20) - 1e-6)
                self.assertContinuous(sound)

    def test_a_span_across_a_cut_has_every_packet_of_both_pieces_and_continuous_times(self):
        report = self.run_export("--from", 15, "--to", 23, FIRST, SECOND)
        front, rear = (pathlib.Path(p) for p in report["files"][:2])
        self.assertEqual(front.name, "2018-03-01-09h-05m-30s_F_normal_15s-23s.mp4")
        self.assertEqual(rear.name, "2018-03-01-09h-05m-30s_R_normal_15s-23s.mp4")
        self.assertAlmostEqual(report["from"], 15, places=6)
        for first, second, copy in ((FIRST, SECOND, front), (rear_of(FIRST), rear_of(SECOND), rear)):
            video = packets(copy, "video")
            expected = expected_video(first, 15, 20) + expected_video(second, 0, 3)
            self.assertEqual(hashes(video), hashes(expected))
            self.assertContinuous(video)
            self.assertAlmostEqual(seconds_of(copy), 8, places=3)

        # Each piece's sound whole over the span; the second's priming frame, which its own edit
        # list never plays, is left out so that sound and pictures stay in step.
        sound = packets(front, "audio")
        self.assertContinuous(sound)
        first_sound = packets(FIRST, "audio")
        second_sound = [p for p in packets(SECOND, "audio") if not p["discard"] and p["pts"] < 3]
        at = is_run_of(hashes(sound)[:len(sound) - len(second_sound)], hashes(first_sound))
        self.assertIsNotNone(at)
        self.assertEqual(at + len(sound) - len(second_sound), len(first_sound))
        self.assertEqual(hashes(sound)[-len(second_sound):], hashes(second_sound))

    def test_the_exports_telemetry_is_the_sources_over_the_span(self):
        report = self.run_export("--from", 12, "--to", 22.5, FIRST, SECOND)
        front = pathlib.Path(report["files"][0])
        expected = {"gsensor": [], "gps": []}
        # A recording's samples spread evenly over its length, as playback shows them: those whose
        # share of it overlaps the span are kept.
        for source, start, end in ((FIRST, report["from"], 20), (SECOND, 0, report["to"] - 20)):
            whole = telemetry(source)
            length = seconds_of(source)
            for kind in ("gsensor", "gps"):
                n = len(whole[kind])
                expected[kind] += whole[kind][math.floor(n * start / length + 1e-9):math.ceil(n * end / length - 1e-9)]
        self.assertEqual(len(expected["gps"]), 8 + 3)
        self.assertEqual(telemetry(front), expected)

        gpx, kml = (pathlib.Path(p) for p in report["files"][2:4])
        for fmt, written in (("gpx", gpx), ("kml", kml)):
            shown = subprocess.run([CLI, "telemetry", "--format", fmt, str(front)], capture_output=True, check=True)
            self.assertEqual(written.read_bytes(), shown.stdout)

    def test_the_checksums_verify_the_copies_here_and_the_sources_on_the_card(self):
        report = self.run_export("--from", 17, "--to", 21, FIRST, SECOND)
        card_sums, sums = (pathlib.Path(p) for p in report["files"][-2:])

        def names(listing):
            return [line.split("  ", 1)[1] for line in listing.read_text().splitlines() if not line.startswith("#")]

        self.assertEqual(names(card_sums), [FIRST.name, rear_of(FIRST).name, SECOND.name, rear_of(SECOND).name])
        self.assertEqual(names(sums), [pathlib.Path(p).name for p in report["files"][:-1]])
        # Each as it stands where its files lie, without options: the copies (and the sources'
        # list) in the export's folder, the sources in the card's folder.
        for listing, folder, count in ((sums, self.out, 5), (card_sums, RECORD, 4)):
            check = subprocess.run(["sha256sum", "-c", "--strict", listing], cwd=folder, capture_output=True, text=True)
            self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertEqual(check.stdout.count(": OK"), count)
        for damaged in (report["files"][0], card_sums):
            with self.subTest(damaged=pathlib.Path(damaged).name):
                with open(damaged, "r+b") as f:
                    f.seek(200)
                    byte = f.read(1)
                    f.seek(200)
                    f.write(bytes([byte[0] ^ 1]))
                check = subprocess.run(["sha256sum", "-c", sums], cwd=self.out, capture_output=True, text=True)
                self.assertNotEqual(check.returncode, 0)
                self.assertIn(pathlib.Path(damaged).name + ": FAILED", check.stdout)
                with open(damaged, "r+b") as f:
                    f.seek(200)
                    f.write(byte)

    def test_progress_is_one_line_on_a_terminal_cleared_at_the_end(self):
        leader, follower = pty.openpty()
        try:
            result = subprocess.run([CLI, "export", "-o", str(self.out), str(FIRST)], stdout=subprocess.PIPE,
                                    stderr=follower, timeout=120)
            os.close(follower)
            follower = None
            shown = b""
            while select.select([leader], [], [], 0.5)[0]:
                try:
                    chunk = os.read(leader, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            if follower is not None:
                os.close(follower)
            os.close(leader)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(len(json.loads(result.stdout)["files"]), 6)
        self.assertNotIn(b"\n", shown)
        updates = [part for part in shown.split(b"\r\x1b[K") if part]
        self.assertTrue(updates, shown)
        self.assertRegex(updates[0].decode(), r"^export: 0%$")
        self.assertRegex(updates[-1].decode(), r"^export: 100% \(about 0 s left\)$")
        self.assertTrue(shown.endswith(b"\r\x1b[K"), shown)

    def test_a_recording_without_a_rear_gives_the_front_alone(self):
        report = self.run_export(FRONT_ONLY)
        self.assertEqual([pathlib.Path(p).name for p in report["files"]],
                         ["2018-03-01-09h-06m-06s_F_normal_0s-4s" + s
                          for s in (".mp4", ".gpx", ".kml", ".card-SHA256SUMS", ".SHA256SUMS")])
        self.assertEqual(hashes(packets(report["files"][0], "video")), hashes(packets(FRONT_ONLY, "video")))
        self.assertEqual(hashes(packets(report["files"][0], "audio")), hashes(packets(FRONT_ONLY, "audio")))

    def test_an_existing_file_is_never_replaced(self):
        taken = self.out / "2018-03-01-09h-05m-30s_R_normal_2s-4s.mp4"
        taken.write_bytes(b"the user's own file")
        self.assertFailsLeavingNothing(export("--from", 2, "--to", 4, FIRST, "-o", self.out), kept=[taken.name])
        self.assertEqual(taken.read_bytes(), b"the user's own file")

    def test_a_piece_that_cannot_be_read_leaves_nothing(self):
        # The front copy is whole when the rear of the second piece turns out unreadable.
        card = self.tmp / "card"
        card.mkdir()
        for source in (FIRST, rear_of(FIRST), SECOND):
            shutil.copy(source, card)
        broken = card / rear_of(SECOND).name
        data = rear_of(SECOND).read_bytes()
        for name, content in (("no index", data[:len(data) // 2]), ("noise", os.urandom(4096))):
            with self.subTest(name):
                broken.write_bytes(content)
                result = export("--from", 10, card / FIRST.name, card / SECOND.name, "-o", self.out)
                self.assertFailsLeavingNothing(result)
                self.assertIn(broken.name, result.stderr)

    def test_a_recording_whose_data_ends_early_leaves_nothing(self):
        # What a reader sees of a card pulled out mid-way: the index read at the start promises
        # pictures that the file no longer gives. The index goes first here, so the cut keeps it.
        card = self.tmp / "card"
        card.mkdir()
        for source in (FIRST, rear_of(FIRST), rear_of(SECOND)):
            shutil.copy(source, card)
        cut = card / SECOND.name
        subprocess.run(["ffmpeg", "-v", "error", "-i", SECOND, "-map", "0", "-c", "copy", "-movflags", "+faststart",
                        self.tmp / "indexed-first.mp4"], check=True)
        data = (self.tmp / "indexed-first.mp4").read_bytes()
        cut.write_bytes(data[:len(data) * 2 // 3])
        result = export("--from", 12, card / FIRST.name, cut, "-o", self.out)
        self.assertFailsLeavingNothing(result)
        self.assertIn(cut.name, result.stderr)
        self.assertIn("taken out", result.stderr)

    def test_the_composite_with_its_overlay_is_written_in_a_language_with_a_decimal_comma(self):
        # French, compiled into a folder of the test's own: no locale needs to be installed.
        locales = self.tmp / "locales"
        locales.mkdir()
        made = subprocess.run(["localedef", "-i", "fr_FR", "-f", "UTF-8", str(locales / "fr_FR.UTF-8")],
                              capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest("no French locale can be made here: " + made.stderr)
        french = dict(os.environ, LOCPATH=str(locales), LC_ALL="fr_FR.UTF-8")
        # The overlay's text is sent to its filter once a second; the leaks FFmpeg keeps on that
        # path are left out by whole stacks only (see lsan.supp).
        french["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":fast_unwind_on_malloc=0"
        self.assertEqual(subprocess.run(["printf", "%.1f", "0,5"], env=french, capture_output=True,
                                        text=True).stdout, "0,5")
        result = subprocess.run([CLI, "export", "--kind", "composite", "--overlay", "--from", "2.5", "--to", "4",
                                 "--width", "640", str(FIRST), "-o", str(self.out)],
                                capture_output=True, text=True, timeout=120, env=french)
        self.assertEqual(result.returncode, 0, result.stderr)
        composite = pathlib.Path(json.loads(result.stdout)["files"][0])
        self.assertAlmostEqual(seconds_of(composite), 1.5, delta=1 / 30 + 0.01)

    def test_failures_exit_1_and_usage_errors_exit_2(self):
        missing = self.tmp / "2018-03-01-09h-00m-00s_F_normal.mp4"
        cases = [
            (2, []),
            (2, ["-o", self.out]),
            (2, ["-o"]),
            (2, ["--kind", "sideways", FIRST, "-o", self.out]),
            (2, ["--layout", "diagonal", FIRST, "-o", self.out]),
            (2, ["--unit", "knots", FIRST, "-o", self.out]),
            (2, ["--width", "0", FIRST, "-o", self.out]),
            (2, ["--from", "soon", FIRST, "-o", self.out]),
            (2, ["--from", "-1", FIRST, "-o", self.out]),
            (2, ["--from", "10", "--to", "5", FIRST, "-o", self.out]),
            (2, ["--sideways", FIRST, "-o", self.out]),
            (1, [missing, "-o", self.out]),
            (1, [FIRST, "-o", self.tmp / "no-such-folder"]),
            (1, ["--from", "30", FIRST, "-o", self.out]),
            (1, ["--kind", "composite", missing, "-o", self.out]),
            (1, ["--kind", "both", "--from", "30", FIRST, "-o", self.out]),
        ]
        for status, args in cases:
            with self.subTest(args=args):
                self.assertFailsLeavingNothing(export(*args), status)


if __name__ == "__main__":
    unittest.main()
