"""Every text the window can show has a finished French and Korean translation.

lupdate reads the sources (C++ tr() texts, the .ui files, the QML) into copies of fr.ts and ko.ts;
a text that is new or changed since the files were last brought up to date comes out marked
unfinished. Any unfinished or empty translation fails, with the context and the text named."""

import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

LANGUAGES = ("fr", "ko")


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def unfinished(ts_path):
    """(context, source) of every message whose translation is unfinished or empty."""
    missing = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name", "")
        for message in context.iter("message"):
            translation = message.find("translation")
            kind = translation.get("type", "") if translation is not None else "unfinished"
            # Texts the sources no longer hold (and keys looked up by value, which lupdate cannot
            # see) are kept as they are; only what the window can show now must be finished.
            if kind in ("vanished", "obsolete"):
                continue
            forms = [form.text or "" for form in translation.iter("numerusform")] if translation is not None else []
            text = (translation.text or "") if translation is not None else ""
            empty = not any(f.strip() for f in forms) if forms else not text.strip()
            if kind == "unfinished" or empty:
                missing.append((name, message.findtext("source", "")))
    return missing


def main():
    root = os.environ.get("TANDEM_SOURCE_DIR") or os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    lupdate = shutil.which("lupdate") or "/usr/lib/qt5/bin/lupdate"
    if not os.access(lupdate, os.X_OK):
        fail("lupdate is missing (apt-get install qttools5-dev-tools)")
    translations = os.path.join(root, "Resources", "translations")
    with tempfile.TemporaryDirectory() as work:
        copies = []
        for language in LANGUAGES:
            copy = os.path.join(work, f"{language}.ts")
            shutil.copyfile(os.path.join(translations, f"{language}.ts"), copy)
            copies.append(copy)
        result = subprocess.run([lupdate, "-silent", os.path.join(root, "Sources"), os.path.join(root, "Resources", "qml"),
                                 "-ts", *copies], capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"lupdate failed: {result.stderr}")
        faults = []
        for language, copy in zip(LANGUAGES, copies):
            for context, source in unfinished(copy):
                faults.append(f"{language}: {context}: {source!r}")
        if faults:
            fail(f"{len(faults)} texts without a finished translation "
                 "(lupdate Sources Resources/qml -ts Resources/translations/fr.ts Resources/translations/ko.ts, "
                 "then translate):\n" + "\n".join(faults))
    print("every text has its French and Korean translation")


if __name__ == "__main__":
    main()
