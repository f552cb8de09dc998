#!/usr/bin/env python3
"""tandem-cli as scripts see it: each command's answer alone on standard output and nothing on
standard error, with a sound device or without one; every usage error and failure one line on
standard error, "tandem-cli: COMMAND: reason", with nothing on standard output and the exact exit
status; the libraries' own messages only when QT_LOGGING_RULES asks for them."""

import json
import os
import pathlib
import re
import shutil
import subprocess
import tempfile
import unittest

CLI = os.environ["TANDEM_CLI"]
CARD = pathlib.Path(os.environ["TANDEM_SAMPLE_CARD"])
RECORD = CARD / "Record"
LONG = RECORD / "2018-03-01-09h-05m-30s_F_normal.mp4"   # 20 s
SHORT = RECORD / "2018-03-01-09h-05m-50s_F_normal.mp4"  # 5 s

# OpenAL's wave driver stands for a sound device; ALSA alone, told to use a card that does not
# exist, for a machine without one, which is what makes ALSA speak.
WITHOUT_SOUND = {"ALSOFT_DRIVERS": "alsa", "ALSA_CARD": "NoSuchCard"}


class CliOutputTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = pathlib.Path(tempfile.mkdtemp(prefix="cli-output-test-"))
        cls.home = cls.tmp / "home"
        cls.home.mkdir()
        cls.card = cls.tmp / "card"
        (cls.card / "Parameter").mkdir(parents=True)
        shutil.copy(CARD / "Parameter" / "config.txt", cls.card / "Parameter" / "config.txt")
        cls.not_a_video = cls.tmp / "2018-03-01-09h-00m-00s_F_normal.mp4"
        cls.not_a_video.write_text("not a video\n")
        # An MP4 that opens as one but has no movie box: FFmpeg says why it cannot be played.
        cls.no_moov = cls.tmp / "2018-03-01-09h-01m-00s_F_normal.mp4"
        cls.no_moov.write_bytes(LONG.read_bytes()[:32] + b"\0\0\0\x10free" + bytes(8))
        cls.missing = cls.tmp / "2018-03-01-09h-02m-00s_F_normal.mp4"
        cls.wave_conf = cls.tmp / "wave.conf"
        cls.wave_conf.write_text("[general]\ndrivers=wave\n[wave]\nfile=%s\n" % (cls.tmp / "out.wav"))
        cls.no_mounts = cls.tmp / "mountinfo"
        cls.no_mounts.write_text("")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def env(self, sound=None, rules=None):
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_LOGGING_RULES", "ALSOFT_CONF", "ALSOFT_DRIVERS", "ALSA_CARD", "ALSOFT_LOGLEVEL",
                            "XDG_VIDEOS_DIR")}
        env.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
                   TANDEM_MOUNTINFO=str(self.no_mounts))
        env.update(sound if sound is not None else {"ALSOFT_CONF": str(self.wave_conf)})
        if rules:
            env["QT_LOGGING_RULES"] = rules
        return env

    def cli(self, *args, sound=None, rules=None, cwd=None):
        return subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, timeout=300,
                              env=self.env(sound, rules), cwd=cwd)

    def assertAnswerAlone(self, result):
        self.assertEqual((result.returncode, result.stderr), (0, ""), result.stderr)
        self.assertNotEqual(result.stdout, "")

    def test_every_usage_error_and_failure_is_one_line_on_standard_error(self):
        out = self.tmp / "exports"
        out.mkdir(exist_ok=True)
        cases = [
            # (arguments, exit status, the command named in the line or None, a text the line holds)
            ([], 2, None, "expected a COMMAND"),
            (["bogus"], 2, None, "unknown command 'bogus'"),
            (["--bogus"], 2, None, "unknown command '--bogus'"),

            (["probe"], 2, "probe", "expected one FILE"),
            (["probe", "--bogus", SHORT], 2, "probe", "unknown option '--bogus'"),
            (["probe", SHORT, LONG], 2, "probe", "expected one FILE"),
            (["probe", self.missing], 1, "probe", "cannot read"),
            (["probe", self.not_a_video], 1, "probe", "does not start with an ftyp box"),

            (["list"], 2, "list", "expected at least one PATH"),
            (["list", "--mode"], 2, "list", "--mode needs a value"),
            (["list", "--mode", "sometimes", CARD], 2, "list", "unknown mode 'sometimes'"),
            (["list", "--colour", CARD], 2, "list", "unknown option '--colour'"),
            (["list", self.missing], 1, "list", "no such file or folder"),

            (["play"], 2, "play", "expected one FILE"),
            (["play", SHORT, LONG], 2, "play", "expected one FILE"),
            (["play", "--bogus", SHORT], 2, "play", "unknown option '--bogus'"),
            (["play", SHORT, "--seek"], 2, "play", "--seek needs a value"),
            (["play", "--seek", "abc", SHORT], 2, "play", "--seek takes seconds from 0, not 'abc'"),
            (["play", "--seek", "-1", SHORT], 2, "play", "--seek takes seconds from 0, not '-1'"),
            (["play", "--speed", "abc", SHORT], 2, "play", "--speed takes a factor from 0.1 to 16, not 'abc'"),
            (["play", "--speed", "0", SHORT], 2, "play", "--speed takes a factor from 0.1 to 16, not '0'"),
            (["play", "--speed", "16.5", SHORT], 2, "play", "--speed takes a factor from 0.1 to 16, not '16.5'"),
            (["play", "--speed", "inf", SHORT], 2, "play", "--speed takes a factor from 0.1 to 16, not 'inf'"),
            (["play", "--for", "0", SHORT], 2, "play", "--for takes seconds, more than 0, not '0'"),
            (["play", "--pause-at", "1", SHORT], 2, "play", "--pause-at and --pause-for go together"),
            (["play", self.missing], 1, "play", "no such file"),
            (["play", self.not_a_video], 1, "play", "not a recording FFmpeg can read"),
            (["play", self.no_moov], 1, "play", "(mov,mp4,m4a,3gp,3g2,mj2: moov atom not found)"),
            (["play", "--seek", "100", SHORT], 1, "play", "cannot seek to 100 s: "),

            (["telemetry"], 2, "telemetry", "expected one FILE"),
            (["telemetry", "--format"], 2, "telemetry", "--format needs a value"),
            (["telemetry", "--format", "xml", SHORT], 2, "telemetry", "unknown format 'xml'"),
            (["telemetry", "--reference-time", "yesterday", SHORT], 2, "telemetry", "is not an ISO 8601 time"),
            (["telemetry", "--bogus", SHORT], 2, "telemetry", "unknown option '--bogus'"),
            (["telemetry", self.missing], 1, "telemetry", "no such file"),
            (["telemetry", RECORD], 1, "telemetry", "it is a folder"),

            (["settings", "--card"], 2, "settings", "--card needs a path"),
            (["settings", "--bogus"], 2, "settings", "unknown option '--bogus'"),
            (["settings", "--card", self.card, "=1"], 2, "settings", "'=1' is not KEY=VALUE"),
            (["settings", "--card", self.card, "NOPE=1"], 1, "settings", "unknown key 'NOPE'"),
            (["settings", "--card", self.card, "LANGUAGE=two"], 1, "settings", "must be an integer"),
            (["settings", "--card", self.tmp / "nowhere"], 1, "settings", "no settings file"),
            (["settings"], 1, "settings", "no camera card found"),

            (["repair"], 2, "repair", "expected one BROKEN file"),
            (["repair", "-o"], 2, "repair", "-o needs a file"),
            (["repair", "--bogus", SHORT], 2, "repair", "unknown option '--bogus'"),
            (["repair", "--reference", self.missing, SHORT], 1, "repair", "cannot read the reference"),
            (["repair", self.not_a_video], 1, "repair", ""),

            (["export"], 2, "export", "expected at least one RECORDING"),
            (["export", "-o"], 2, "export", "-o needs a value"),
            (["export", "--kind", "sideways", SHORT], 2, "export", "unknown kind 'sideways'"),
            (["export", "--from", "soon", SHORT], 2, "export", "--from needs seconds, not 'soon'"),
            (["export", "--from", "3", "--to", "2", SHORT], 2, "export", "--to (2) must come after --from (3)"),
            (["export", "--width", "0", SHORT], 2, "export", "--width needs a number of pixels"),
            (["export", "--sideways", SHORT], 2, "export", "unknown option '--sideways'"),
            (["export", "-o", out, self.missing], 1, "export", "no such file"),
            (["export", "-o", self.tmp / "nowhere", SHORT], 1, "export", "is not a folder"),
            (["export", "-o", out, "--from", "30", SHORT], 1, "export", ""),
            (["export", "-o", out, "--kind", "composite", "--from", "30", SHORT], 1, "export", ""),

            (["archive"], 2, "archive", "expected import, find or index"),
            (["archive", "sort"], 2, "archive", "unknown action 'sort'"),
            (["archive", "find", "--near", "x"], 2, "archive", "--near needs LAT,LON"),
            (["archive", "import", self.missing], 1, "archive", "no such card or folder"),
            (["archive", "find", "--archive", self.tmp / "nowhere"], 1, "archive", "no archive in"),
        ]
        for args, status, command, text in cases:
            with self.subTest(args=args):
                result = self.cli(*args, sound=WITHOUT_SOUND)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stdout, "")
                lines = result.stderr.split("\n")
                self.assertEqual(len(lines), 2, result.stderr)
                self.assertEqual(lines[1], "")
                prefix = f"tandem-cli: {command}: " if command else "tandem-cli: "
                self.assertTrue(lines[0].startswith(prefix), lines[0])
                self.assertIn(text, lines[0])
                if status == 2:
                    help = f"tandem-cli {command} --help" if command else "tandem-cli --help"
                    self.assertTrue(lines[0].endswith(f" (try '{help}')"), lines[0])
        self.assertEqual(list(out.iterdir()), [])

    def test_a_seek_past_the_end_gives_the_recordings_length(self):
        result = self.cli("play", "--seek", "5.5", SHORT)
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"^tandem-cli: play: cannot seek to 5\.5 s: '.*' is 5\.0\d s long\n$")

    def test_answers_alone_on_standard_output_with_and_without_a_sound_device(self):
        broken = self.tmp / "broken" / LONG.name
        broken.parent.mkdir(exist_ok=True)
        data = LONG.read_bytes()
        broken.write_bytes(data[:len(data) // 2])
        out = self.tmp / "answers"
        card = self.tmp / "small-card"
        (card / "Record").mkdir(parents=True, exist_ok=True)
        for channel in ("F", "R"):
            shutil.copy(str(SHORT).replace("_F_", f"_{channel}_"), card / "Record")
        cases = [
            ["--version"],
            ["--help"],
            ["probe", SHORT],
            ["probe", "--frames", SHORT],
            ["list", CARD],
            ["list", "--trips", CARD],
            ["telemetry", SHORT],
            ["telemetry", "--format", "gpx", SHORT],
            ["settings", "--card", self.card],
            ["repair", "--reference", LONG, "-o", self.tmp / "broken" / "repaired.mp4", broken],
            ["export", "--from", "1", "--to", "2", "-o", out, SHORT],
            ["export", "--kind", "composite", "--width", "320", "--from", "1", "--to", "2", "-o", out, SHORT],
            ["play", "--for", "1", SHORT],
            ["play", "--seek", "4", "--speed", "0.1", "--for", "0.5", SHORT],
            ["archive", "import", card, "--archive", out / "archive"],
        ]
        for name, sound in (("a sound device", None), ("no sound device", WITHOUT_SOUND)):
            for args in cases:
                with self.subTest(sound=name, args=args):
                    shutil.rmtree(out, ignore_errors=True)
                    out.mkdir()
                    (self.tmp / "broken" / "repaired.mp4").unlink(missing_ok=True)
                    self.assertAnswerAlone(self.cli(*args, sound=sound))
            with self.subTest(sound=name, args="archive find"):
                self.assertAnswerAlone(self.cli("archive", "find", "--from", "2018-03-01", "--archive", out / "archive"))
            for command in ("probe", "list", "play", "telemetry", "settings", "repair", "export", "archive"):
                with self.subTest(sound=name, help=command):
                    self.assertAnswerAlone(self.cli(command, "--help", sound=sound))

    def test_version_is_the_programs(self):
        result = self.cli("--version")
        self.assertRegex(result.stdout, r"^tandem-cli \d+\.\d+\.\d+\n$")
        app = os.path.join(os.path.dirname(CLI), "tandem")
        if os.access(app, os.X_OK):
            window = subprocess.run([app, "--version"], capture_output=True, text=True, timeout=60)
            self.assertEqual(result.stdout, window.stdout.replace("tandem ", "tandem-cli ", 1))

    def test_a_composite_reports_the_span_it_wrote(self):
        out = self.tmp / "composite"
        out.mkdir()
        result = self.cli("export", "--kind", "composite", "--width", "320", "--from", "1", "--to", "3",
                          "-o", out, LONG)
        self.assertAnswerAlone(result)
        report = json.loads(result.stdout)
        self.assertEqual((report["from"], report["to"]), (1, 3))
        self.assertEqual([pathlib.Path(f).name for f in report["files"]], [LONG.stem + "_1s-3s_composite.mp4"])

    def test_without_o_exports_go_to_the_videos_folder_made_on_first_use(self):
        videos = self.home / "Videos" / "Tandem exports"
        shutil.rmtree(self.home / "Videos", ignore_errors=True)
        result = self.cli("export", "--from", "0", "--to", "1", SHORT)
        self.assertAnswerAlone(result)
        files = [pathlib.Path(f) for f in json.loads(result.stdout)["files"]]
        self.assertEqual({f.parent for f in files}, {videos})
        self.assertEqual(sorted(p.name for p in videos.iterdir()), sorted(f.name for f in files))

    def test_the_libraries_messages_come_through_their_categories_when_asked_for(self):
        out = self.tmp / "logged"
        cases = [
            # (arguments, the sound device, QT_LOGGING_RULES, a pattern of the log)
            (["play", "--for", "0.5", SHORT], WITHOUT_SOUND, "tandem.sound=true", r"tandem\.sound.*ALSA .*NoSuchCard"),
            (["export", "--kind", "composite", "--width", "320", "--from", "0", "--to", "1", "-o", out, SHORT],
             None, "tandem.ffmpeg=true", r"libx264: "),
            (["probe", SHORT], None, "tandem.mp4.info=true", r"tandem\.mp4: udat: F1280x720 "),
        ]
        for args, sound, rules, pattern in cases:
            with self.subTest(args=args):
                shutil.rmtree(out, ignore_errors=True)
                out.mkdir()
                env = self.env(sound, rules)
                env["QT_MESSAGE_PATTERN"] = "%{category}: %{message}"
                result = subprocess.run([CLI, *map(str, args)], capture_output=True, text=True, timeout=300, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stderr, pattern)
                self.assertNotIn("F1280x720", result.stdout)
                json.loads(result.stdout)

    def test_the_export_checksums_verify_where_they_lie(self):
        out = self.tmp / "sums"
        out.mkdir()
        result = self.cli("export", "--from", "1", "--to", "3", "-o", out, LONG)
        self.assertAnswerAlone(result)
        files = [pathlib.Path(f) for f in json.loads(result.stdout)["files"]]
        stem = LONG.stem + "_1s-3s"
        self.assertEqual([f.name for f in files][-2:], [stem + ".card-SHA256SUMS", stem + ".SHA256SUMS"])
        here = subprocess.run(["sha256sum", "-c", "--strict", stem + ".SHA256SUMS"], cwd=out,
                              capture_output=True, text=True)
        self.assertEqual(here.returncode, 0, here.stdout + here.stderr)
        self.assertEqual(here.stdout.count(": OK"), 5)
        card = subprocess.run(["sha256sum", "-c", "--strict", out / (stem + ".card-SHA256SUMS")], cwd=RECORD,
                              capture_output=True, text=True)
        self.assertEqual(card.returncode, 0, card.stdout + card.stderr)
        self.assertEqual(card.stdout.count(": OK"), 2)
        self.assertEqual(re.findall(r"^(\S+): OK$", card.stdout, re.M), [LONG.name, LONG.name.replace("_F_", "_R_")])


if __name__ == "__main__":
    unittest.main(verbosity=2)
