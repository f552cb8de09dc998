#!/usr/bin/env python3
"""What tandem-cli answers on the sample card, against the answers kept in tests/golden/: probe
and probe --frames of every MP4 recording, list and list --trips of the card, and telemetry of
every MP4 recording in every format. Only standard output is compared; the card's own folder is
written as CARD.

After a change of output made on purpose, write the files again and review the difference:

    TANDEM_CLI=build/debug/tandem-cli TANDEM_SAMPLE_CARD=build/debug/sample-card \
    python3 tests/scripts/golden_outputs_test.py --update
"""

import difflib
import os
import subprocess
import sys
import unittest

CLI = os.environ.get("TANDEM_CLI", "tandem-cli")
CARD = os.environ.get("TANDEM_SAMPLE_CARD")
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")
FORMATS = ("json", "csv", "gpx", "kml", "geojson", "srt")
UPDATE = False


def recordings():
    record = os.path.join(CARD, "Record")
    return sorted(name for name in os.listdir(record) if name.lower().endswith(".mp4"))


def commands():
    """(golden file name, arguments) of every answer kept."""
    record = os.path.join(CARD, "Record")
    yield "list.json", ["list", CARD]
    yield "list-trips.json", ["list", "--trips", CARD]
    for name in recordings():
        path = os.path.join(record, name)
        stem = os.path.splitext(name)[0]
        yield "probe/%s.json" % stem, ["probe", path]
        yield "frames/%s.csv" % stem, ["probe", "--frames", path]
        for form in FORMATS:
            yield "telemetry/%s.%s" % (stem, form), ["telemetry", "--format", form, path]


def answer(args):
    result = subprocess.run([CLI, *args], capture_output=True, timeout=120)
    if result.returncode != 0:
        raise AssertionError("%s: exit %d\n%s" % (" ".join(args), result.returncode,
                                                  result.stderr.decode("utf-8", "replace")))
    return result.stdout.decode("utf-8").replace(os.path.abspath(CARD), "CARD")


@unittest.skipUnless(CARD, "TANDEM_SAMPLE_CARD names the sample card")
class GoldenOutputsTest(unittest.TestCase):
    def test_answers_match_the_golden_files(self):
        faults = []
        kept = set()
        for name, args in commands():
            path = os.path.join(GOLDEN, name)
            kept.add(os.path.normpath(path))
            text = answer(args)
            if UPDATE:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w") as f:
                    f.write(text)
                continue
            if not os.path.exists(path):
                faults.append("%s: no golden file (write them with --update)" % name)
                continue
            with open(path) as f:
                expected = f.read()
            if text != expected:
                diff = difflib.unified_diff(expected.splitlines(), text.splitlines(), name, "now", lineterm="", n=1)
                faults.append("\n".join(list(diff)[:20]))
        # A golden file without a command is a recording that left the card.
        for root, _, names in os.walk(GOLDEN):
            for found in names:
                path = os.path.normpath(os.path.join(root, found))
                if path not in kept and not UPDATE:
                    faults.append("%s: golden file of no answer" % os.path.relpath(path, GOLDEN))
        self.assertFalse(faults, "\n\n".join(faults))


if __name__ == "__main__":
    if "--update" in sys.argv:
        UPDATE = True
        sys.argv.remove("--update")
    unittest.main()
