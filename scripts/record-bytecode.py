#!/usr/bin/env python3
"""Records what dexdump -d writes for methods, for tst_bytecode to compare with.

For every real fixture (tests/fixtures/real/*.dex and each classes*.dex of the
APKs there) it writes to tests/fixtures/bytecode/real.dexdump the counts of
method headings and lines, a SHA-256 over them all, the lines Corvane writes
otherwise (where dexdump's text is wrong), and the first line of every
mnemonic as a readable sample. For the small assembled fixtures in
tests/fixtures/bytecode (*.dex) it keeps dexdump's method lines whole, in
NAME.dexdump beside each.

Usage: scripts/record-bytecode.py   (needs dexdump, Debian package dexdump)
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REAL = os.path.join(ROOT, "tests", "fixtures", "real")
OUT = os.path.join(ROOT, "tests", "fixtures", "bytecode")

HEADING = re.compile(rb"^[0-9a-f]{6,}: {40}\|\[[0-9a-f]{6,}\] ")
INSTRUCTION = re.compile(rb"^[0-9a-f]{6,}:.{40}\|[0-9a-f]{4,}: ")
# Where a method's lines end: the catches dexdump writes after them.
CATCHES = b"      catches       :"

# Lines whose text Corvane writes otherwise: goto/32 with its target,
# const-wide/32 as an int, a payload before its switch with a minus sign, and
# the opcodes no DEX file may use that dexdump names after the runtime's
# optimised instructions, which Corvane calls "unused-XX".
KNOWN_MNEMONICS = {b"goto/32", b"const-wide/32", b"return-void-no-barrier"}
PAYLOAD_USERS = {b"packed-switch", b"sparse-switch", b"fill-array-data"}


def mnemonic(line):
    text = line.split(b": ", 2)[2] if HEADING.match(line) is None else b""
    return text.split(b" ", 1)[0]


def known_difference(line):
    m = mnemonic(line)
    if m in KNOWN_MNEMONICS or m.endswith(b"-quick"):
        return True
    return m in PAYLOAD_USERS and re.search(rb"// \+[89a-f][0-9a-f]{7}$", line) is not None


def method_lines(dexdump_output):
    """Every heading and instruction line, a string's line breaks kept inside its line."""
    lines, inside = [], False
    for raw in dexdump_output.split(b"\n"):
        if HEADING.match(raw):
            inside = True
            lines.append(raw)
        elif inside and raw.startswith(CATCHES):
            inside = False
        elif inside and INSTRUCTION.match(raw):
            lines.append(raw)
        elif inside and lines:
            lines[-1] += b"\n" + raw
    return lines


def dexdump(path):
    run = subprocess.run(["dexdump", "-d", path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    return method_lines(run.stdout)


def record_real(out, name, path, sampled):
    lines = dexdump(path)
    digest = hashlib.sha256()
    known, samples = [], []
    for line in lines:
        if known_difference(line):
            known.append(line)
            continue
        digest.update(line + b"\n")
        m = b"(heading)" if HEADING.match(line) else mnemonic(line)
        if m not in sampled and b"\n" not in line:
            sampled.add(m)
            samples.append(line)
    methods = sum(1 for line in lines if HEADING.match(line))
    out.write(b"dex %s\nmethods %d\nlines %d\nsha256 %s\n" % (name.encode(), methods, len(lines),
                                                          digest.hexdigest().encode()))
    out.writelines(b"known " + line + b"\n" for line in known)
    out.writelines(b"sample " + line + b"\n" for line in samples)


def dex_entries(apk):
    with zipfile.ZipFile(apk) as archive:
        names = set(archive.namelist())
        k = 1
        while (entry := "classes.dex" if k == 1 else "classes%d.dex" % k) in names:
            yield entry, archive.read(entry)
            k += 1


def main():
    sampled = set()
    with open(os.path.join(OUT, "real.dexdump"), "wb") as out:
        out.write(b"# dexdump -d of the real fixtures; made by scripts/record-bytecode.py\n")
        for name in sorted(os.listdir(REAL)):
            path = os.path.join(REAL, name)
            if name.endswith(".dex"):
                record_real(out, name, path, sampled)
            elif name.endswith(".apk"):
                with tempfile.TemporaryDirectory() as work:
                    for entry, data in dex_entries(path):
                        extracted = os.path.join(work, entry)
                        with open(extracted, "wb") as f:
                            f.write(data)
                        record_real(out, name + "!/" + entry, extracted, sampled)
    for name in sorted(os.listdir(OUT)):
        if name.endswith(".dex"):
            lines = dexdump(os.path.join(OUT, name))
            with open(os.path.join(OUT, name[:-4] + ".dexdump"), "wb") as out:
                out.writelines(line + b"\n" for line in lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
