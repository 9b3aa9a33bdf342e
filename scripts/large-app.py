#!/usr/bin/env python3
"""Builds a large app for benchmarks: the settings app with its largest DEX
file repeated as classes.dex, classes2.dex, ... until the DEX files hold the
size asked for (325 MB by default), beside the app's manifest and resources.
Every copy after the first defines the same classes again, so Android (and
we) take the first copy's; the work of reading and writing every copy stands.

Usage: scripts/large-app.py OUT.apk [MEGABYTES]
The result is large and made in a minute: it is never committed.
"""
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "..", "tests", "fixtures", "real", "settings.apk")


def dex_name(k):
    return "classes.dex" if k == 0 else f"classes{k + 1}.dex"


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = sys.argv[1]
    wanted = int(float(sys.argv[2]) * 1000 * 1000) if len(sys.argv) == 3 else 325 * 1000 * 1000
    with zipfile.ZipFile(SOURCE) as source:
        largest = source.read("classes.dex")
        others = [i for i in source.infolist() if not (i.filename.startswith("classes") and i.filename.endswith(".dex"))]
        copies = max(1, -(-wanted // len(largest)))
        # Stored, as many apps store their DEX files: the benchmark measures us, not inflating.
        with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as app:
            for k in range(copies):
                app.writestr(dex_name(k), largest)
            for info in others:
                app.writestr(info, source.read(info.filename))
    print(f"{out}: {copies} DEX files, {copies * len(largest) / 1e6:.0f} MB of DEX")


if __name__ == "__main__":
    main()
