#!/usr/bin/env bash
# Benchmark: corvane-dump against dexdump -d, side by side, on one DEX file
# and on the two real APKs; then the window's open and show times; then an
# app's summary against dexdump -f and two versions compared against one open;
# then --bytecode against dexdump -d on the DEX file; then --structured
# against the plain listings; then what the user's
# notes cost: a rename, and an open with a large project; then what an app's
# resources cost: its table read, and an open with them against without; last,
# a large app (325 MB of DEX, made by scripts/large-app.py) against dexdump -d,
# with the disk its listings take and the window's figures on it.
# Usage: bench/run.sh [FILE.dex] [RUNS]   (CORVANE_BENCH_LARGE=0 leaves the large app out)
# Prints the median wall time of each, their ratio, and the peak memory of
# both. Builds a Release build in build/ first. A benchmark, not a test.
set -euo pipefail
cd "$(dirname "$0")/.."
file=${1:-tests/fixtures/real/settings-classes.dex}
runs=${2:-15}
scripts/deps.sh test
command -v hyperfine >/dev/null || { sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo; $sudo apt-get install -y -qq hyperfine; }
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target corvane-dump corvane-gui-timing corvane-notes-timing corvane-resource-timing >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

peak() { /usr/bin/time -f "%M" "$@" 2>&1 >/dev/null | tail -1; }

# compare NAME INPUT: both tools on one input, and the window on it.
compare() {
  local name=$1 input=$2
  echo "== $name"
  # Each corvane run starts from an empty output folder, as a first open does.
  # The runs come in rounds that take turns between the tools and the window,
  # so that a machine that speeds up or slows down meanwhile weighs on all
  # alike. The window: the whole open workflow and its largest class listing,
  # offscreen, one program a round.
  local round
  : >"$work/gui.txt"
  for round in 1 2 3 4 5; do
    hyperfine --style basic --runs $(((runs + 4) / 5)) --warmup 1 \
      --prepare "rm -rf $work/out" \
      -n corvane-dump "build/corvane-dump $input $work/out" \
      -n "dexdump -d" "dexdump -d $input" \
      --export-json "$work/times.$round.json" --output=null >/dev/null
    rm -rf "$work/ulk"
    QT_QPA_PLATFORM=offscreen build/corvane-gui-timing "$input" 2>/dev/null >"$work/gui.$round.txt"
  done
  python3 - "$work" <<'PY'
import glob, json, re, statistics, sys
work = sys.argv[1]
times = {}
for name in sorted(glob.glob(work + "/times.?.json")):
    for r in json.load(open(name))["results"]:
        times.setdefault(r["command"], []).extend(r["times"])
c, d = statistics.median(times["corvane-dump"]), statistics.median(times["dexdump -d"])
print(f"median wall time: corvane-dump {c*1000:.1f} ms, dexdump -d {d*1000:.1f} ms, ratio {c/d:.2f}"
      f" ({len(times['corvane-dump'])} runs each, in turns)")
opens = []
for name in sorted(glob.glob(work + "/gui.?.txt")):
    opens += [float(m) for m in re.findall(r"^open ([0-9.]+) s", open(name).read(), re.M)]
window = statistics.median(opens)
print(f"window open to tree: {window*1000:.1f} ms (median of {len(opens)}, in the same turns), "
      f"{window/c:.2f} x corvane-dump")
PY
  rm -rf "$work/out"
  local c_kb d_kb
  c_kb=$(peak build/corvane-dump "$input" "$work/out")
  d_kb=$(peak dexdump -d "$input")
  python3 -c "print(f'peak memory: corvane-dump {$c_kb/1024:.1f} MiB, dexdump -d {$d_kb/1024:.1f} MiB, ratio {$c_kb/$d_kb:.2f}')"
  # What else the window does, from the first round's program.
  cat "$work/gui.1.txt"
}

cp "$file" "$work/input.dex"
compare "$(basename "$file")" "$work/input.dex"
for apk in settings.apk uiatest.apk; do
  cp "tests/fixtures/real/$apk" "$work/$apk"
  compare "$apk" "$work/$apk"
done

# The app's summary against dexdump -f, and two versions compared against
# opening one of them.
echo "== settings.apk: --summary and --compare"
hyperfine --style basic --runs "$runs" --warmup 2 --prepare "rm -rf $work/out" \
  -n summary "build/corvane-dump --summary $work/settings.apk" \
  -n "dexdump -f" "dexdump -f $work/settings.apk" \
  -n compare "build/corvane-dump --compare tests/fixtures/real/settings-8.0.0.apk $work/settings.apk" \
  -n open "build/corvane-dump $work/settings.apk $work/out" \
  --export-json "$work/more.json" --output=null >/dev/null
