#!/usr/bin/env python3
"""Examines a generated 50 MB Windows OBS log through /api/ansehen-datei and
compares the time with one `grep -c` pass over the same file. Prints figures;
never fails a test run.

    python3 bench/ansehen_datei.py [build/obs-quorva] [megabytes]
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

HIER = os.path.dirname(os.path.abspath(__file__))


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


def main():
    programm = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HIER, "..", "build", "obs-quorva")
    mb = int(sys.argv[2]) if len(sys.argv) > 2 else 50
    tmp = tempfile.mkdtemp(prefix="quorva-bench-")
    try:
        log = os.path.join(tmp, "gross.txt")
        erzeuge(log, mb * 1000 * 1000)
        groesse = os.path.getsize(log)
        bin_ = os.path.join(tmp, "bin")
        os.makedirs(bin_)
        adresse = os.path.join(tmp, "adresse")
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
            with open(log, "rb") as f:
                daten = f.read()
            anfrage = urllib.request.Request(basis + "/api/ansehen-datei?name=gross.txt", data=daten, method="POST",
                                             headers={"X-Quorva": token, "Content-Type": "text/plain"})
            # The same number of bytes without an OBS head: the program receives
            # them and refuses at once, which shows the share of the upload alone.
            fremd = urllib.request.Request(basis + "/api/ansehen-datei?name=fremd.txt",
                                           data=b"x" * 20001 + daten[20001:], method="POST",
                                           headers={"X-Quorva": token, "Content-Type": "text/plain"})
            del daten
            start = time.perf_counter()
            with urllib.request.urlopen(anfrage, timeout=600) as antwort:
                antwort.read()
            dauer = time.perf_counter() - start
            start = time.perf_counter()
            try:
                urllib.request.urlopen(fremd, timeout=600).read()
            except urllib.error.HTTPError as e:
                e.read()
            hochladen = time.perf_counter() - start
            spitze = 0
            with open("/proc/%d/status" % p.pid) as f:
                for zeile in f:
                    if zeile.startswith("VmHWM:"):
                        spitze = int(zeile.split()[1]) * 1024
        finally:
            p.terminate()
            p.wait()
        start = time.perf_counter()
        subprocess.run(["grep", "-c", "frames due to", log], stdout=subprocess.DEVNULL)
        grep = time.perf_counter() - start
        print("log:            %.1f MB" % (groesse / 1e6))
        print("ansehen-datei:  %.3f s" % dauer)
        print("  of which upload: %.3f s (the same bytes refused after receiving)" % hochladen)
        print("grep -c:        %.3f s" % grep)
        print("ratio:          %.1fx (target <= 3x)" % (dauer / grep))
        print("peak memory:    %.1f MB = %.2fx the log (target <= 3x)" % (spitze / 1e6, spitze / groesse))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
