#!/usr/bin/env python3
"""tandem-cli on crafted files (tools/make-hostile-corpus): every reader answers in time and
within its memory, without a crash, with one line of error at most; the legal files index the
pictures ffprobe reads.

Each run's time and peak memory are measured and printed. A release build is held to 150 MB a run;
a sanitizer build (its shadow memory counts) to 150 MB above what the same command takes on a
small healthy file. The time limits only catch a hang on a busy machine (20 s, 60 s for a
sanitizer build); the aim of 5 s a run is read from the printed figures of a release build. By
hand, with the variables ctest sets:

    TANDEM_CLI=build/release/tandem-cli TANDEM_BUILD_DIR=build/release \
    python3 tests/scripts/hostile_corpus_test.py -v
"""

import json
import os
import resource
import subprocess
import sys
import unittest

CLI = os.environ.get("TANDEM_CLI", "tandem-cli")
TOOLS = os.environ.get("TANDEM_TOOLS", os.path.join(os.path.dirname(__file__), "..", "..", "tools"))
BUILD = os.environ.get("TANDEM_BUILD_DIR", ".")

SANITIZER_STATUS = 86
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
MEMORY_LIMIT_MB = 150

COMMANDS = [
    ("probe", lambda case: ["probe", case]),
    ("probe --frames", lambda case: ["probe", "--frames", case]),
    ("telemetry", lambda case: ["telemetry", case]),
    ("list", lambda case: ["list", os.path.dirname(case)]),
    ("list --trips", lambda case: ["list", "--trips", os.path.dirname(case)]),
]


def sanitized():
    try:
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            return "TANDEM_SANITIZE:BOOL=ON" in f.read()
    except OSError:
        return False


SANITIZED = sanitized()
TIME_LIMIT = 60 if SANITIZED else 20


def environment():
    env = dict(os.environ)
    # A sanitizer holds freed memory back for a while (256 MB by default); kept small, the peak
    # counts what the program itself holds.
    quarantine = "quarantine_size_mb=4:thread_local_quarantine_size_kb=64"
    env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), quarantine]))
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
        env[name] = ":".join(filter(None, [env.get(name), "exitcode=%d" % SANITIZER_STATUS]))
    return env


ENV = environment()


def measured(args):
    """(status, stdout, stderr, seconds, peak MB) of one run; its peak memory alone is measured,
    in a child of its own, as the rusage of children is the largest of them all."""
    probe = ("import resource, subprocess, sys, time, json\n"
             "start = time.monotonic()\n"
             "try:\n"
             "    r = subprocess.run(sys.argv[2:], capture_output=True, timeout=float(sys.argv[1]))\n"
             "    status, out, err = r.returncode, r.stdout, r.stderr\n"
             "except subprocess.TimeoutExpired:\n"
             "    status, out, err = None, b'', b''\n"
             "peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024\n"
             "sys.stdout.write(json.dumps([status, out.decode('utf-8', 'replace'),\n"
             "                             err.decode('utf-8', 'replace'), time.monotonic() - start, peak]))\n")
    result = subprocess.run([sys.executable, "-c", probe, str(TIME_LIMIT * 3), CLI, *args],
                            capture_output=True, text=True, env=ENV)
    return json.loads(result.stdout)


class HostileCorpusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = os.path.join(BUILD, "hostile-corpus")
        subprocess.run([os.path.join(TOOLS, "make-hostile-corpus"), cls.dir], check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(cls.dir, "manifest.json")) as f:
            cls.cases = json.load(f)["cases"]
        # What each command takes on a small healthy file: the floor a sanitizer build adds to.
        healthy = next(c for c in cls.cases if c["case"] == "colour-depth-24")
        cls.floor = {}
        for name, args in COMMANDS:
            cls.floor[name] = measured(args(os.path.join(cls.dir, healthy["file"])))[4] if SANITIZED else 0

    def test_every_reader_answers_within_its_limits(self):
        faults = []
        for case in self.cases:
            path = os.path.join(self.dir, case["file"])
            for name, args in COMMANDS:
                status, _, stderr, seconds, peak = measured(args(path))
                label = "%s (%s): %s" % (case["case"], case["what"], name)
                limit = self.floor[name] + MEMORY_LIMIT_MB
                print("%-20s %-15s %6.2f s %7.1f MB" % (case["case"], name, seconds, peak), file=sys.stderr)
                if status is None:
                    faults.append("%s did not finish within %d s" % (label, TIME_LIMIT * 3))
                    continue
                if status < 0 or status == SANITIZER_STATUS or any(m in stderr for m in SANITIZER_MARKS):
                    faults.append("%s crashed (status %d)\n%s" % (label, status, stderr[-2000:]))
                    continue
                lines = stderr.splitlines()
                if status != 0 and (len(lines) != 1 or not lines[0].startswith("tandem-cli: ")):
                    faults.append("%s: exit %d without one line of error:\n%s" % (label, status, stderr[-1000:]))
                if seconds > TIME_LIMIT:
                    faults.append("%s took %.1f s, more than %d" % (label, seconds, TIME_LIMIT))
                if peak > limit:
                    faults.append("%s took %.0f MB, more than %.0f" % (label, peak, limit))
        self.assertFalse(faults, "\n".join(faults))

    def test_legal_files_index_the_pictures_ffprobe_reads(self):
        for case in (c for c in self.cases if c["legal"]):
            status, stdout, stderr, _, _ = measured(["probe", "--frames", os.path.join(self.dir, case["file"])])
            self.assertEqual(status, 0, "%s: %s" % (case["case"], stderr))
            rows = [line.split(",") for line in stdout.splitlines()[1:]]
            pictures = sum(1 for row in rows if row[0] == "9")
            self.assertGreater(case["videoFrames"], 0, case["case"])
            self.assertEqual(pictures, case["videoFrames"], case["case"])


if __name__ == "__main__":
    unittest.main()
