#!/usr/bin/env python3
"""The examination of the generated 50 MB bench log by the Linux build and by
the Windows build under wine, side by side in one run (bench_log_teile of
each). Prints figures and the ratio (target: Windows within 1.5x); never fails
a test run.

    python3 bench/windows_untersuchung.py [build] [build-windows] [megabytes]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HIER = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HIER)
from ansehen_datei import erzeuge  # noqa: E402  (the same generated log)

linux = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HIER, "..", "build")
windows = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HIER, "..", "build-windows")
mb = int(sys.argv[3]) if len(sys.argv) > 3 else 50
WINE = next((w for w in ("/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or "") if w
             and os.path.exists(w)), None)


def zeiten(ausgabe):
    """{step: ms} from bench_log_teile's lines."""
    return {m.group(1).strip(): float(m.group(2)) for m in re.finditer(r"^(\S.*?)\s+([0-9.]+) ms$", ausgabe, re.M)}


def main():
    if not WINE:
        print("no wine here")
        return
    tmp = tempfile.mkdtemp(prefix="quorva-bench-")
    try:
        log = os.path.join(tmp, "gross.txt")
        erzeuge(log, mb * 1000 * 1000)
        unter_wine = [os.path.join(HIER, "..", "scripts", "unter-wine"), WINE, os.path.join(windows, "wine")]
        subprocess.run(unter_wine + ["--vorbereiten"], check=True, stdout=subprocess.DEVNULL)
        laeufe = {"Linux": [], "Windows (wine)": []}
        for _ in range(3):  # the best of three, each system in turn
            laeufe["Linux"].append(zeiten(subprocess.run(
                [os.path.join(linux, "bench_log_teile"), log], check=True, capture_output=True, text=True).stdout))
            laeufe["Windows (wine)"].append(zeiten(subprocess.run(
                unter_wine + [os.path.join(windows, "bench_log_teile.exe"), "Z:" + log.replace("/", "\\")],
                check=True, capture_output=True, text=True, env=dict(os.environ, WINEDEBUG="-all")).stdout))
        print("log: %.1f MB" % (os.path.getsize(log) / 1e6))
        beste = {}
        for schritt in ("leseLogWerte", "Untersuche (whole)"):
            for system, l in laeufe.items():
                beste[(system, schritt)] = min(z[schritt] for z in l)
                print("%-16s %-20s %8.1f ms" % (system, schritt, beste[(system, schritt)]))
        for schritt in ("leseLogWerte", "Untersuche (whole)"):
            print("ratio %-20s %.2fx (target <= 1.5x)" % (
                schritt, beste[("Windows (wine)", schritt)] / beste[("Linux", schritt)]))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
