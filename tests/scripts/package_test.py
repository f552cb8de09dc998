"""What `cmake --install` and `cpack -G DEB` make of the build tree: the files a user gets, valid
desktop and AppStream metadata, manual pages and completion that know every tandem-cli command,
and programs that start from where they were installed."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("TANDEM_BUILD_DIR", "")

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def appstream_id():
    """The AppStream id the build tree was configured with (TANDEM_APPSTREAM_ID)."""
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("TANDEM_APPSTREAM_ID:"):
                return line.split("=", 1)[1].strip()
    raise AssertionError("no TANDEM_APPSTREAM_ID in the build tree's cache")


def installed_files():
    return sorted(
        ["bin/tandem", "bin/tandem-cli",
         "share/applications/tandem.desktop",
         f"share/metainfo/{appstream_id()}.metainfo.xml",
         "share/man/man1/tandem.1.gz", "share/man/man1/tandem-cli.1.gz",
         "share/bash-completion/completions/tandem-cli"]
        + [f"share/icons/hicolor/{n}x{n}/apps/tandem.png" for n in ICON_SIZES])


def run(*cmd, env=None, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, env=env, **kw)


def without_display():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    return env


def cli_commands(cli):
    """The command names `tandem-cli --help` lists."""
    text = run(cli, "--help").stdout
    listed = text.split("commands:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in listed.splitlines() if line.strip()]


@unittest.skipUnless(os.path.isfile(os.path.join(BUILD, "CPackConfig.cmake")), "no configured build tree")
class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tandem-package-")
        cls.prefix = os.path.join(cls.tmp, "prefix")
        result = run("cmake", "--install", BUILD, "--prefix", cls.prefix)
        if result.returncode != 0:
            raise AssertionError(f"cmake --install failed: {result.stderr}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def installed(self, path):
        return os.path.join(self.prefix, path)

    def test_install_puts_the_programs_and_their_files_in_place(self):
        found = sorted(os.path.relpath(os.path.join(root, name), self.prefix)
                       for root, _, names in os.walk(self.prefix) for name in names)
        self.assertEqual(found, installed_files())
        for size in ICON_SIZES:
            icon = self.installed(f"share/icons/hicolor/{size}x{size}/apps/tandem.png")
            self.assertEqual(run("identify", "-format", "%wx%h", icon).stdout, f"{size}x{size}")

    def test_desktop_entry_and_appstream_metadata_validate(self):
        if not shutil.which("desktop-file-validate") or not shutil.which("appstreamcli"):
            self.skipTest("desktop-file-utils or appstream is missing")
        entry = self.installed("share/applications/tandem.desktop")
        result = run("desktop-file-validate", entry)
        self.assertEqual((result.returncode, result.stdout), (0, ""), result.stdout)
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("\nCategories=AudioVideo;Video;Player;\n", text)
        self.assertIn("\nExec=tandem %F\n", text)
        for kind in ("inode/directory", "video/mp4", "video/x-msvideo"):
            self.assertIn(kind + ";", text)
        metainfo = self.installed(f"share/metainfo/{appstream_id()}.metainfo.xml")
        result = run("appstreamcli", "validate", "--no-net", metainfo)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(metainfo, encoding="utf-8") as f:
            self.assertRegex(f.read(), r"<screenshot type=\"default\">\s*<caption>[^<]+</caption>\s*<image>https://")

    def test_installed_programs_start_without_a_display(self):
        tandem = run(self.installed("bin/tandem"), "--version", env=without_display(), timeout=60)
        self.assertEqual(tandem.returncode, 0, tandem.stderr)
        self.assertRegex(tandem.stdout, r"^tandem \d+\.\d+\.\d+\n$")
        self.assertEqual(tandem.stderr, "")
        cli = run(self.installed("bin/tandem-cli"), "--help", env=without_display(), timeout=60)
        self.assertEqual(cli.returncode, 0, cli.stderr)
        self.assertTrue(cli.stdout.startswith("usage: tandem-cli COMMAND"), cli.stdout)
        version = run(self.installed("bin/tandem-cli"), "--version", env=without_display(), timeout=60)
        self.assertEqual((version.returncode, version.stderr), (0, ""))
        self.assertEqual(version.stdout, tandem.stdout.replace("tandem ", "tandem-cli ", 1))

    def test_manual_pages_are_clean_and_name_every_command(self):
        if not shutil.which("groff"):
            self.skipTest("groff is missing")
        commands = cli_commands(self.installed("bin/tandem-cli"))
        self.assertIn("telemetry", commands)
        for page in ("tandem.1.gz", "tandem-cli.1.gz"):
            source = run("gzip", "-dc", self.installed("share/man/man1/" + page)).stdout
            result = subprocess.run(["groff", "-man", "-ww", "-z"], input=source, capture_output=True, text=True)
            self.assertEqual((result.returncode, result.stderr), (0, ""), page)
            if page == "tandem-cli.1.gz":
                for command in commands:
                    self.assertRegex(source, rf"\n\.B {command}\b", f"{command} is not in {page}")

    def test_completion_offers_commands_and_option_values(self):
        completion = self.installed("share/bash-completion/completions/tandem-cli")
        commands = cli_commands(self.installed("bin/tandem-cli"))
        cases = [
            (["tandem-cli", ""], commands + ["--help", "--version"]),
            (["tandem-cli", "te"], ["telemetry"]),
            (["tandem-cli", "telemetry", "--format", ""], ["json", "csv", "gpx", "kml", "geojson", "srt"]),
            (["tandem-cli", "list", "--mode", "park"], ["parking", "parkingEvent"]),
            (["tandem-cli", "play", "--s"], ["--seek", "--speed"]),
            (["tandem-cli", "export", "--kind", ""], ["original", "composite", "both"]),
            (["tandem-cli", "export", "--m"], ["--mirror-rear"]),
            # Folders and recordings, not other files.
            (["tandem-cli", "probe", "tri"], ["trips", "trip.mp4", "trip.AVI"]),
        ]
        folder = os.path.join(self.tmp, "completion")
        os.makedirs(os.path.join(folder, "trips"), exist_ok=True)
        for name in ("trip.mp4", "trip.AVI", "trip.txt"):
            open(os.path.join(folder, name), "w").close()
        for words, expected in cases:
            with self.subTest(words=words):
                script = (f'source "{completion}"; COMP_WORDS=({" ".join(repr(w) for w in words)}); '
                          f'COMP_CWORD={len(words) - 1}; _tandem_cli; printf "%s\\n" "${{COMPREPLY[@]}}"')
                result = run("bash", "-c", script, cwd=folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(result.stdout.split()), sorted(expected))

    def test_debian_package_holds_the_installed_files_and_names_its_dependencies(self):
        if not shutil.which("dpkg-deb") or not shutil.which("dpkg-shlibdeps"):
            self.skipTest("dpkg-dev is missing")
        out = os.path.join(self.tmp, "package")
        # gzip keeps the check quick; the release package is packed with the default xz.
        result = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", out,
                     "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=gzip", timeout=300)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        debs = [name for name in os.listdir(out) if name.endswith(".deb")]
        self.assertEqual(len(debs), 1, debs)
        deb = os.path.join(out, debs[0])
        self.assertRegex(debs[0], r"^tandem_\d+\.\d+\.\d+_[a-z0-9]+\.deb$")

        listing = run("dpkg-deb", "--contents", deb).stdout.splitlines()
        files = sorted(line.split()[-1][len("./usr/"):] for line in listing if not line.startswith("d"))
        self.assertEqual(files, installed_files())

        depends = run("dpkg-deb", "--field", deb, "Depends").stdout
        for package in ("libqt5widgets5", "libqt5quickwidgets5", "libavcodec59", "libopenal1",
                        "qml-module-qtlocation", "qml-module-qtpositioning", "libqt5location5-plugins"):
            self.assertRegex(depends, rf"(^|, ){re.escape(package)}\b", depends)
        self.assertIn("qttranslations5-l10n", run("dpkg-deb", "--field", deb, "Recommends").stdout)
        self.assertEqual(run("dpkg-deb", "--field", deb, "Package").stdout.strip(), "tandem")


if __name__ == "__main__":
    unittest.main(verbosity=2)
