#!/usr/bin/env python3
"""The examination of a 50 MB handed-in log, side by side with one `grep -c`
pass over the same file, for logs of several shapes: the body of a real
Windows OBS log repeated (CR LF as OBS writes it, and LF), a log heavy with
lost-frame lines, one made of settings blocks, and the generated bench log.
Per shape it prints, each as a ratio:

  core    the examination itself (one pass over the log and the checks, as
          bench_log_teile --kern runs it) / grep -c          target <= 3x
  route   POST /api/ansehen-datei over HTTP, answer read / grep -c   <= 10x
  memory  peak memory of the program (VmHWM) / the log's size       <= 2x
  idle    memory of the started program before any request        <= 20 MB

Prints figures; never fails a test run.

    python3 bench/ansehen_datei.py [build/obs-quorva] [megabytes]

bench_log_teile is taken from the program's folder.
"""
import os
import random
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HIER = os.path.dirname(os.path.abspath(__file__))
ECHT = os.path.join(HIER, "..", "tests", "fixtures", "analyse", "schlechter_tag.txt")


def erzeuge(pfad, groesse):
    """A real-looking session: start-up, settings blocks, then hours of
    buffering, encoder, source and output lines."""
    rnd = random.Random(1)
    t = [20 * 3600 * 1000 + 15 * 60 * 1000]

    def z(text):
        t[0] += rnd.randint(1, 900)
        ms = t[0] % 86400000
        return "%02d:%02d:%02d.%03d: %s\r\n" % (ms // 3600000, ms // 60000 % 60, ms // 1000 % 60, ms % 1000, text)

    kopf = [z("CPU Name: AMD Ryzen 7 5800X 8-Core Processor"), z("Physical Cores: 8, Logical Cores: 16"),
            z("Physical Memory: 32700MB Total, 21034MB Free"),
            z("Windows Version: 10.0 Build 22631 (release: 23H2; revision: 4317; 64-bit)"),
            z("Running as administrator: false"), z("Windows 10 Gaming Features:"), z("\tGame Mode: On"),
            z("\tGame DVR: Off"), z("OBS 30.2.3 (64-bit, windows)"), z("Available Video Adapters: "),
            z("\tAdapter 0: NVIDIA GeForce RTX 3070"), z("\t  Dedicated VRAM: 8420065280"),
            z("\t  Driver Version: 32.0.15.6094"), z("\t  HAGS Status: Enabled (Default: No, Driver status: Supported)"),
            z("audio settings reset:"), z("\tsamples per sec: 48000"), z("\tspeakers:        2"),
            z("video settings reset:"), z("\tbase resolution:   1920x1080"), z("\tfps:               60/1")]
    zeilen = [
        lambda: z("adding %d milliseconds of audio buffering, total audio buffering is now %d milliseconds (source: Kamera %d)"
                  % (rnd.randint(10, 90), rnd.randint(20, 900), rnd.randint(1, 4))),
        lambda: z("[DShow Device: 'Kamera %d'] settings updated: " % rnd.randint(1, 4)) + z("\tvideo device: Cam Link 4K")
        + z("\tresolution: 3840x2160") + z("\tfps: 25.00 (interval: 400000)") + z("\tsample rate: 48000"),
        lambda: z("[obs-nvenc: 'advanced_video_stream'] settings:") + z("\tcodec:        H.264")
        + z("\trate_control: CBR") + z("\tbitrate:      6000") + z("\tpreset:       p7") + z("\tmultipass:    fullres")
        + z("\twidth:        1920") + z("\theight:       1080") + z(""),
        lambda: z("[browser_source: 'Chat'] [obs-browser: 'Chat'] Uncaught TypeError: Cannot read properties of undefined"),
        lambda: z("[game_capture: 'Spiel'] attempting to hook process: game.exe"),
        lambda: z("Output 'adv_stream': Number of lagged frames due to rendering lag/stalls: %d (%.1f%%)"
                  % (rnd.randint(0, 5000), rnd.random() * 3)),
        lambda: z("Video stopped, number of skipped frames due to encoding lag: %d/216000 (%.1f%%)"
                  % (rnd.randint(0, 900), rnd.random())),
        lambda: z("[rtmp stream: 'adv_stream'] Interface: Realtek PCIe 2.5GbE Family Controller (ethernet, 2500 mbps)"),
    ]
    with open(pfad, "w", encoding="utf-8", newline="") as f:
        f.write("".join(kopf))
        n = 0
        while n < groesse:
            teil = "".join(zeilen[rnd.randrange(len(zeilen))]() for _ in range(2000))
            f.write(teil)
            n += len(teil)


def echte_teile():
    """The real Windows log's lines (with their CR LF), cut into its start-up
    block (up to "Startup complete") and the body after it."""
    with open(ECHT, "rb") as f:
        zeilen = f.read().splitlines(keepends=True)
    ende = next(i for i, z in enumerate(zeilen) if b"Startup complete" in z) + 1
    return zeilen[:ende], zeilen[ende:]


def wiederhole(pfad, kopf, teil, groesse, lf=False):
    """The head once, then teil over and over until the file has groesse bytes."""
    kopf, teil = b"".join(kopf), b"".join(teil)
    if lf:
        kopf, teil = kopf.replace(b"\r\n", b"\n"), teil.replace(b"\r\n", b"\n")
    mal = max(1, (groesse - len(kopf)) // len(teil))
    with open(pfad, "wb") as f:
        f.write(kopf)
        f.write(teil * mal)


def formen(ordner, groesse):
    """(name, path) of every log shape, each about groesse bytes."""
    kopf, rumpf = echte_teile()
    verluste = [z for z in rumpf if b"frames due to" in z or b"Total frames output" in z]
    # The settings blocks of the start-up (cameras) and of the body (encoders).
    bloecke, drin = [], False
    for z in kopf + rumpf:
        text = z.decode("utf-8", "replace")
        if re.search(r"\] (settings updated|update settings|settings):?\s*$", text):
            drin = True
        elif not re.match(r"\d\d:\d\d:\d\d\.\d{3}: (\t|\s*$)", text):
            drin = False
        if drin:
            bloecke.append(z)
    aus = []
    for name, teil, lf in (("real CR LF", rumpf, False), ("real LF", rumpf, True), ("lost frames", verluste, False),
                           ("settings blocks", bloecke, False)):
        pfad = os.path.join(ordner, name.replace(" ", "_") + ".txt")
        wiederhole(pfad, kopf, teil, groesse, lf)
        aus.append((name, pfad))
    pfad = os.path.join(ordner, "generated.txt")
    erzeuge(pfad, groesse)
    aus.append(("generated", pfad))
    return aus


def beste(f, mal=3):
    """The shortest of mal runs of f, in seconds."""
    zeiten = []
    for _ in range(mal):
        start = time.perf_counter()
        f()
        zeiten.append(time.perf_counter() - start)
    return min(zeiten)


def grep(log):
    """(wall, processor) seconds of the best of five grep -c runs."""
    wand, cpu = [], []
    for _ in range(5):
        vorher = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        subprocess.run(["grep", "-c", "frames due to", log], stdout=subprocess.DEVNULL)
        wand.append(time.perf_counter() - start)
        nachher = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu.append(nachher.ru_utime - vorher.ru_utime + nachher.ru_stime - vorher.ru_stime)
    return min(wand), min(cpu)


def kern(bench, log):
    """(wall, processor) seconds of the examination core, as bench_log_teile --kern prints them."""
    aus = subprocess.run([bench, "--kern", log], check=True, capture_output=True, text=True).stdout
    wert = lambda n: float(re.search(r"^%s\s+([0-9.]+) ms$" % n, aus, re.M).group(1)) / 1000
    return wert("kern"), wert("kern-cpu")


def speicher(pid, feld):
    with open("/proc/%d/status" % pid) as f:
        for zeile in f:
            if zeile.startswith(feld + ":"):
                return int(zeile.split()[1]) * 1024
    return 0


def route(programm, tmp, log):
    """Starts the program afresh, hands the log in over HTTP five times (as
    grep runs five times; the best time counts) and returns (seconds, peak
    bytes, idle bytes)."""
    bin_ = os.path.join(tmp, "bin")
    os.makedirs(bin_, exist_ok=True)
    adresse = os.path.join(tmp, "adresse")
    if os.path.exists(adresse):
        os.remove(adresse)
    with open(os.path.join(bin_, "xdg-open"), "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$1" > "%s"\n' % adresse)
    os.chmod(os.path.join(bin_, "xdg-open"), 0o755)
    env = dict(os.environ, PATH=bin_ + ":/usr/bin:/bin", HOME=tmp, RIREVEDUD_ORDNER=os.path.join(tmp, "keins"),
               RIREVEDUD_SICHERUNGEN=os.path.join(tmp, "Daten", "Sicherungen"), TMPDIR=tmp)
    p = subprocess.Popen([programm], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            if os.path.exists(adresse) and open(adresse).read().strip():
                break
            time.sleep(0.05)
        url = open(adresse).read().strip()
        basis, token = url.split("/#")
        time.sleep(0.5)  # settled: the start-up's own work is done
        ruhe = speicher(p.pid, "VmRSS")
        with open(log, "rb") as f:
            daten = f.read()

        def einmal():
            anfrage = urllib.request.Request(basis + "/api/ansehen-datei?name=gross.txt", data=daten, method="POST",
                                             headers={"X-Quorva": token, "Content-Type": "text/plain"})
            with urllib.request.urlopen(anfrage, timeout=600) as antwort:
                antwort.read()

        dauer = beste(einmal, 5)
        spitze = speicher(p.pid, "VmHWM")
    finally:
        p.terminate()
        p.wait()
    return dauer, spitze, ruhe


def main():
    programm = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HIER, "..", "build", "obs-quorva")
    mb = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    bench = os.path.join(os.path.dirname(os.path.abspath(programm)), "bench_log_teile")
    tmp = tempfile.mkdtemp(prefix="quorva-bench-")
    try:
        print("%-16s %6s %8s %8s %7s %8s %7s %8s %7s | %8s %8s %7s" % (
            "shape", "MB", "grep ms", "core ms", "core/g", "route ms", "route/g", "peak MB", "peak/l", "grep cpu",
            "core cpu", "core/g"))
        ruhe = []
        for name, log in formen(tmp, mb * 1000 * 1000):
            groesse = os.path.getsize(log)
            g, gc = grep(log)
            k, kc = kern(bench, log)
            r, spitze, leer = route(programm, tmp, log)
            ruhe.append(leer)
            print("%-16s %6.1f %8.1f %8.1f %6.1fx %8.1f %6.1fx %8.1f %6.2fx | %8.1f %8.1f %6.1fx" % (
                name, groesse / 1e6, g * 1000, k * 1000, k / g, r * 1000, r / g, spitze / 1e6, spitze / groesse,
                gc * 1000, kc * 1000, kc / max(gc, 1e-3)))
        print("targets: core <= 3x grep, route <= 10x grep, peak <= 2x the log; times are the best of several runs,")
        print("and the processor-time columns show the work itself when other programs share the cores")
        print("idle memory: %.1f MB RSS (target <= 20 MB)" % (max(ruhe) / 1e6))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
