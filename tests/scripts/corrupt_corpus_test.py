#!/usr/bin/env python3
"""tandem-cli on damaged recordings: every run ends in time, with its documented exit status and
one line of error at most, without a sanitizer report or a crash.

The corpus is made by tools/make-corrupt-corpus from the sample card. By default it holds a
representative set of truncation points; --full adds a few hundred more. ctest runs the default
set; by hand, with the variables ctest sets:

    TANDEM_CLI=build/debug/tandem-cli TANDEM_SAMPLE_CARD=build/debug/sample-card \
    TANDEM_BUILD_DIR=build/debug python3 tests/scripts/corrupt_corpus_test.py --full
"""

import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CLI = os.environ.get("TANDEM_CLI", "tandem-cli")
TOOLS = os.environ.get("TANDEM_TOOLS", os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
CARD = os.environ.get("TANDEM_SAMPLE_CARD")
BUILD = os.environ.get("TANDEM_BUILD_DIR", ".")
FULL = False

# Seconds a run may take, generous for a sanitizer build on a busy machine.
PARSE_LIMIT = 30
PLAY_FOR = 3
PLAY_LIMIT = PLAY_FOR + 30

# A sanitizer that reports exits with this status instead of the 1 that tandem-cli uses for errors.
SANITIZER_STATUS = 86
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                   "WARNING: ThreadSanitizer")


def environment():
    env = dict(os.environ)
    # LeakSanitizer reports through AddressSanitizer's exit status.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        env[name] = ":".join(filter(None, [env.get(name), "exitcode=%d" % SANITIZER_STATUS]))
    # There is no sound device in a test; playback still runs against the null output.
    env.setdefault("ALSOFT_DRIVERS", "null")
    return env


ENV = environment()


def run(args, limit):
    """(status, stdout, stderr) or a text saying why the run failed."""
    try:
        result = subprocess.run([CLI, *args], capture_output=True, timeout=limit, env=ENV)
    except subprocess.TimeoutExpired:
        return None, "did not finish within %d s" % limit
    stderr = result.stderr.decode("utf-8", "replace")
    if result.returncode < 0:
        return None, "ended by signal %d\n%s" % (-result.returncode, stderr[-3000:])
    if result.returncode == SANITIZER_STATUS or any(mark in stderr for mark in SANITIZER_MARKS):
        return None, "sanitizer report\n%s" % stderr[-3000:]
    return (result.returncode, result.stdout.decode("utf-8", "replace"), stderr), None


def has_video(path):
    """Whether FFmpeg's own reader finds a video stream in the file."""
    result = subprocess.run(["ffprobe", "-v", "quiet", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                             path], capture_output=True, text=True)
    return result.returncode == 0 and "video" in result.stdout.split()


def rear_partner(path):
    """The rear file the name parser pairs with a front file, when it exists."""
    folder, name = os.path.split(path)
    if len(name) < 26 or name[23] != "F":
        return None
    rear = os.path.join(folder, name[:23] + "R" + name[24:])
    return rear if os.path.exists(rear) else None


def telemetry_lists(stdout):
    document = json.loads(stdout)
    return document["gsensor"], document["gps"]


class CorruptCorpusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = os.path.join(BUILD, "corrupt-corpus-full" if FULL else "corrupt-corpus")
        args = [os.path.join(TOOLS, "make-corrupt-corpus")] + (["--full"] if FULL else [])
        args += (["--card", CARD] if CARD else []) + [cls.dir]
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL)
        with open(os.path.join(cls.dir, "manifest.json")) as f:
            cls.cases = json.load(f)["cases"]
        cls.sources = {}
        for source in {case["source"] for case in cls.cases}:
            outcome, error = run(["telemetry", os.path.join(CARD or os.path.join(cls.dir, "sample-card"),
                                                            "Record", source)], PARSE_LIMIT)
            assert outcome and outcome[0] == 0, error or outcome
            cls.sources[source] = telemetry_lists(outcome[1])

    def path(self, case):
        return os.path.join(self.dir, case["file"])

    def run_all(self, check, cases=None, workers=2):
        """check(case) returns a list of faults; every case runs, two at a time by default."""
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
            faults = [fault for found in pool.map(check, cases or self.cases) for fault in found]
        self.assertFalse(faults, "\n\n".join(faults))

    def outcome(self, case, args, limit):
        """The outcome of one run, or a fault for it."""
        outcome, error = run(args, limit)
        if error:
            return None, "%s (%s): %s %s" % (case["file"], case["what"], " ".join(args[:-1]), error)
        status, _, stderr = outcome
        lines = stderr.splitlines()
        if status != 0 and (len(lines) != 1 or not lines[0].startswith("tandem-cli: ")):
            return None, "%s: %s exit %d without one line of error:\n%s" % (
                case["file"], args[0], status, stderr[-2000:])
        return outcome, None

    def test_probe(self):
        def check(case):
            outcome, fault = self.outcome(case, ["probe", self.path(case)], PARSE_LIMIT)
            if fault:
                return [fault]
            status, stdout, _ = outcome
            # 0 for a file that starts with an ftyp box, 1 for one that cannot be read or does not.
            expected = 0 if case["ftyp"] else 1
            if status != expected:
                return ["%s (%s): probe exit %d, expected %d" % (case["file"], case["what"], status, expected)]
            if status == 0:
                summary = json.loads(stdout)
                if "moovOffset" in case and summary["moovOffset"] != case["moovOffset"]:
                    return ["%s: moov at %s, expected %d" % (case["file"], summary["moovOffset"],
                                                             case["moovOffset"])]
                # The frame index is worth building where the tables themselves are damaged.
                if case.get("moov"):
                    frames, fault = self.outcome(case, ["probe", "--frames", self.path(case)], PARSE_LIMIT)
                    if fault or frames[0] != 0:
                        return [fault or "%s: probe --frames exit %d" % (case["file"], frames[0])]
            return []
        self.run_all(check)

    def test_telemetry(self):
        def check(case):
            outcome, fault = self.outcome(case, ["telemetry", self.path(case)], PARSE_LIMIT)
            if fault:
                return [fault]
            status, stdout, _ = outcome
            # 0 for any file that can be read; damaged telemetry gives what could be taken.
            if status != 0:
                return ["%s (%s): telemetry exit %d, expected 0" % (case["file"], case["what"], status)]
            gsensor, gps = telemetry_lists(stdout)
            source_gsensor, source_gps = self.sources[case["source"]]
            kind = case["telemetry"]
            if kind == "same" and (gsensor, gps) != (source_gsensor, source_gps):
                return ["%s (%s): telemetry differs from its source's" % (case["file"], case["what"])]
            if kind == "none" and (gsensor or gps):
                return ["%s (%s): telemetry found in a file without any" % (case["file"], case["what"])]
            if kind == "partial" and (len(gsensor) > len(source_gsensor) or len(gps) > len(source_gps)):
                return ["%s (%s): more telemetry than its source has" % (case["file"], case["what"])]
            return []
        self.run_all(check)

    def test_repair(self):
        card = CARD or os.path.join(self.dir, "sample-card")
        out = tempfile.mkdtemp(prefix="corpus-repair-")

        def check(case):
            path = self.path(case)
            channel = os.path.basename(path)[23]
            reference = os.path.join(card, "Record", "2018-03-01-09h-05m-30s_%s_normal.mp4" % channel)
            output = os.path.join(out, case["file"] + ".repaired.mp4")
            outcome, fault = self.outcome(case, ["repair", "--reference", reference, path, "-o", output],
                                          PARSE_LIMIT)
            if fault:
                return [fault]
            status, _, _ = outcome
            # A power-cut recording is repaired; anything else is repaired or refused, and what
            # is written FFmpeg can open.
            if "repair" in case and status != 0:
                return ["%s (%s): repair exit %d, expected 0" % (case["file"], case["what"], status)]
            if status not in (0, 1):
                return ["%s (%s): repair exit %d" % (case["file"], case["what"], status)]
            if status == 0 and not has_video(output):
                return ["%s (%s): the repaired file has no video FFmpeg can read" % (case["file"], case["what"])]
            if status == 1 and os.path.exists(output):
                return ["%s (%s): a refused repair left a file" % (case["file"], case["what"])]
            return []

        try:
            self.run_all(check)
        finally:
            shutil.rmtree(out, ignore_errors=True)

    def test_play(self):
        def check(case):
            path = self.path(case)
            outcome, fault = self.outcome(case, ["play", "--for", str(PLAY_FOR), path], PLAY_LIMIT)
            if fault:
                return [fault]
            status, stdout, _ = outcome
            # 0 after playing, even when nothing could be shown; 1 when FFmpeg cannot read a video
            # stream from the file or, for a front file, from its rear partner.
            rear = rear_partner(path)
            expected = 0 if has_video(path) or (rear and has_video(rear)) else 1
            if status != expected:
                return ["%s (%s): play exit %d, expected %d" % (case["file"], case["what"], status, expected)]
            if status == 0:
                report = json.loads(stdout)
                if len(report["frames"]) != (2 if rear else 1):
                    return ["%s: play reports %d channels" % (case["file"], len(report["frames"]))]
            return []

        # Playing takes seconds, so one in three of the cut files stands for the rest unless --full.
        # A run mostly waits on the play clock, so three go at a time.
        cuts = [case for case in self.cases if "cut" in case]
        cases = [case for case in self.cases if "cut" not in case or FULL or cuts.index(case) % 3 == 0]
        self.run_all(check, cases, workers=3)

if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--full", action="store_true", help="every truncation point, not a representative set")
    options, rest = parser.parse_known_args()
    FULL = options.full
    unittest.main(argv=[sys.argv[0]] + rest)
