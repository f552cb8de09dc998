#!/usr/bin/env python3
"""tandem-cli telemetry: the sample card's fixes and G-sensor samples, coordinates checked against
gpsbabel's own NMEA reader, and GPX and KML exports that gpsbabel reads back point for point."""

import calendar
import importlib.machinery
import importlib.util
import json
import os
import pathlib
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

CARD = pathlib.Path(os.environ["TANDEM_SAMPLE_CARD"])
CLI = os.environ["TANDEM_CLI"]
TOOLS = pathlib.Path(os.environ["TANDEM_TOOLS"])
GPX = "{http://www.topografix.com/GPX/1/1}"
TPX = "{http://www.garmin.com/xmlschemas/TrackPointExtension/v2}"
KNOT = 1852.0 / 3600.0


def load_card_tool():
    loader = importlib.machinery.SourceFileLoader("make_sample_card", str(TOOLS / "make-sample-card"))
    spec = importlib.util.spec_from_loader(loader.name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def run_cli(*args):
    return subprocess.run([CLI, "telemetry", *args], capture_output=True, text=True, timeout=60)


def telemetry(*args):
    result = run_cli(*args)
    if result.returncode != 0:
        raise AssertionError(f"tandem-cli telemetry {' '.join(args)}: {result.stderr}")
    return result.stdout


def boxes(data, start, end):
    while start + 8 <= end:
        size, kind = struct.unpack(">I4s", data[start:start + 8])
        if size < 8 or start + size > end:
            return
        yield kind, start + 8, start + size
        start += size


def gps_sentences(path):
    """The NMEA text of every GPS record in the file's last udat box."""
    data = path.read_bytes()
    udat = None
    for kind, begin, end in boxes(data, 0, len(data)):
        if kind == b"udat":
            udat = (begin, end)
    if udat is None:
        return []
    begin, end = udat
    for length_at in range(2):
        begin += struct.unpack(">I", data[begin:begin + 4])[0]
    payload = next(data[b:e] for kind, b, e in boxes(data, begin, end) if kind == b"GPSR")
    sentences, at = [], 0
    while at + 8 <= len(payload):
        _, size = struct.unpack("<II", payload[at:at + 8])
        sentences.append(payload[at + 8:at + 8 + size].split(b"\0")[0])
        at += 8 + size
    return sentences


def gpsbabel_points(input_format, path, tracks=True):
    """(latitude, longitude, UTC time text or None) of what gpsbabel reads, via its GPX output."""
    args = ["gpsbabel"] + (["-t"] if tracks else ["-w"]) + ["-i", input_format, "-f", str(path),
                                                            "-o", "gpx,gpxver=1.1", "-F", "-"]
    result = subprocess.run(args, capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError(f"gpsbabel rejected {path}: {result.stderr}")
    root = ET.fromstring(result.stdout)
    tag = "trkpt" if tracks else "wpt"
    points = []
    for point in root.iter(GPX + tag):
        when = point.find(GPX + "time")
        points.append((float(point.get("lat")), float(point.get("lon")),
                       when.text.replace(".000", "") if when is not None else None))
    return points


def signed(fix):
    lat = -fix["latitude"] if fix["latDir"] == "S" else fix["latitude"]
    lon = -fix["longitude"] if fix["lonDir"] == "W" else fix["longitude"]
    return lat, lon


def nmea(body):
    checksum = 0
    for ch in body.encode("ascii"):
        checksum ^= ch
    return f"${body}*{checksum:02X}\r\n".encode("ascii")


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def recording_with(sentences):
    gpsr = b"".join(struct.pack("<II", i, len(s)) + s for i, s in enumerate(sentences))
    udat = box(b"udat", struct.pack(">I", 7) + b"cam" + struct.pack(">I", 4)
               + box(b"GPSR", gpsr) + box(b"SENS", b"") + bytes(16))
    return box(b"ftyp", b"isom" + struct.pack(">I", 512) + b"isom") + box(b"mdat", bytes(64)) + udat


# Every hemisphere, the equator and the date line, whole and fractional minutes.
SYNTHETIC = [
    nmea("GPRMC,120000.00,A,4724.3420,N,12215.1440,W,22.50,90.00,010318,,,A"),
    nmea("GPRMC,120001.00,A,3351.5000,S,15112.2500,E,10.00,91.00,010318,,,A"),
    nmea("GPRMC,120002.00,A,3436.6118,S,05822.9712,W,0.00,0.00,010318,,,A"),
    nmea("GPRMC,120003.00,A,0000.0060,N,00000.0060,E,1.00,0.00,010318,,,A"),
    nmea("GPRMC,120004.00,A,8959.9999,N,17959.9999,E,1.00,0.00,010318,,,A"),
    nmea("GPRMC,120005.00,A,0130.0000,S,00030.0000,W,1.00,0.00,010318,,,A"),
    nmea("GPRMC,120006.00,V,,,,,,,010318,,,N"),
    nmea("GPRMC,120007.00,A,4000.0000,N,07400.0000,W,5.5,180.0,311218,,,A"),
]


class CliTelemetryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tool = load_card_tool()
        stamp = (CARD / cls.tool.STAMP_NAME).read_text(encoding="utf-8")
        recordings = cls.tool.LARGE_CARD if "card large" in stamp else cls.tool.SMALL_CARD
        cls.recordings = [r for r in recordings if r.ext == "mp4"]
        cls.avi = [r for r in recordings if r.ext == "avi"]
        cls.record = CARD / cls.tool.RECORD_FOLDER
        cls.tmp = tempfile.mkdtemp(prefix="cli-telemetry-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def front(self, recording):
        return self.record / recording.name("F")

    def test_card_recordings_give_one_entry_per_second_and_ten_samples_per_second(self):
        for recording in self.recordings:
            with self.subTest(recording.name("F")):
                out = json.loads(telemetry(str(self.front(recording))))
                self.assertEqual(len(out["gsensor"]), recording.seconds * self.tool.SENS_PER_SECOND)
                self.assertEqual(len(out["gps"]), recording.seconds)
                invalid = self.tool.INVALID_FIX_SECONDS
                self.assertEqual([f["valid"] for f in out["gps"]],
                                 ["V"] * invalid + ["A"] * (recording.seconds - invalid))
                for fix in out["gps"][:invalid]:
                    self.assertEqual((fix["latitude"], fix["latDir"], fix["longitude"], fix["lonDir"],
                                      fix["speed"], fix["key"]), (0, "N", 0, "E", 0, None))
                # The camera's clock agrees with the name's local time: each fix is filed under its
                # own UTC second.
                start = self.tool.local_epoch(recording.start)
                expected_keys = [time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(start + s))
                                 for s in range(invalid, recording.seconds)]
                self.assertEqual([f["key"] for f in out["gps"][invalid:]], expected_keys)

    def test_first_drive_starts_at_the_loops_southern_point(self):
        recording = self.recordings[0]
        out = json.loads(telemetry(str(self.front(recording))))
        first = next(f for f in out["gps"] if f["valid"] == "A")
        tau = self.tool.INVALID_FIX_SECONDS
        lat, lon, course = self.tool.position(tau)
        self.assertAlmostEqual(signed(first)[0], lat, delta=2e-6)
        self.assertAlmostEqual(signed(first)[1], lon, delta=2e-6)
        self.assertAlmostEqual(signed(first)[0], self.tool.START_LAT, delta=0.01)
        self.assertAlmostEqual(signed(first)[1], self.tool.START_LON, delta=0.01)
        self.assertAlmostEqual(first["speed"], round(self.tool.speed_knots(tau), 2), places=9)
        self.assertAlmostEqual(first["course"], round(course, 2), places=9)

    def check_against_nmea_oracle(self, mp4, sentences):
        # Only the RMC sentences, which are what the extraction reads: gpsbabel's reader joins an
        # RMC with the GGA of the same second and then drops the first fix of the run.
        nmea_file = pathlib.Path(self.tmp) / (mp4.stem + ".nmea")
        nmea_file.write_bytes(b"".join(s for s in sentences if s.startswith(b"$GPRMC,")))
        oracle = gpsbabel_points("nmea", nmea_file)
        out = json.loads(telemetry(str(mp4)))
        valid = [f for f in out["gps"] if f["valid"] == "A"]
        self.assertEqual(len(valid), len(oracle))
        self.assertGreater(len(valid), 0)
        for fix, (lat, lon, when) in zip(valid, oracle):
            self.assertAlmostEqual(signed(fix)[0], lat, delta=1e-6)
            self.assertAlmostEqual(signed(fix)[1], lon, delta=1e-6)
            self.assertEqual(fix["key"], when)

    def test_coordinates_equal_what_gpsbabel_reads_from_the_same_sentences(self):
        for recording in self.recordings:
            with self.subTest(recording.name("F")):
                mp4 = self.front(recording)
                self.check_against_nmea_oracle(mp4, gps_sentences(mp4))
        synthetic = pathlib.Path(self.tmp) / "synthetic.mp4"
        synthetic.write_bytes(recording_with(SYNTHETIC))
        self.check_against_nmea_oracle(synthetic, SYNTHETIC)

    def exported_track(self, path, *args):
        out = json.loads(telemetry(str(path), *args))
        filed = sorted((f for f in out["gps"] if f["key"]), key=lambda f: f["key"])
        return filed

    def test_gpx_export_reads_back_as_the_same_points(self):
        synthetic = pathlib.Path(self.tmp) / "synthetic.mp4"
        synthetic.write_bytes(recording_with(SYNTHETIC))
        for path in [self.front(r) for r in self.recordings] + [synthetic]:
            with self.subTest(path.name):
                gpx = pathlib.Path(self.tmp) / (path.stem + ".gpx")
                gpx.write_text(telemetry("--format", "gpx", str(path)), encoding="utf-8")
                filed = self.exported_track(path)
                points = gpsbabel_points("gpx", gpx)
                self.assertEqual(len(points), len(filed))
                for fix, (lat, lon, when) in zip(filed, points):
                    self.assertAlmostEqual(lat, signed(fix)[0], delta=1e-9)
                    self.assertAlmostEqual(lon, signed(fix)[1], delta=1e-9)
                    self.assertEqual(when, fix["key"])
                # Speed in metres per second, in the track point extension GPX 1.1 allows.
                speeds = [float(e.text) for e in ET.parse(gpx).getroot().iter(TPX + "speed")]
                self.assertEqual(len(speeds), len(filed))
                for fix, speed in zip(filed, speeds):
                    self.assertAlmostEqual(speed, fix["speed"] * KNOT, places=9)
                for point in ET.parse(gpx).getroot().iter(GPX + "trkpt"):
                    self.assertEqual([c.tag for c in point], [GPX + "time", GPX + "extensions"])

    def test_kml_export_reads_back_as_the_same_points_and_line(self):
        mp4 = self.front(self.recordings[0])
        kml = pathlib.Path(self.tmp) / "first.kml"
        kml.write_text(telemetry("--format", "kml", str(mp4)), encoding="utf-8")
        filed = self.exported_track(mp4)
        expected = [signed(f) for f in filed]
        for tracks in (False, True):
            points = gpsbabel_points("kml", kml, tracks=tracks)
            self.assertEqual(len(points), len(expected), "tracks" if tracks else "points")
            for (lat, lon, _), (want_lat, want_lon) in zip(points, expected):
                self.assertAlmostEqual(lat, want_lat, delta=1e-9)
                self.assertAlmostEqual(lon, want_lon, delta=1e-9)

    def test_geojson_export_has_the_same_points_longitude_first_and_a_line(self):
        mp4 = self.front(self.recordings[0])
        filed = self.exported_track(mp4)
        collection = json.loads(telemetry("--format", "geojson", str(mp4)))
        self.assertEqual(collection["type"], "FeatureCollection")
        line, *points = collection["features"]
        self.assertEqual(line["geometry"]["type"], "LineString")
        self.assertEqual(len(line["geometry"]["coordinates"]), len(filed))
        self.assertEqual(len(points), len(filed))
        for fix, point in zip(filed, points):
            lat, lon = signed(fix)
            self.assertEqual(point["geometry"]["type"], "Point")
            self.assertAlmostEqual(point["geometry"]["coordinates"][0], lon, delta=1e-9)
            self.assertAlmostEqual(point["geometry"]["coordinates"][1], lat, delta=1e-9)
            self.assertEqual(point["properties"]["time"], fix["key"])
            self.assertAlmostEqual(point["properties"]["speed"], fix["speed"] * KNOT, places=9)

    def test_srt_export_gives_each_fix_a_second_from_the_recordings_start(self):
        recording = self.recordings[0]
        mp4 = self.front(recording)
        filed = self.exported_track(mp4)
        blocks = telemetry("--format", "srt", str(mp4)).strip().split("\n\n")
        self.assertEqual(len(blocks), len(filed))
        start = time.mktime((*recording.start, 0, 0, -1))
        for number, (block, fix) in enumerate(zip(blocks, filed), 1):
            index, span, caption = block.split("\n")
            self.assertEqual(int(index), number)
            fix_time = calendar.timegm(time.strptime(fix["key"], "%Y-%m-%dT%H:%M:%SZ"))
            offset = int(fix_time - start)
            self.assertEqual(span, "00:00:%02d,000 --> 00:00:%02d,000" % (offset, offset + 1))
            kmh = fix["speed"] * KNOT * 3.6
            self.assertEqual(caption, time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(fix_time))
                             + "  %d km/h  %d mph" % (int(kmh + 0.5), int(kmh / 1.609344 + 0.5)))
        # The camera has no fix for its first seconds: the first subtitle starts with the first fix.
        self.assertTrue(blocks[0].split("\n")[1].startswith("00:00:0%d" % self.tool.INVALID_FIX_SECONDS))

    def test_reference_time_moves_fixes_by_quarter_hours(self):
        synthetic = pathlib.Path(self.tmp) / "synthetic.mp4"
        synthetic.write_bytes(recording_with(SYNTHETIC[:1]))
        keys = lambda *args: [f["key"] for f in json.loads(telemetry(*args, str(synthetic)))["gps"]]
        self.assertEqual(keys(), ["2018-03-01T12:00:00Z"])
        self.assertEqual(keys("--reference-time", "2018-03-01T21:07:00Z"), ["2018-03-01T21:00:00Z"])
        self.assertEqual(keys("--reference-time", "2018-03-01T12:07:30+01:00"), ["2018-03-01T11:00:00Z"])

    def test_multi_system_fixes_and_records_without_a_sentence_read_like_gps_fixes(self):
        # The same fixes as a GPS+GLONASS receiver names them, with an empty record, a zero-filled
        # slot and a fix quality sentence between them, print exactly what the GPS ones do.
        gnss = []
        for sentence in SYNTHETIC:
            body = sentence[1:sentence.index(b"*")].decode("ascii")
            gnss += [nmea("GN" + body[2:]), b"", bytes(96), nmea("GNGGA,120000.00,,,,,0,00,99.99,,,,,,")]
        paths = []
        for folder, sentences in (("gps", SYNTHETIC), ("gnss", gnss)):
            (pathlib.Path(self.tmp) / folder).mkdir()
            path = pathlib.Path(self.tmp) / folder / "2018-03-01-12h-00m-00s_F_normal.mp4"
            path.write_bytes(recording_with(sentences))
            paths.append(str(path))
        for fmt in ("json", "csv", "gpx", "kml"):
            with self.subTest(fmt):
                gps = telemetry("--format", fmt, paths[0])
                self.assertIn("2018-03-01T12:00:07Z", gps)
                self.assertEqual(telemetry("--format", fmt, paths[1]), gps)

    def test_csv_has_the_gps_rows_then_the_gsensor_rows(self):
        mp4 = self.front(self.recordings[0])
        out = json.loads(telemetry(str(mp4)))
        gps_part, gsensor_part = telemetry("--format", "csv", str(mp4)).split("\n\n")
        gps_lines = gps_part.splitlines()
        gsensor_lines = gsensor_part.splitlines()
        self.assertEqual(gps_lines[0], "valid,latitude,latDir,longitude,lonDir,speed,course,key")
        self.assertEqual(gsensor_lines[0], "x,y,z")
        self.assertEqual(len(gps_lines) - 1, len(out["gps"]))
        self.assertEqual(len(gsensor_lines) - 1, len(out["gsensor"]))
        for line, fix in zip(gps_lines[1:], out["gps"]):
            fields = line.split(",")
            self.assertEqual(fields[0], fix["valid"])
            self.assertEqual(float(fields[1]), fix["latitude"])
            self.assertEqual(float(fields[3]), fix["longitude"])
            self.assertEqual(fields[7], fix["key"] or "")
        for line, sample in zip(gsensor_lines[1:], out["gsensor"]):
            self.assertEqual([float(v) for v in line.split(",")], [sample["x"], sample["y"], sample["z"]])

    def test_a_recording_without_telemetry_is_not_an_error(self):
        for recording in self.avi:
            avi = self.front(recording)
            self.assertEqual(json.loads(telemetry(str(avi))), {"gsensor": [], "gps": []})
            self.assertEqual(telemetry("--format", "csv", str(avi)),
                             "valid,latitude,latDir,longitude,lonDir,speed,course,key\n\nx,y,z\n")
            for fmt in ("gpx", "kml"):
                export = pathlib.Path(self.tmp) / f"empty.{fmt}"
                export.write_text(telemetry("--format", fmt, str(avi)), encoding="utf-8")
                self.assertEqual(gpsbabel_points(fmt, export), [])

    def test_errors(self):
        cases = [
            (["/nonexistent/recording.mp4"], 1),
            ([str(self.record)], 1),
            (["--format", "txt", str(self.front(self.recordings[0]))], 2),
            (["--reference-time", "yesterday", str(self.front(self.recordings[0]))], 2),
            ([], 2),
        ]
        for args, status in cases:
            with self.subTest(args):
                result = run_cli(*args)
                self.assertEqual(result.returncode, status)
                self.assertEqual(result.stdout, "")
                self.assertEqual(len(result.stderr.strip().splitlines()), 1)


if __name__ == "__main__":
    unittest.main()
