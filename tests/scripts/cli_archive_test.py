#!/usr/bin/env python3
"""tandem-cli archive files cards into an archive and finds moments in it again.

Three cards' worth from the sample card tool: the sample card itself, and two copies moved days
later and kilometres north, so every find has one right answer per card."""

import hashlib
import importlib.machinery
import importlib.util
import json
import os
import pathlib
import re
import resource
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import unittest

CARD = pathlib.Path(os.environ["TANDEM_SAMPLE_CARD"])
CLI = os.environ["TANDEM_CLI"]
TOOLS = pathlib.Path(os.environ["TANDEM_TOOLS"])
BUILD = pathlib.Path(os.environ["TANDEM_BUILD_DIR"])
# (days later, km north) of each card; the first is the sample card as it is.
MOVES = [(0, 0.0), (3, 5.0), (10, 20.0)]
INDEX = ".tandem-index.sqlite"


def load_card_tool():
    loader = importlib.machinery.SourceFileLoader("make_sample_card", str(TOOLS / "make-sample-card"))
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


TOOL = load_card_tool()


def archive(*args, timeout=300, **kwargs):
    return subprocess.run([CLI, "archive", *map(str, args)], capture_output=True, text=True, timeout=timeout, **kwargs)


def ok_json(result):
    if result.returncode != 0:
        raise AssertionError(f"exit {result.returncode}: {result.stderr}")
    return json.loads(result.stdout)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def record_files(card):
    return sorted((card / TOOL.RECORD_FOLDER).iterdir())


def dump_index(root):
    """Every row of the index by what it says, not by its row numbers; hashes left out."""
    db = sqlite3.connect(root / INDEX)
    try:
        rows = {
            "recordings": db.execute(
                "SELECT r.path, r.rear_path, r.start_ms, r.seconds, r.mode, r.channels, r.size, r.mtime_ms,"
                " r.damaged, t.start_ms, t.end_ms FROM recordings r LEFT JOIN trips t ON t.id = r.trip_id"
                " ORDER BY r.path").fetchall(),
            "files": db.execute("SELECT f.path, r.path, f.size, f.mtime_ms FROM files f"
                                " JOIN recordings r ON r.id = f.recording_id ORDER BY f.path").fetchall(),
            "trips": db.execute("SELECT start_ms, end_ms FROM trips ORDER BY start_ms").fetchall(),
            "fixes": db.execute("SELECT r.path, f.time_ms, f.offset, f.latitude, f.longitude, f.speed_kmh"
                                " FROM fixes f JOIN recordings r ON r.id = f.recording_id"
                                " JOIN fixes_place p ON p.id = f.id ORDER BY r.path, f.time_ms").fetchall(),
            "events": db.execute("SELECT r.path, e.kind, e.offset, e.time_ms, e.g FROM events e"
                                 " JOIN recordings r ON r.id = e.recording_id ORDER BY r.path, e.offset").fetchall(),
            "routes": db.execute("SELECT r.path, t.first_ms, t.last_ms, t.points FROM routes t"
                                 " JOIN recordings r ON r.id = t.recording_id ORDER BY r.path").fetchall(),
        }
        integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
    finally:
        db.close()
    return rows, integrity


class CliArchiveTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        stamp = (CARD / TOOL.STAMP_NAME).read_text(encoding="utf-8")
        if "card small" not in stamp:
            raise unittest.SkipTest("needs the small sample card")
        cls.cards = [CARD]
        for days, km in MOVES[1:]:
            moved = BUILD / f"sample-card-moved-{days}d-{int(km)}km"
            subprocess.run([str(TOOLS / "make-sample-card"), "--moved", f"{days},{km}", str(CARD), str(moved)],
                           check=True, capture_output=True, timeout=120)
            cls.cards.append(moved)

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.tmp.name) / "archive"

    def tearDown(self):
        self.tmp.cleanup()

    def import_all(self):
        for card in self.cards:
            ok_json(archive("import", card, "--archive", self.root))

    def archive_files(self):
        return sorted(p.relative_to(self.root).as_posix() for p in self.root.rglob("*")
                      if p.is_file() and not p.name.startswith(INDEX))

    def test_import_files_by_day_and_a_second_import_copies_nothing(self):
        files = record_files(CARD)
        first = ok_json(archive("import", CARD, "--archive", self.root))
        self.assertEqual(first["copied"], len(files))
        self.assertEqual(first["skipped"], 0)
        self.assertEqual(self.archive_files(), sorted(f"2018/03/01/{f.name}" for f in files))
        for f in files:
            self.assertEqual(sha256(self.root / "2018/03/01" / f.name), sha256(f), f.name)
        times = {p: p.stat().st_mtime_ns for p in self.root.rglob("*.mp4")}

        second = ok_json(archive("import", CARD, "--archive", self.root))
        self.assertEqual((second["copied"], second["skipped"], second["bytes"]), (0, len(files), 0))
        self.assertEqual(second["indexed"], {"added": 0, "updated": 0, "removed": 0})
        self.assertEqual({p: p.stat().st_mtime_ns for p in self.root.rglob("*.mp4")}, times)

    def test_the_index_rebuilt_from_the_files_equals_the_one_built_card_by_card(self):
        self.import_all()
        incremental, integrity = dump_index(self.root)
        self.assertEqual(integrity, "ok")
        self.assertEqual(len(incremental["recordings"]), 3 * len(TOOL.SMALL_CARD))
        self.assertGreater(len(incremental["fixes"]), 0)
        for suffix in ("", "-wal", "-shm"):
            (self.root / (INDEX + suffix)).unlink(missing_ok=True)
        counts = ok_json(archive("index", "--archive", self.root))
        rebuilt, _ = dump_index(self.root)
        self.assertEqual(rebuilt, incremental)
        self.assertEqual(counts["recordings"], len(incremental["recordings"]))

    def test_each_filter_finds_one_moment_per_card(self):
        self.import_all()
        days = [f"2018/03/{1 + d:02d}" for d, _ in MOVES]
        drive = [f"{d}/2018-03-{int(d[-2:]):02d}-09h-05m-30s_F_normal.mp4" for d in days]
        event = [f"{d}/2018-03-{int(d[-2:]):02d}-09h-06m-00s_F_event.mp4" for d in days]
        parking = [f"{d}/2018-03-{int(d[-2:]):02d}-09h-35m-00s_F_parking.mp4" for d in days]

        def point(km, tau):
            lat, lon, _ = TOOL.position(tau)
            return lat + km * 1000.0 / TOOL.METRES_PER_DEGREE, lon

        # The drive's first recording starts at tau 0; the fix 10 s in, of the second card.
        lat, lon = point(MOVES[1][1], 10)
        loop_lat = TOOL.START_LAT + MOVES[2][1] * 1000.0 / TOOL.METRES_PER_DEGREE
        box = f"{loop_lat - 0.02},{TOOL.START_LON - 0.03},{loop_lat + 0.02},{TOOL.START_LON + 0.03}"
        cases = [
            ("jolts", ["--event", "jolt"], [(p, 2.5) for p in event]),
            ("event recordings", ["--event", "event"], sorted([(p, 0.0) for p in event + parking])),
            ("a day", ["--from", "2018-03-04", "--to", "2018-03-04"],
             [(f"{days[1]}/2018-03-04{r.name('F')[10:]}", 0.0)
              for r in sorted(TOOL.SMALL_CARD, key=lambda r: r.start)]),
            ("a point and a radius", ["--near", f"{lat},{lon},30"], [(drive[1], 10.0)]),
            ("a jolt in a place", ["--event", "jolt", "--box", box], [(event[2], 2.5)]),
        ]
        for name, args, expected in cases:
            with self.subTest(name):
                moments = ok_json(archive("find", *args, "--archive", self.root))
                found = sorted((str(pathlib.Path(m["recording"]).relative_to(self.root)), m["offset"])
                               for m in moments)
                self.assertEqual([p for p, _ in found], [p for p, _ in sorted(expected)])
                for (_, got), (_, want) in zip(found, sorted(expected)):
                    self.assertAlmostEqual(got, want, delta=1.0)

        # A box round the third card's loop: one pass per trip of that card, each at its first fix.
        moments = ok_json(archive("find", "--box", box, "--archive", self.root))
        self.assertTrue(moments)
        self.assertTrue(all(m["recording"].startswith(str(self.root / days[2])) for m in moments), moments)
        self.assertEqual(len({m["trip"]["start"] for m in moments}), len(moments))

        fast = ok_json(archive("find", "--speed-over", 60, "--from", "2018-03-11", "--archive", self.root))
        self.assertTrue(fast)
        self.assertTrue(all(m["speed"] > 60 and m["time"].startswith("2018-03-11") for m in fast), fast)

    def test_two_imports_at_once_leave_one_sound_index(self):
        runs = [subprocess.Popen([CLI, "archive", "import", str(card), "--archive", str(self.root)],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                for card in (self.cards[1], self.cards[1], self.cards[2])]
        for run in runs:
            _, err = run.communicate(timeout=300)
            self.assertEqual(run.returncode, 0, err)
        rows, integrity = dump_index(self.root)
        self.assertEqual(integrity, "ok")
        self.assertEqual(len(rows["recordings"]), 2 * len(TOOL.SMALL_CARD))
        self.assertEqual(len(self.archive_files()), 2 * len(record_files(CARD)))
        self.assertFalse([p for p in self.archive_files() if p.endswith(".tandem-part")])

    def test_a_full_disk_stops_with_one_line_and_nothing_half_written(self):
        largest = max(f.stat().st_size for f in record_files(CARD))

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (largest // 2, largest // 2))

        result = archive("import", CARD, "--archive", self.root, preexec_fn=limit)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertRegex(result.stderr, r"^tandem-cli: archive: cannot write '.*': File too large")
        for path in self.archive_files():
            self.assertFalse(path.endswith(".tandem-part"), path)
            self.assertEqual(sha256(self.root / path), sha256(CARD / TOOL.RECORD_FOLDER / pathlib.Path(path).name))

        ok_json(archive("import", CARD, "--archive", self.root))
        self.assertEqual(len(self.archive_files()), len(record_files(CARD)))

    def test_an_archive_disk_without_room_stops_with_the_free_space_and_nothing_half_written(self):
        # A small filesystem of its own for the archive: a tmpfs mounted in a user and mount
        # namespace, where the import runs and what it left is listed before the mount goes.
        self.root.mkdir(parents=True)
        probe = ["unshare", "--user", "--map-root-user", "--mount", "mount", "-t", "tmpfs", "tmpfs", str(self.root)]
        if shutil.which("unshare") is None or subprocess.run(probe, capture_output=True).returncode:
            self.skipTest("no user namespace to mount a small filesystem in")
        originals = {f.name: sha256(f) for f in record_files(CARD)}
        script = ('mount -t tmpfs -o size="$1" tmpfs "$2" || exit 99; "$3" archive import "$4" --archive "$2";'
                  ' echo "status $?"; cd "$2" && find . -type f -exec sha256sum {} +')
        # (the filesystem's size, whether some recordings fit before it is full)
        cases = [("4m", False), ("14m", True)]
        for size, some in cases:
            with self.subTest(size=size):
                run = subprocess.run(["unshare", "--user", "--map-root-user", "--mount", "sh", "-c", script, "sh",
                                      size, str(self.root), CLI, str(CARD)],
                                     capture_output=True, text=True, timeout=300)
                lines = run.stdout.splitlines()
                self.assertIn("status 1", lines, run.stderr)
                self.assertEqual(len(run.stderr.splitlines()), 1, run.stderr)
                self.assertRegex(run.stderr, r"^tandem-cli: archive: the archive's disk is full: \d+ MB free in"
                                             r" '.*2018/03/01', \d+ MB needed$")
                free, needed = map(int, re.findall(r"(\d+) MB", run.stderr))
                self.assertLess(free, needed)
                self.assertLessEqual(free, int(size[:-1]))
                kept = {}
                for line in lines[lines.index("status 1") + 1:]:
                    digest, path = line.split(maxsplit=1)
                    if not pathlib.PurePath(path).name.startswith(INDEX):
                        kept[pathlib.PurePath(path).name] = digest
                self.assertFalse([n for n in kept if n.endswith(".tandem-part")], kept)
                self.assertEqual(bool(kept), some, kept)
                self.assertLess(len(kept), len(originals))
                for name, digest in kept.items():
                    self.assertEqual(digest, originals[name], name)

    def test_bad_input_gives_one_line_and_the_usage_status(self):
        cases = [
            (["find", "--near", "91,0"], 2, "--near needs LAT,LON"),
            (["find", "--box", "1,1,0,2"], 2, "--box needs S,W,N,E"),
            (["find", "--event", "crash"], 2, "unknown event 'crash'"),
            (["find", "--from", "yesterday"], 2, "--from needs a date"),
            (["find", "--from", "2018-03-02", "--to", "2018-03-01"], 2, "--to comes before --from"),
            (["import"], 2, "import expects one CARD"),
            (["import", CARD, "--near", "1,2"], 2, "--near belongs to find"),
            (["sort"], 2, "unknown action 'sort'"),
            (["import", "/no/such/card"], 1, "no such card or folder"),
            (["find", "--archive", "/no/such/archive"], 1, "no archive in"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                if "--archive" not in args:
                    args = [*args, "--archive", self.root]
                result = archive(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertTrue(result.stderr.startswith("tandem-cli: archive: "), result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")


if __name__ == "__main__":
    unittest.main()