python3 - "$work/more.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"--summary {r['summary']*1000:.1f} ms, dexdump -f {r['dexdump -f']*1000:.1f} ms, ratio {r['summary']/r['dexdump -f']:.2f}")
print(f"--compare 8.0.0 8.0.10 {r['compare']*1000:.1f} ms, one open {r['open']*1000:.1f} ms, ratio {r['compare']/r['open']:.2f}")
PY
rm -rf "$work/out"
c_kb=$(peak build/corvane-dump --compare tests/fixtures/real/settings-8.0.0.apk "$work/settings.apk")
o_kb=$(peak build/corvane-dump "$work/settings.apk" "$work/out")
python3 -c "print(f'peak memory: --compare {$c_kb/1024:.1f} MiB, one open {$o_kb/1024:.1f} MiB, ratio {$c_kb/$o_kb:.2f}')"

# The instructions alone: --bytecode to standard output against dexdump -d,
# which writes the same lines among its others.
echo "== $(basename "$file"): --bytecode"
hyperfine --style basic --runs "$runs" --warmup 2 \
  -n bytecode "build/corvane-dump --bytecode $work/input.dex" \
  -n "dexdump -d" "dexdump -d $work/input.dex" \
  --export-json "$work/bytecode.json" --output=null >/dev/null
python3 - "$work/bytecode.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"--bytecode {r['bytecode']*1000:.1f} ms, dexdump -d {r['dexdump -d']*1000:.1f} ms, "
      f"ratio {r['bytecode']/r['dexdump -d']:.2f}")
PY

# Structured bodies: the listings written with --structured against the
# plain ones, on the DEX file and the two apps, each from an empty folder.
for input in "$work/input.dex" "$work/settings.apk" "$work/uiatest.apk"; do
  echo "== $(basename "$input"): --structured"
  hyperfine --style basic --runs "$runs" --warmup 2 --prepare "rm -rf $work/out" \
    -n plain "build/corvane-dump $input $work/out" \
    -n structured "build/corvane-dump --structured $input $work/out" \
    --export-json "$work/structured.json" --output=null >/dev/null
  python3 - "$work/structured.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"plain {r['plain']*1000:.1f} ms, --structured {r['structured']*1000:.1f} ms, "
      f"+{(r['structured']/r['plain']-1)*100:.0f} %")
PY
done
rm -rf "$work/out"

# A rename of a widely used class, and the window's open with a project of
# 10,000 names and 1,000 comments against without, in turns.
echo "== settings.apk: notes"
QT_QPA_PLATFORM=offscreen build/corvane-notes-timing "$work/settings.apk" 2>/dev/null

# The resource table read, and the window's open with the resource step
# against without it, in turns (its layout shown and a resource's usages are
# in the window's figures above).
echo "== settings.apk: resources"
build/corvane-resource-timing "$work/settings.apk"

# A large app: time and peak memory against dexdump -d, a few runs in turns;
# the listings' size on disk against the DEX bytes; the window on it.
[ "${CORVANE_BENCH_LARGE:-1}" = 0 ] && exit 0
echo "== a large app"
scripts/large-app.py "$work/large.apk"
hyperfine --style basic --runs 3 --prepare "rm -rf $work/out" \
  -n corvane-dump "build/corvane-dump $work/large.apk $work/out" \
  -n "dexdump -d" "dexdump -d $work/large.apk" \
  --export-json "$work/large.json" --output=null >/dev/null
rm -rf "$work/out"
c_kb=$(peak build/corvane-dump "$work/large.apk" "$work/out")
d_kb=$(peak dexdump -d "$work/large.apk")
listed=$(du -sb "$work/out" | cut -f1)
dex=$(unzip -l "$work/large.apk" 'classes*.dex' | tail -1 | awk '{print $1}')
rm -rf "$work/out"
python3 - "$work/large.json" "$c_kb" "$d_kb" "$listed" "$dex" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
c_kb, d_kb, listed, dex = (int(v) for v in sys.argv[2:6])
print(f"median wall time: corvane-dump {r['corvane-dump']:.2f} s, dexdump -d {r['dexdump -d']:.2f} s, "
      f"ratio {r['corvane-dump']/r['dexdump -d']:.2f} (3 runs each, in turns)")
print(f"peak memory: corvane-dump {c_kb/1024:.0f} MiB, dexdump -d {d_kb/1024:.0f} MiB, ratio {c_kb/d_kb:.2f}")
print(f"listings on disk: {listed/1e6:.0f} MB for {dex/1e6:.0f} MB of DEX, {listed/dex:.1f} x")
PY
QT_QPA_PLATFORM=offscreen /usr/bin/time -f "%M" -o "$work/gui.peak" build/corvane-gui-timing "$work/large.apk" 2>/dev/null
python3 -c "print(f'window peak memory: {int(open(\"$work/gui.peak\").read().split()[-1])/1024:.0f} MiB')"
