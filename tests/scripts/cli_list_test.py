#!/usr/bin/env python3
"""tandem-cli list on the sample card gives the card's recordings, as the card tool describes them."""

import datetime
import importlib.machinery
import importlib.util
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

CARD = pathlib.Path(os.environ["TANDEM_SAMPLE_CARD"])
CLI = os.environ["TANDEM_CLI"]
TOOLS = pathlib.Path(os.environ["TANDEM_TOOLS"])

# The word each list mode looks for in a file name, in the order the list tests them.
MODE_WORDS = [("always", "normal"), ("event", "event"), ("parking", "motion"),
              ("parkingEvent", "parking"), ("manual", "manual")]


def load_card_tool():
    loader = importlib.machinery.SourceFileLoader("make_sample_card", str(TOOLS / "make-sample-card"))
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def size_text(size):
    for limit, unit, divisor in ((1025, "B", 1), (1048577, "Kb", 1024), (1073741825, "Mb", 1048576)):
        if size < limit:
            return "%.0f%s" % (size / divisor, unit)
    return "%.0fGb" % (size / 1073741824)


def mode_of(name):
    for mode, word in MODE_WORDS:
        if word in name:
            return mode
    return None


def run_list(*args, cwd=None):
    result = subprocess.run([CLI, "list", *args], capture_output=True, text=True, cwd=cwd, timeout=60)
    return result


class CliListTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        tool = load_card_tool()
        stamp = (CARD / tool.STAMP_NAME).read_text(encoding="utf-8")
        recordings = tool.LARGE_CARD if "card large" in stamp else tool.SMALL_CARD
        record = CARD / tool.RECORD_FOLDER
        expected = []
        for recording in sorted(recordings, key=lambda r: r.start):
            front = record / recording.name("F")
            y, mo, d, h, mi, s = recording.start
            expected.append({
                "url": front.resolve().as_uri(),
                "mode": mode_of(front.name),
                "channels": 2 if recording.rear else 1,
                "date": f"{y:04d}-{mo:02d}-{d:02d}",
                "time": f"{h:02d}:{mi:02d}:{s:02d}",
                "size": size_text(front.stat().st_size),
            })
        cls.expected = expected
        cls.record = record
        cls.recordings = sorted(recordings, key=lambda r: r.start)

    def listed(self, *args, cwd=None):
        result = run_list(*args, cwd=cwd)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        return json.loads(result.stdout)

    def test_log_lines_only_for_the_categories_asked_for(self):
        cases = [
            # (QT_LOGGING_RULES, whether tandem.catalogue lines come)
            (None, False),
            ("qt.qpa.*=false", False),
            ("tandem.catalogue=true", True),
            ("tandem.*=true", True),
        ]
        for rules, logged in cases:
            with self.subTest(rules=rules):
                env = {k: v for k, v in os.environ.items() if k != "QT_LOGGING_RULES"}
                env["QT_MESSAGE_PATTERN"] = "%{category}: %{message}"
                if rules:
                    env["QT_LOGGING_RULES"] = rules
                result = subprocess.run([CLI, "list", str(CARD)], capture_output=True, text=True, env=env,
                                        timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                if logged:
                    self.assertIn("tandem.catalogue: ", result.stderr)
                else:
                    self.assertEqual(result.stderr, "")

    def test_card_lists_every_recording_by_time(self):
        self.assertEqual(self.listed(str(CARD)), self.expected)

    def test_the_same_card_by_url_relative_path_or_twice(self):
        self.assertEqual(self.listed(CARD.resolve().as_uri()), self.expected)
        self.assertEqual(self.listed(".", cwd=CARD), self.expected)
        self.assertEqual(self.listed(str(CARD), str(self.record)), self.expected)

    def test_each_mode_lists_its_recordings(self):
        for mode, _ in MODE_WORDS:
            with self.subTest(mode=mode):
                self.assertEqual(self.listed("--mode", mode, str(CARD)),
                                 [m for m in self.expected if m["mode"] == mode])
        self.assertEqual(self.listed("--mode=all", str(CARD)), self.expected)

    def test_trips_join_recordings_that_follow_one_another(self):
        # The card's recordings carry their own lengths: a drive is a run in which each one
        # starts as the one before ends.
        def epoch(recording):
            return datetime.datetime(*recording.start).timestamp()

        expected = []
        for recording in self.recordings:
            url = (self.record / recording.name("F")).resolve().as_uri()
            if expected and abs(epoch(recording) - expected[-1]["ends"]) <= 2:
                expected[-1]["recordings"].append(url)
                expected[-1]["ends"] = epoch(recording) + recording.seconds
            else:
                expected.append({"starts": epoch(recording), "ends": epoch(recording) + recording.seconds,
                                 "recordings": [url]})
        trips = self.listed("--trips", str(CARD))
        self.assertEqual([t["recordings"] for t in trips], [e["recordings"] for e in expected])
        self.assertGreater(len(expected[0]["recordings"]), 2, "the card starts with a drive in several parts")
        for trip, want in zip(trips, expected):
            self.assertEqual(trip["events"], [])
            self.assertEqual(datetime.datetime.fromisoformat(trip["start"]).timestamp(), want["starts"])
            self.assertAlmostEqual(datetime.datetime.fromisoformat(trip["end"]).timestamp(), want["ends"], delta=0.05)
            self.assertAlmostEqual(trip["length"], want["ends"] - want["starts"], delta=0.05)

    def test_single_files(self):
        first, last = self.expected[0], self.expected[-1]
        rear = self.record / pathlib.Path(first["url"]).name.replace("_F_", "_R_")
        paths = [str(self.record / pathlib.Path(last["url"]).name), str(rear),
                 str(self.record / pathlib.Path(first["url"]).name)]
        self.assertEqual(self.listed(*paths), [first, last])

    def test_upper_case_extensions_and_a_rear_whose_front_is_missing(self):
        # The event pair as a FAT card spells it, and the manual recording with its front gone.
        event = next(m for m in self.expected if m["mode"] == "event" and m["channels"] == 2)
        manual = next(m for m in self.expected if m["mode"] == "manual" and m["channels"] == 2)
        with tempfile.TemporaryDirectory() as folder:
            folder = pathlib.Path(folder)
            event_front = pathlib.Path(event["url"]).name
            for name in (event_front, event_front.replace("_F_", "_R_")):
                shutil.copyfile(self.record / name, folder / name.replace(".mp4", ".MP4"))
            manual_rear = pathlib.Path(manual["url"]).name.replace("_F_", "_R_")
            shutil.copyfile(self.record / manual_rear, folder / manual_rear)
            upper = folder / event_front.replace(".mp4", ".MP4")
            expected = [
                dict(event, url=upper.resolve().as_uri()),
                dict(manual, url=(folder / manual_rear).resolve().as_uri(), channels=1,
                     size=size_text((folder / manual_rear).stat().st_size)),
            ]
            self.assertEqual(self.listed(str(folder)), expected)
            self.assertEqual(self.listed("--mode", "manual", str(folder)), expected[1:])

    def test_errors_are_one_line_and_a_failing_status(self):
        with tempfile.TemporaryDirectory() as empty:
            cases = [
                (["--mode", "sometimes", str(CARD)], 2),
                (["--mode"], 2),
                ([], 2),
                (["--colour", str(CARD)], 2),
                ([str(CARD), os.path.join(empty, "missing")], 1),
            ]
            for args, status in cases:
                with self.subTest(args=args):
                    result = run_list(*args)
                    self.assertEqual(result.returncode, status)
                    self.assertEqual(result.stdout, "")
                    self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                    self.assertTrue(result.stderr.startswith("tandem-cli: "))
            self.assertEqual(self.listed(empty), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
