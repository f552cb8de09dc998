"""tandem-cli play: a headless run of a recording, its JSON report and the sound it writes."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

CLI = os.environ.get("TANDEM_CLI", "tandem-cli")
CARD = os.environ.get("TANDEM_SAMPLE_CARD", "")


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-nostdin", "-y", *args], check=True)


def read_wave(path):
    """Returns (channels, bits, rate, samples) of a 16-bit PCM WAV file."""
    data = Path(path).read_bytes()
    pos, fmt, samples = 12, None, []
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + (size or len(data))]
        if chunk == b"fmt ":
            _, channels, rate, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            fmt = (channels, bits, rate)
        elif chunk == b"data":
            count = len(body) // 2
            samples = struct.unpack("<%dh" % count, body[:count * 2])
            break
        pos += 8 + size + (size & 1)
    return (*fmt, samples)


class CliPlay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        d = Path(cls.dir.name)
        cls.front = d / "2024-05-01-10h-00m-00s_F_normal.mp4"
        picture = ["-f", "lavfi", "-i", "testsrc=size=320x180:rate=30"]
        h264 = ["-c:v", "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p"]
        ffmpeg(*picture, "-f", "lavfi", "-i", "sine=frequency=1000:beep_factor=4:sample_rate=48000",
               "-t", "3", *h264, "-c:a", "aac", "-b:a", "128k", str(cls.front))
        ffmpeg(*picture, "-t", "3", *h264, str(d / "2024-05-01-10h-00m-00s_R_normal.mp4"))
        cls.wave = d / "out.wav"
        cls.wave_conf = d / "wave.conf"
        cls.wave_conf.write_text("[general]\ndrivers=wave\nchannels=mono\nsample-type=int16\n"
                                 "frequency=48000\n[wave]\nfile=%s\n" % cls.wave)
        cls.silent_conf = d / "silent.conf"
        cls.silent_conf.write_text("[general]\ndrivers=nonexistent\n")

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def play(self, *args, conf=None):
        env = dict(os.environ, ALSOFT_CONF=str(conf or self.silent_conf))
        return subprocess.run([CLI, "play", *args], capture_output=True, text=True, env=env, timeout=120)

    def test_plays_both_channels_to_the_end_with_the_beeps_in_the_wave(self):
        run = self.play(str(self.front), conf=self.wave_conf)
        self.assertEqual(run.returncode, 0, run.stderr)
        report = json.loads(run.stdout)
        self.assertEqual(report["channels"], 2)
        # A picture the clock has already passed is skipped (on a busy machine), never shown late.
        self.assertEqual([f + d for f, d in zip(report["frames"], report["dropped"])], [90, 90])
        self.assertEqual(report["firstPts"], [0, 0])
        self.assertAlmostEqual(report["lastPts"][1], 89 / 30, places=3)
        self.assertTrue(report["ended"])
        self.assertAlmostEqual(report["endReportedAfterMs"], 500, delta=150)
        self.assertGreater(report["audioBuffersPlayed"], 120)  # 3 s of 1024-sample buffers is 140

        channels, bits, rate, samples = read_wave(self.wave)
        self.assertEqual((channels, bits, rate), (1, 16, 48000))

        def rms(part):
            return (sum(s * s for s in part) / len(part)) ** 0.5

        def crossings_per_second(part):
            return sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0)) * rate / len(part)

        # The recording is a 1 kHz tone with a 4 kHz beep at the start of every second. The tone's
        # amplitude of 1/8 times the filter's gain of 4 is half of full scale: an RMS of 16384 / sqrt(2).
        window = rate // 100
        parts = [samples[i:i + window] for i in range(0, len(samples) - window, window)]
        sounding = [p for p in parts if rms(p) > 4000]
        self.assertGreater(len(sounding) / 100, 2.5, "about three seconds of sound")
        tone = sorted(rms(p) for p in sounding)[len(sounding) // 2]
        self.assertAlmostEqual(tone, 16384 / 2 ** 0.5, delta=1200)
        beep_starts = [i / 100 for i, p in enumerate(parts)
                       if rms(p) > 4000 and crossings_per_second(p) > 5000
                       and (i == 0 or crossings_per_second(parts[i - 1]) <= 5000)]
        # A busy machine may starve the sound device inside a beep, which then seems to start
        # twice; beeps are a second apart, so a start within half a second of one is the same beep.
        beeps = []
        for start in beep_starts:
            if not beeps or start - beeps[-1] > 0.5:
                beeps.append(start)
        beep_starts = beeps
        # The first beep may fall in the buffer discarded when the sound starts.
        self.assertGreaterEqual(len(beep_starts), 2, beep_starts)
        for a, b in zip(beep_starts, beep_starts[1:]):
            self.assertAlmostEqual(b - a, 1.0, delta=0.05)

    def test_seek_and_speed(self):
        run = self.play("--seek", "1.5", "--speed", "2", str(self.front))
        self.assertEqual(run.returncode, 0, run.stderr)
        report = json.loads(run.stdout)
        self.assertEqual(report["audioBuffersPlayed"], 0)
        self.assertAlmostEqual(report["firstPts"][0], 1.5, delta=0.034)
        self.assertTrue(report["ended"])

    def test_at_twice_the_speed_the_sound_plays_in_half_the_time_at_its_pitch(self):
        run = self.play("--speed", "2", str(self.front), conf=self.wave_conf)
        self.assertEqual(run.returncode, 0, run.stderr)
        report = json.loads(run.stdout)
        self.assertTrue(report["ended"])
        self.assertGreater(report["audioBuffersPlayed"], 40)
        _, _, rate, samples = read_wave(self.wave)
        window = rate // 100

        def rms(part):
            return (sum(s * s for s in part) / len(part)) ** 0.5

        def crossings_per_second(part):
            return sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0)) * rate / len(part)

        parts = [samples[i:i + window] for i in range(0, len(samples) - window, window)]
        sounding = [p for p in parts if rms(p) > 4000]
        # Three seconds of sound in about one and a half.
        self.assertAlmostEqual(len(sounding) / 100, 1.5, delta=0.25)
        # The 1 kHz tone between the beeps keeps its pitch: two sign changes a cycle.
        tone = sorted(crossings_per_second(p) for p in sounding)[len(sounding) // 4]
        self.assertAlmostEqual(tone, 2000, delta=150)
        beeps = []
        for i, p in enumerate(parts):
            if rms(p) > 4000 and crossings_per_second(p) > 5000 and (not beeps or i / 100 - beeps[-1] > 0.3):
                beeps.append(i / 100)
        self.assertGreaterEqual(len(beeps), 2, beeps)
        for a, b in zip(beeps, beeps[1:]):
            self.assertAlmostEqual(b - a, 0.5, delta=0.05)

    def test_for_and_pause(self):
        run = self.play("--for", "1.2", "--pause-at", "0.3", "--pause-for", "0.5", str(self.front))
        self.assertEqual(run.returncode, 0, run.stderr)
        report = json.loads(run.stdout)
        self.assertFalse(report["ended"])
        self.assertIsNone(report["endReportedAfterMs"])
        # 1.2 s less the half second paused: about 0.7 s of pictures.
        self.assertAlmostEqual(report["lastPts"][0], 0.7, delta=0.2)

    def test_an_h265_pair_of_different_sizes_plays_in_step(self):
        # As current cameras write them: H.265 in hvc1 entries, the rear smaller than the front.
        d = Path(self.dir.name) / "hevc"
        d.mkdir(exist_ok=True)
        front = d / "2024-05-01-11h-00m-00s_F_normal.mp4"
        hevc = ["-c:v", "libx265", "-preset", "ultrafast", "-tag:v", "hvc1", "-pix_fmt", "yuv420p",
                "-x265-params", "log-level=error:keyint=30:min-keyint=30:scenecut=0"]
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=640x360:rate=30", "-f", "lavfi", "-i",
               "sine=frequency=1000:sample_rate=48000", "-t", "2", *hevc, "-c:a", "aac", str(front))
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=480x270:rate=30", "-t", "2", *hevc,
               str(d / "2024-05-01-11h-00m-00s_R_normal.mp4"))
        run = self.play(str(front), conf=self.wave_conf)
        self.assertEqual(run.returncode, 0, run.stderr)
        report = json.loads(run.stdout)
        self.assertEqual(report["channels"], 2)
        self.assertEqual([f + d for f, d in zip(report["frames"], report["dropped"])], [60, 60])
        self.assertEqual(report["firstPts"], [0, 0])
        self.assertAlmostEqual(report["lastPts"][0], 59 / 30, places=3)
        self.assertAlmostEqual(report["lastPts"][1], 59 / 30, places=3)
        self.assertTrue(report["ended"])
        self.assertGreater(report["audioBuffersPlayed"], 80)

    def test_errors_are_one_line(self):
        cases = [
            (["--speed", "0", str(self.front)], 2),
            (["--seek", "abc", str(self.front)], 2),
            (["--pause-at", "1", str(self.front)], 2),
            ([], 2),
            ([str(Path(self.dir.name) / "missing_F_.mp4")], 1),
            ([str(self.wave_conf)], 1),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                run = self.play(*args)
                self.assertEqual(run.returncode, status)
                self.assertEqual(run.stdout, "")
                self.assertTrue(run.stderr.startswith("tandem-cli: play: "), run.stderr)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)

    @unittest.skipUnless(CARD and Path(CARD).is_dir(), "no sample card")
    def test_sample_card_pairs(self):
        fronts = sorted(p for p in Path(CARD).rglob("*_F_*") if p.suffix.lower() in (".mp4", ".avi"))
        self.assertTrue(fronts)
        for front in fronts[:2] + [p for p in fronts if p.suffix.lower() == ".avi"][:1]:
            with self.subTest(front=front.name):
                run = self.play("--for", "1.5", str(front))
                self.assertEqual(run.returncode, 0, run.stderr)
                report = json.loads(run.stdout)
                # How many pictures fit in 1.5 s depends on the machine; every channel must show some.
                self.assertGreaterEqual(report["frames"][0], 1)
                if report["channels"] == 2:
                    self.assertGreaterEqual(report["frames"][1], 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
