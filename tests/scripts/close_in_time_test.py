"""Closing the window ends the program in a bounded time even when work off the window's thread
never ends: a card holding a named pipe under a recording's name, whose open waits for a writer
that never comes, is played and the window closed (Alt+F4 through the window manager)."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

# The program's own grace after closing, and room for a busy machine.
CLOSE_LIMIT = 20


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(0)


def inner(app):
    home = tempfile.mkdtemp()
    record = os.path.join(home, "card", "Record")
    os.makedirs(record)
    os.mkfifo(os.path.join(record, "2018-03-01-09h-05m-30s_F_normal.mp4"))
    runtime = os.path.join(home, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
               ALSOFT_DRIVERS="null", ASAN_OPTIONS="detect_leaks=0")
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    proc = subprocess.Popen([app, os.path.join(home, "card")], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        found = subprocess.run(["timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                                "^Tandem$"], check=True, capture_output=True).stdout.split()
        window = found[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        # Down plays the pipe: its open waits for ever.
        subprocess.run(["xdotool", "key", "Down"], check=True)
        time.sleep(3)
        assert proc.poll() is None, "tandem quit before it was closed"
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
        closed = time.monotonic()
        subprocess.run(["xdotool", "key", "alt+F4"], check=True)
        try:
            proc.wait(timeout=CLOSE_LIMIT)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"tandem still runs {CLOSE_LIMIT} s after its window was closed")
        print(f"closed in {time.monotonic() - closed:.1f} s, exit status {proc.returncode}")
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        wm.terminate()
        wm.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--inner":
        inner(sys.argv[2])
        return
    build = os.environ.get("TANDEM_BUILD_DIR", "")
    app = os.environ.get("TANDEM_APP") or os.path.join(build, "tandem")
    if not os.access(app, os.X_OK):
        skip("no tandem program")
    for tool in ("xvfb-run", "xdotool", "openbox"):
        if not shutil.which(tool):
            skip(f"{tool} is missing")
    subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x720x24", sys.executable, __file__, "--inner", app],
                   check=True, timeout=300)


if __name__ == "__main__":
    main()
