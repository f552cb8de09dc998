"""tandem on the sample card, on a virtual X display, plays the first recording and opens the map
window, and prints nothing on standard output or standard error, with a sound device or without
one; with QT_LOGGING_RULES turning its categories on, the same start logs what it does, the
libraries' own messages among it."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

# OpenAL's null device stands for a sound device; ALSA alone, told to use a card that does not
# exist, for a machine without one, which is what makes ALSA speak.
WITH_SOUND = {"ALSOFT_DRIVERS": "null"}
WITHOUT_SOUND = {"ALSOFT_DRIVERS": "alsa", "ALSA_CARD": "NoSuchCard"}

CASES = [
    # (name, QT_LOGGING_RULES or None, environment, texts the log must hold: none for an empty log)
    ("default", None, WITH_SOUND, []),
    ("no sound device", None, WITHOUT_SOUND, []),
    ("categories on", "tandem.*=true", WITHOUT_SOUND,
     ["tandem.catalogue: ", "tandem.videoview: Renderer : ", "tandem.mp4: udat: ", "tandem.sound: ALSA "]),
]


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(0)


def start_and_play(app, card, rules, sound):
    """Standard output and standard error of a start that plays the first recording for a few
    seconds."""
    home = tempfile.mkdtemp()
    # A desktop session has its own runtime folder; without one Qt says so on standard error.
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=runtime,
               QT_QPA_PLATFORM="xcb", ASAN_OPTIONS="detect_leaks=0",
               # Shows the log's categories, so a failure says where a line came from.
               QT_MESSAGE_PATTERN="%{category}: %{message}")
    for name in ("QT_LOGGING_RULES", "ALSOFT_DRIVERS", "ALSA_CARD", "ALSOFT_LOGLEVEL", "ALSOFT_CONF"):
        env.pop(name, None)
    env.update(sound)
    if rules:
        env["QT_LOGGING_RULES"] = rules
    out_path = os.path.join(home, "stdout")
    err_path = os.path.join(home, "stderr")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        proc = subprocess.Popen([app, card], env=env, stdout=out, stderr=err)
        try:
            found = subprocess.run(["timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                    "^Tandem$"], check=True, capture_output=True).stdout.split()
            window = found[0]
            subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
            subprocess.run(["xdotool", "key", "Down"], check=True)
            time.sleep(3)
            # M opens the map, whose QML is where Qt's own modules have warnings to give.
            subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
            subprocess.run(["xdotool", "key", "m"], check=True)
            subprocess.run(["timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Map$"],
                           check=True, capture_output=True)
            time.sleep(2)
            assert proc.poll() is None, "tandem quit"
        finally:
            proc.terminate()
            proc.wait(timeout=20)
    with open(out_path, encoding="utf-8", errors="replace") as f:
        output = f.read()
    with open(err_path, encoding="utf-8", errors="replace") as f:
        log = f.read()
    shutil.rmtree(home, ignore_errors=True)
    return output, log


def inner(app, card):
    for name, rules, sound, expected in CASES:
        output, log = start_and_play(app, card, rules, sound)
        assert output == "", f"{name}: tandem wrote on standard output:\n{output}"
        if not expected:
            assert log == "", f"{name}: tandem wrote on standard error:\n{log}"
        for text in expected:
            assert text in log, f"{name}: no {text!r} line in:\n{log}"
        print(f"{name}: {len(log.splitlines())} lines on standard error")


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--inner":
        inner(*sys.argv[2:])
        return
    build = os.environ.get("TANDEM_BUILD_DIR", "")
    app = os.environ.get("TANDEM_APP") or os.path.join(build, "tandem")
    card = os.environ.get("TANDEM_SAMPLE_CARD", "")
    if not os.access(app, os.X_OK):
        skip("no tandem program")
    if not os.path.isdir(os.path.join(card, "Record")):
        skip("no sample card")
    for tool in ("xvfb-run", "xdotool"):
        if not shutil.which(tool):
            skip(f"{tool} is missing")
    subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x900x24", sys.executable, __file__, "--inner", app, card],
                   check=True, timeout=300)


if __name__ == "__main__":
    main()
