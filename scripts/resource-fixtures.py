#!/usr/bin/env python3
"""Records what aapt says of the real fixture apps' resources, for
tests/tst_resources.cpp, which compares the resource reader with it without
needing aapt, and tests/tst_resourceuses.cpp, which counts the lines of XML
that name each resource in it. Run again after changing a fixture app (needs aapt: apt-get
install aapt).

  table:  S <id> <type>/<name>                       every resource aapt lists
          V <id>|<config>|<type>|<data>|<aapt's text>  a simple value
          B <id>|<config>|<parent>|<count>             a bag
          I <id>|<config>|<key>|<aapt's text>          an item of the bag before
  xml:    F <path>, then aapt's xmltree lines of that file
Both are gzipped."""
import gzip, re, subprocess, sys, os

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
real = os.path.join(root, 'tests', 'fixtures', 'real')
out = os.path.join(root, 'tests', 'fixtures', 'resources')


def aapt(*args):
    return subprocess.run(['aapt', *args], check=True, capture_output=True).stdout.decode('utf-8')


def table_lines(apk):
    lines, config, current, name = [], None, None, None
    for line in aapt('dump', '--values', 'resources', apk).splitlines():
        text = line.strip()
        m = re.search(r'resource (0x[0-9a-f]+) [^:]+:(\S+): flags', text)  # the type's flags line
        if m:
            lines.append('S %s %s' % m.groups())
            continue
        m = re.match(r'config (.*):$', text)
        if m:
            config = m.group(1)
            continue
        m = re.match(r'resource (0x[0-9a-f]+) [^:]+:(\S+): (.*)$', text)
        if m:
            current, rest = m.group(1), m.group(3)
            v = re.match(r't=(0x[0-9a-f]+) d=(0x[0-9a-f]+)', rest)
            name = (v.groups() if v else None)
            continue
        m = re.match(r'Parent=(0x[0-9a-f]+)\(Resolved=0x[0-9a-f]+\), Count=(\d+)', text)
        if m:
            lines.append('B %s|%s|%s|%s' % (current, config, m.group(1), m.group(2)))
            continue
        m = re.match(r'#\d+ \(Key=(0x[0-9a-f]+)\): (.*)$', text)
        if m:
            lines.append('I %s|%s|%s|%s' % (current, config, m.group(1), m.group(2)))
            continue
        if name and text.startswith('('):
            lines.append('V %s|%s|%s|%s|%s' % (current, config, name[0], name[1], text))
            name = None
    return lines


def xml_lines(apk):
    files = [f for f in aapt('list', apk).splitlines()
             if f == 'AndroidManifest.xml' or (f.startswith('res/') and f.endswith('.xml'))]
    lines = []
    for f in files:
        lines.append('F ' + f)
        lines.extend(l for l in aapt('dump', 'xmltree', apk, f).splitlines() if l.strip())
    return lines


def write(name, lines):
    with gzip.GzipFile(os.path.join(out, name), 'wb', mtime=0) as z:
        z.write(('\n'.join(lines) + '\n').encode('utf-8'))


for app in sys.argv[1:] or ['settings', 'uiatest']:
    apk = os.path.join(real, app + '.apk')
    write(app + '.table.gz', table_lines(apk))
    write(app + '.xml.gz', xml_lines(apk))
