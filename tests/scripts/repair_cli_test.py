#!/usr/bin/env python3
"""tandem-cli repair on recordings cut off by a power loss: every sample whole before the cut comes
back and decodes to the same picture and sound as in the original; garbage costs only what it
touches; bad input ends in one line of error and no file."""

import json
import os
import pathlib
import shutil
import struct
import subprocess
import tempfile
import unittest

CARD = pathlib.Path(os.environ["TANDEM_SAMPLE_CARD"])
CLI = os.environ["TANDEM_CLI"]
TOOLS = pathlib.Path(os.environ["TANDEM_TOOLS"])
BUILD = pathlib.Path(os.environ.get("TANDEM_BUILD_DIR", "."))
RECORD = CARD / "Record"
SOURCE = RECORD / "2018-03-01-09h-05m-50s_F_normal.mp4"
# Garbage between two chunks may take the sound frames up to the next picture with it.
SOUND_LOST_AT_GARBAGE = 3


def repair(*args):
    return subprocess.run([CLI, "repair", *map(str, args)], capture_output=True, text=True, timeout=120)


def digests(path, stream):
    """The MD5 of every decoded picture or sound frame, in order, without timestamps."""
    result = subprocess.run(["ffmpeg", "-v", "error", "-i", str(path), "-map", "0:" + stream,
                             "-f", "framemd5", "-"], capture_output=True, text=True, check=True)
    return [line.rsplit(",", 1)[1].strip() for line in result.stdout.splitlines() if not line.startswith("#")]


def opens_with_video(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                             str(path)], capture_output=True, text=True)
    return result.returncode == 0 and "video" in result.stdout.split()


class RepairCliTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.corpus = BUILD / "repair-corpus"
        subprocess.run([TOOLS / "make-corrupt-corpus", "--card", CARD, cls.corpus], check=True,
                       stdout=subprocess.DEVNULL)
        with open(cls.corpus / "manifest.json") as f:
            cls.cases = [case for case in json.load(f)["cases"] if "repair" in case]
        cls.originals = {}

    def setUp(self):
        self.tmp = pathlib.Path(tempfile.mkdtemp(prefix="repair-test-"))

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def original(self, name, stream):
        key = (name, stream)
        if key not in self.originals:
            self.originals[key] = digests(RECORD / name, stream)
        return self.originals[key]

    def assertFails(self, result, output=None):
        self.assertEqual(result.returncode, 1, result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("tandem-cli: repair: "), lines[0])
        self.assertEqual(result.stdout, "")
        if output is not None:
            self.assertFalse(output.exists())

    def test_samples_whole_before_the_cut_come_back_unchanged(self):
        self.assertTrue(self.cases, "the corpus has no power-cut recordings")
        for case in self.cases:
            with self.subTest(case["file"]):
                facts = case["repair"]
                output = self.tmp / ("out-" + case["file"])
                result = repair("--reference", RECORD / facts["reference"], self.corpus / case["file"], "-o", output)
                self.assertEqual(result.returncode, 0, result.stderr)
                report = json.loads(result.stdout)
                self.assertEqual(report["output"], str(output))
                self.assertEqual(report["damage"], "noIndex")
                self.assertEqual(report["video"]["samples"], facts["video"])

                pictures = digests(output, "v")
                self.assertEqual(pictures, self.original(case["source"], "v")[:facts["video"]])
                self.assertAlmostEqual(report["video"]["seconds"], facts["video"] / 30, places=3)

                if case["source"] != SOURCE.name:
                    self.assertIsNone(report["audio"])
                    continue
                if "garbageAt" in case["repair"]:
                    self.assertGreaterEqual(report["audio"]["samples"], facts["audio"] - SOUND_LOST_AT_GARBAGE)
                    self.assertEqual(report["skippedBytes"] >= facts["garbageBytes"], True)
                    continue
                self.assertEqual(report["audio"]["samples"], facts["audio"])
                # The first frame is the encoder's priming, which the edit list leaves out.
                sound = digests(output, "a")
                self.assertEqual(sound, self.original(case["source"], "a")[:facts["audio"] - 1])

    def test_the_copy_is_a_new_file_under_the_umask(self):
        case = self.cases[0]
        for umask in (0o022, 0o077, 0o002):
            with self.subTest(oct(umask)):
                output = self.tmp / ("mode-%o.mp4" % umask)
                result = subprocess.run([CLI, "repair", "--reference", RECORD / case["repair"]["reference"],
                                         self.corpus / case["file"], "-o", output], capture_output=True,
                                        text=True, timeout=120, preexec_fn=lambda: os.umask(umask))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(os.stat(output).st_mode & 0o777, 0o666 & ~umask)

    def test_room_the_camera_set_aside_is_not_taken_for_media(self):
        # Cameras reserve the media data's room ahead: after the last sample come zeros, or a
        # hole the file system never wrote.
        cut = next(case for case in self.cases if case["file"].endswith("F_normal-power-cut-chunk.mp4"))
        data = (self.corpus / cut["file"]).read_bytes()
        mdat_at = data.index(b"mdat") - 4
        for what, room in (("zeros", 1 << 16), ("a hole", 1 << 26)):
            with self.subTest(what):
                broken = self.tmp / ("reserved-%d.mp4" % room)
                with open(broken, "wb") as f:
                    f.write(data[:mdat_at] + struct.pack(">I", len(data) - mdat_at + room) + data[mdat_at + 4:])
                    if what == "zeros":
                        f.write(bytes(room))
                    else:
                        f.truncate(len(data) + room)
                output = self.tmp / ("out-%d.mp4" % room)
                result = repair("--reference", RECORD / cut["repair"]["reference"], broken, "-o", output)
                self.assertEqual(result.returncode, 0, result.stderr)
                report = json.loads(result.stdout)
                self.assertEqual(report["video"]["samples"], cut["repair"]["video"])
                self.assertEqual(report["audio"]["samples"], cut["repair"]["audio"])
                self.assertEqual(report["skippedBytes"], room)

    def test_a_fragmented_recording_keeps_every_complete_fragment(self):
        fragmented = self.tmp / "fragmented.mp4"
        subprocess.run(["ffmpeg", "-v", "error", "-i", str(SOURCE), "-map", "0:v", "-c", "copy",
                        "-movflags", "frag_keyframe+empty_moov", str(fragmented)], check=True)
        data = fragmented.read_bytes()
        # The fragments' starts, then a cut half way through the third one's media data.
        boxes, at = [], 0
        while at + 8 <= len(data):
            size, kind = struct.unpack(">I4s", data[at:at + 8])
            boxes.append((kind, at, size))
            at += size
        mdats = [(at, size) for kind, at, size in boxes if kind == b"mdat"]
        self.assertGreaterEqual(len(mdats), 3)
        broken = self.tmp / "2018-03-01-09h-05m-50s_F_normal-fragmented.mp4"
        broken.write_bytes(data[:mdats[2][0] + mdats[2][1] // 2])
        output = self.tmp / "out.mp4"

        result = repair(broken, "-o", output)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        self.assertEqual(report["damage"], "cutFragment")
        self.assertEqual(output.stat().st_size, mdats[1][0] + mdats[1][1])
        # A key frame every second starts each fragment: two whole seconds of pictures.
        self.assertEqual(report["video"]["samples"], 60)
        self.assertEqual(digests(output, "v"), self.original(SOURCE.name, "v")[:60])

    def test_pictures_stored_ahead_of_their_turn_come_back_in_order(self):
        # H.265 with B-frames, as current cameras write it: a recording cut inside its media data
        # and a healthy one of the same encoder settings as the reference.
        def encode(path, frames, pattern):
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "%s=size=128x96:rate=30" % pattern,
                            "-frames:v", str(frames), "-pix_fmt", "yuv420p", "-c:v", "libx265", "-preset",
                            "ultrafast", "-x265-params",
                            "log-level=error:bframes=3:b-adapt=0:keyint=30:scenecut=0:open-gop=0",
                            "-tag:v", "hvc1", "-an", str(path)], check=True)
        original = self.tmp / "original.mp4"
        reference = self.tmp / "reference.mp4"
        encode(original, 90, "testsrc2")
        encode(reference, 60, "testsrc")
        data = original.read_bytes()
        boxes, at = {}, 0
        while at + 8 <= len(data):
            size, kind = struct.unpack(">I4s", data[at:at + 8])
            boxes[kind] = (at, size)
            at += size
        mdat_at, mdat_size = boxes[b"mdat"]
        self.assertGreater(boxes[b"moov"][0], mdat_at)
        broken = self.tmp / "2018-03-01-09h-05m-50s_F_normal.mp4"
        broken.write_bytes(data[:mdat_at + mdat_size * 2 // 3])
        output = self.tmp / "out.mp4"

        result = repair("--reference", reference, broken, "-o", output)
        self.assertEqual(result.returncode, 0, result.stderr)
        pictures = digests(output, "v")
        shown = digests(original, "v")
        report = json.loads(result.stdout)
        self.assertGreater(report["video"]["samples"], 45)
        self.assertEqual(len(pictures), report["video"]["samples"])
        # Every picture recovered is shown where the original shows it, none out of turn.
        at = 0
        for number, digest in enumerate(pictures):
            self.assertIn(digest, shown[at:], "picture %d is out of order" % number)
            at = shown.index(digest, at) + 1

    def test_reference_and_output_name_are_chosen_beside_the_file(self):
        for name in ("2018-03-01-09h-05m-30s_F_normal.mp4", "2018-03-01-09h-05m-55s_F_normal.mp4"):
            shutil.copy(RECORD / name, self.tmp / name)
        cut = next(case for case in self.cases if case["file"].endswith("F_normal-power-cut-chunk.mp4"))
        broken = self.tmp / SOURCE.name
        shutil.copy(self.corpus / cut["file"], broken)
        original = broken.read_bytes()

        result = repair(broken)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        # The nearest earlier recording of the channel, not the nearest one.
        self.assertEqual(report["reference"], str(self.tmp / "2018-03-01-09h-05m-30s_F_normal.mp4"))
        self.assertEqual(report["output"], str(self.tmp / "2018-03-01-09h-05m-50s_F_normal_repaired.mp4"))
        self.assertTrue(opens_with_video(report["output"]))
        self.assertEqual(broken.read_bytes(), original)
        self.assertEqual(sorted(p.name for p in self.tmp.iterdir() if p.name.startswith(".")), [])

        # A second repair would take the first one's name: it leaves it as it is.
        before = pathlib.Path(report["output"]).read_bytes()
        self.assertFails(repair(broken))
        self.assertEqual(pathlib.Path(report["output"]).read_bytes(), before)

    def test_a_reference_beside_the_file_comes_before_one_in_a_sibling_folder(self):
        # A folder beside the card's (another card, another camera, a temporary folder) may hold a
        # recording nearer in time; the recording's own folder still gives the reference.
        record, other = self.tmp / "Record", self.tmp / "Other"
        record.mkdir()
        other.mkdir()
        shutil.copy(RECORD / "2018-03-01-09h-05m-30s_F_normal.mp4", record)
        shutil.copy(RECORD / "2018-03-01-09h-05m-50s_F_normal.mp4", other / "2018-03-01-09h-05m-50s_F_normal-copy.mp4")
        cut = next(case for case in self.cases if case["file"].endswith("F_normal-power-cut-chunk.mp4"))
        broken = record / SOURCE.name
        shutil.copy(self.corpus / cut["file"], broken)
        result = repair(broken)
        self.assertEqual(result.returncode, 0, result.stderr)
        report = json.loads(result.stdout)
        self.assertEqual(report["reference"], str(record / "2018-03-01-09h-05m-30s_F_normal.mp4"))

        # With nothing usable beside it, a sibling folder's recording is taken.
        (record / "2018-03-01-09h-05m-30s_F_normal.mp4").unlink()
        pathlib.Path(report["output"]).unlink()
        result = repair(broken, "-o", str(self.tmp / "second.mp4"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout)["reference"], str(other / "2018-03-01-09h-05m-50s_F_normal-copy.mp4"))

    def test_bad_input_ends_in_one_line_and_no_file(self):
        reference = RECORD / "2018-03-01-09h-05m-30s_F_normal.mp4"
        ftyp = SOURCE.read_bytes()[:32]
        noise = bytes((i * 7919 + 13) % 251 for i in range(200000))
        sparse = self.tmp / "2018-03-01-09h-05m-50s_F_normal-sparse.mp4"
        with open(sparse, "wb") as f:
            f.write(ftyp + struct.pack(">I4s", 0, b"mdat"))
            f.truncate(64 << 20)
        cases = {
            "empty": b"",
            "ftyp only": ftyp,
            "garbage for media data": ftyp + struct.pack(">I4s", 8 + len(noise), b"mdat") + noise,
            "healthy": SOURCE.read_bytes(),
        }
        for what, data in cases.items():
            with self.subTest(what):
                broken = self.tmp / "2018-03-01-09h-05m-50s_F_normal-bad.mp4"
                broken.write_bytes(data)
                output = self.tmp / "out.mp4"
                self.assertFails(repair("--reference", reference, broken, "-o", output), output)
        with self.subTest("sparse"):
            output = self.tmp / "out.mp4"
            self.assertFails(repair("--reference", reference, sparse, "-o", output), output)

    def test_a_reference_that_does_not_fit_is_refused(self):
        cut = self.corpus / next(c["file"] for c in self.cases if c["file"].endswith("F_normal-power-cut-chunk.mp4"))
        other = self.tmp / "other-camera.mp4"
        subprocess.run(["ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=2",
                        "-c:v", "libx264", "-preset", "medium", "-pix_fmt", "yuv420p", str(other)], check=True)
        references = {
            "another camera's H.264": other,
            "an AVI recording": RECORD / "2018-03-01-10h-15m-00s_F_normal.avi",
        }
        for what, reference in references.items():
            with self.subTest(what):
                output = self.tmp / "out.mp4"
                self.assertFails(repair("--reference", reference, cut, "-o", output), output)

    def test_usage(self):
        for args in ([], ["a.mp4", "b.mp4"], ["--reference"], ["--bogus", "a.mp4"]):
            with self.subTest(args=args):
                result = repair(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(len(result.stderr.splitlines()), 1)


if __name__ == "__main__":
    unittest.main()
