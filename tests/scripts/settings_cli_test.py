#!/usr/bin/env python3
"""tandem-cli settings: prints and changes a camera card's settings file."""
import os
import subprocess
import sys
import tempfile
import unittest

CLI = os.environ.get("TANDEM_CLI", "tandem-cli")

SETTINGS = (
    b"LANGUAGE=1\r\n"
    b"  Speaker Volume = 3\t\r\n"
    b"Vendor Key=x=7\r\n"
    b"no equals here\r\n"
    b"FVSA=0\r\n"
    b"FVSA=1\r\n"
    b"KEY=\r\n"
)
PRINTED = "LANGUAGE=1\nSpeaker Volume=3\nVendor Key=7\nFVSA=0\nFVSA=1\nKEY=\n"


def run(*args, env=None):
    return subprocess.run([CLI, "settings", *args], capture_output=True, env=env)


class SettingsCommand(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def make_card(self, name, settings=SETTINGS):
        card = os.path.join(self.root, name)
        os.makedirs(os.path.join(card, "Parameter"))
        with open(self.settings_file(card), "wb") as f:
            f.write(settings)
        return card

    @staticmethod
    def settings_file(card):
        return os.path.join(card, "Parameter", "config.txt")

    def read(self, card):
        with open(self.settings_file(card), "rb") as f:
            return f.read()

    def assert_fails(self, result, status=None):
        self.assertNotEqual(result.returncode, 0)
        if status is not None:
            self.assertEqual(result.returncode, status)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("tandem-cli: "), lines[0])
        self.assertEqual(result.stdout, b"")

    def fake_mounts(self, cards):
        """A mount table and sysfs tree presenting each card as a volume on a removable disk."""
        sysfs = os.path.join(self.root, "sys")
        lines = ["21 1 8:2 / / rw - ext4 /dev/sda2 rw", "22 21 0:20 / /proc rw - proc proc rw"]
        for i, card in enumerate(cards):
            disk = "sd" + "bcdefg"[i]
            os.makedirs(os.path.join(sysfs, "class", "block", disk))
            with open(os.path.join(sysfs, "class", "block", disk, "removable"), "w") as f:
                f.write("1\n")
            lines.append(f"{30 + i} 21 8:{16 * (i + 1)} / {card.replace(' ', chr(92) + '040')} rw - vfat /dev/{disk} rw")
        table = os.path.join(self.root, "mountinfo")
        with open(table, "w") as f:
            f.write("\n".join(lines) + "\n")
        return dict(os.environ, TANDEM_MOUNTINFO=table, TANDEM_SYSFS=sysfs)

    def test_prints_the_entries_of_a_named_card(self):
        card = self.make_card("CARD")
        result = run("--card", card)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(), PRINTED)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read(card), SETTINGS, "printing never writes")

    def test_finds_the_last_mounted_card(self):
        first = self.make_card("FIRST", b"LANGUAGE=1\n")
        second = self.make_card("SECOND CARD", b"LANGUAGE=2\n")
        env = self.fake_mounts([first, second])
        result = run(env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"LANGUAGE=2\n")

        result = run("LANGUAGE=5", env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(second), b"LANGUAGE=5\n")
        self.assertEqual(self.read(first), b"LANGUAGE=1\n")

    def test_without_a_card_fails(self):
        self.assert_fails(run(env=self.fake_mounts([])), 1)
        self.assert_fails(run("--card", os.path.join(self.root, "nowhere")), 1)

    def test_assignments_rewrite_the_file(self):
        card = self.make_card("CARD")
        result = run("--card", card, "Speaker Volume=05", "FVSA=-1", "LANGUAGE=+2")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.read(card),
                         b"LANGUAGE=2\nSpeaker Volume=5\nVendor Key=7\nFVSA=-1\nFVSA=-1\nKEY=\n")
        self.assertEqual(os.listdir(os.path.join(card, "Parameter")), ["config.txt"])

    def test_bad_assignments_fail_and_write_nothing(self):
        card = self.make_card("CARD")
        cases = [
            ("unknown key", ["Vendor Key=1"], 1),
            ("key in no case", ["language=1"], 1),
            ("known key missing from the file", ["INF_SEC_LED=1"], 1),
            ("decimal point", ["LANGUAGE=1.5"], 1),
            ("empty value", ["LANGUAGE="], 1),
            ("space in the value", ["LANGUAGE= 1"], 1),
            ("letters", ["LANGUAGE=one"], 1),
            ("beyond 64 bits", ["LANGUAGE=9223372036854775808"], 1),
            ("one bad among good ones", ["LANGUAGE=2", "FVSA=x"], 1),
            ("no equals sign", ["LANGUAGE"], 2),
            ("empty key", ["=1"], 2),
            ("unknown option", ["--force"], 2),
        ]
        for name, assignments, status in cases:
            with self.subTest(name):
                self.assert_fails(run("--card", card, *assignments), status)
                self.assertEqual(self.read(card), SETTINGS)

    def test_an_empty_list_is_not_written(self):
        card = self.make_card("CARD", b"nothing valid\n")
        self.assert_fails(run("--card", card, "LANGUAGE=1"))
        self.assertEqual(self.read(card), b"nothing valid\n")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
