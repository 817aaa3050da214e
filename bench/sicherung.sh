#!/usr/bin/env bash
# Backup of a generated 200 MB OBS configuration folder (5,000 files, mixed
# sizes and kinds) against `zip -r -6` of the same tree, and the backup's peak
# memory. Prints figures; never fails a test run.
#   bench/sicherung.sh [build folder]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
TESTS="$BUILD/tests/quorva_tests"
[ -x "$TESTS" ] || { echo "build first: cmake --build $BUILD"; exit 1; }
ARBEIT=$(mktemp -d)
trap 'rm -rf "$ARBEIT"' EXIT
ORDNER="$ARBEIT/obs-studio"

python3 - "$ORDNER" <<'PY'
import os, random, sys
wurzel = sys.argv[1]
r = random.Random(42)
woerter = [b'"name"', b'"settings"', b'"volume": 1.0', b'"items"', b'"source_uuid"', b'true', b'false', b'null',
           b'"Szene"', b'12345', b'0.10000000000000001', b'{', b'}', b'[', b']', b',', b'\n    ']
def text(n):
    teile = []
    laenge = 0
    while laenge < n:
        w = r.choice(woerter)
        teile.append(w)
        laenge += len(w)
    return b''.join(teile)[:n]
# 4,900 small files (1-40 KB) and 100 large ones, about half compressible text
# (collections, logs, INI) and half incompressible (images, plugin binaries).
groessen = [r.randint(1024, 40 * 1024) for _ in range(4900)]
rest = 200 * 1024 * 1024 - sum(groessen)
gross = [rest // 100] * 100
for i, n in enumerate(groessen + gross):
    ordner = os.path.join(wurzel, ['basic/scenes', 'logs', 'plugin_config/p%d' % (i % 40), 'profiles/%d' % (i % 25)][i % 4])
    os.makedirs(ordner, exist_ok=True)
    daten = text(n) if i % 2 == 0 else os.urandom(n)
    with open(os.path.join(ordner, 'f%05d.%s' % (i, 'json' if i % 2 == 0 else 'bin')), 'wb') as f:
        f.write(daten)
PY
echo "folder: $(du -sm "$ORDNER" | cut -f1) MB, $(find "$ORDNER" -type f | wc -l) files"
sync

export RIREVEDUD_SICHERUNGEN="$ARBEIT/Sicherungen"
MESSUNG=$( { /usr/bin/time -f "PEAK_KB %M" env QUORVA_MESS_ORDNER="$ORDNER" "$TESTS" \
  --gtest_also_run_disabled_tests --gtest_filter='SicherungMessung.*' ; } 2>&1 )
UNSER=$(echo "$MESSUNG" | awk '/^SICHERUNG_SEKUNDEN/ {print $2}')
SPITZE=$(echo "$MESSUNG" | awk '/^PEAK_KB/ {print $2}')
DATEI=$(echo "$MESSUNG" | sed -n 's/^SICHERUNG_DATEI //p')
[ -n "$UNSER" ] || { echo "$MESSUNG"; exit 1; }

# Baseline: the test program alone (no backup) for its own memory.
LEER=$( { /usr/bin/time -f "PEAK_KB %M" "$TESTS" --gtest_filter='KeinTest.*' ; } 2>&1 | awk '/^PEAK_KB/ {print $2}')

START=$(date +%s.%N)
(cd "$ORDNER" && zip -q -r -6 "$ARBEIT/zip.zip" .)
ENDE=$(date +%s.%N)
ZIP=$(echo "$ENDE - $START" | bc -l)

printf 'backup:   %.2f s, %s MB, peak memory %d MB (test program alone: %d MB)\n' "$UNSER" \
  "$(du -m "$DATEI" | cut -f1)" $((SPITZE / 1024)) $((LEER / 1024))
printf 'zip -r -6: %.2f s, %s MB\n' "$ZIP" "$(du -m "$ARBEIT/zip.zip" | cut -f1)"
printf 'ratio backup / zip: %.2f (target <= 1.2)\n' "$(echo "$UNSER / $ZIP" | bc -l)"
