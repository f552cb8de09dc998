"""End to end: tandem on the sample card, on a virtual X display. Down plays the first recording,
and screenshots of the two video areas, cropped with ImageMagick, show the same running time:
the marker that crosses every sample picture once a second is at the same place in both."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

CROSSING_TOLERANCE = 0.08


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(0)


def run(*cmd, **kw):
    return subprocess.run(cmd, check=True, capture_output=True, **kw).stdout


def pixels(path):
    width, height = map(int, run("identify", "-format", "%w %h", path).split())
    return width, height, run("convert", path, "-depth", "8", "rgb:-")


def area(width, height, data, is_colour):
    """Bounding box (x, y, w, h) of the large block of pixels of a colour: rows and columns with
    many of them, so that icons of a similar colour do not count."""
    rows, cols = [0] * height, [0] * width
    for y in range(height):
        base = y * width * 3
        for x in range(width):
            i = base + x * 3
            if is_colour(data[i], data[i + 1], data[i + 2]):
                rows[y] += 1
                cols[x] += 1
    ys = longest_run([y for y, n in enumerate(rows) if n >= 150])
    xs = longest_run([x for x, n in enumerate(cols) if n >= 60])
    if not ys or not xs:
        return None
    return xs[0], ys[0], xs[-1] - xs[0] + 1, ys[-1] - ys[0] + 1


def longest_run(indices):
    """The longest stretch of consecutive numbers in a sorted list."""
    best, current = [], []
    for i in indices:
        current = current + [i] if current and i == current[-1] + 1 else [i]
        if len(current) > len(best):
            best = current
    return best


# The sample pictures' backgrounds as they come out on screen: dark blue (61, 96, 155) behind the
# front camera, dark red (153, 60, 62) behind the rear one. The table's selection blue is lighter.
def front_colour(r, g, b):
    return b > r + 50 and b > g + 35 and g < 120


def rear_colour(r, g, b):
    return r > g + 50 and abs(g - b) < 20 and r < 200


def marker(path):
    """Where the white marker is across the picture, 0 to 1."""
    width, height, data = pixels(path)
    xs = []
    for y in range(int(height * 0.84), int(height * 0.99)):
        for x in range(width):
            i = (y * width + x) * 3
            if data[i] > 200 and data[i + 1] > 200 and data[i + 2] > 200:
                xs.append(x)
    assert len(xs) >= 4, f"no marker in {path}"
    return sum(xs) / len(xs) / width


def inner(app, card, out):
    settings = tempfile.mkdtemp()
    env = dict(os.environ, XDG_CONFIG_HOME=settings, ALSOFT_DRIVERS="null", QT_QPA_PLATFORM="xcb",
               ASAN_OPTIONS="detect_leaks=0")
    proc = subprocess.Popen([app, card], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = run("timeout", "60", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Tandem$")
        window = window.split()[0].decode()
        time.sleep(1)
        run("xdotool", "windowfocus", "--sync", window)
        run("xdotool", "key", "Down")
        # Past the start, where a slow (sanitizer) build may still be catching up.
        time.sleep(6)
        assert proc.poll() is None, "tandem quit"
        for shot in range(3):
            screen = os.path.join(out, f"window-{shot}.png")
            run("import", "-window", window, screen)
            width, height, data = pixels(screen)
            crops = {}
            for name, colour in (("front", front_colour), ("rear", rear_colour)):
                box = area(width, height, data, colour)
                assert box, f"no {name} picture on screen {screen}"
                x, y, w, h = box
                crops[name] = os.path.join(out, f"{name}-{shot}.png")
                run("convert", screen, "-crop", f"{w}x{h}+{x}+{y}", "+repage", crops[name])
            front, rear = marker(crops["front"]), marker(crops["rear"])
            apart = abs(front - rear)
            apart = min(apart, 1 - apart)
            print(f"shot {shot}: front marker at {front:.3f}, rear at {rear:.3f}")
            assert apart < CROSSING_TOLERANCE, f"front and rear apart by {apart:.3f} of a second's crossing"
            time.sleep(0.4)
    finally:
        proc.terminate()
        proc.wait(timeout=20)
        shutil.rmtree(settings, ignore_errors=True)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--inner":
        inner(*sys.argv[2:])
        return
    build = os.environ.get("TANDEM_BUILD_DIR", "")
    app = os.environ.get("TANDEM_APP") or os.path.join(build, "tandem")
    card = os.environ.get("TANDEM_SAMPLE_CARD", "")
    if not os.access(app, os.X_OK):
        skip("no tandem program")
    if not os.path.isdir(os.path.join(card, "Record")):
        skip("no sample card")
    for tool in ("xvfb-run", "xdotool", "import", "convert", "identify"):
        if not shutil.which(tool):
            skip(f"{tool} is missing")
    # The crops stay in the build tree for a look after a failure.
    out = os.path.join(build or tempfile.gettempdir(), "tandem_app_test")
    os.makedirs(out, exist_ok=True)
    subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1280x900x24", sys.executable, __file__, "--inner",
                    app, card, out], check=True, timeout=300)
    print("tandem plays front and rear in step")


if __name__ == "__main__":
    main()
