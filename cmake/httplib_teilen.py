"""Splits cpp-httplib's single header into a header of declarations and one source file of its
implementation, the way cpp-httplib's own split script does: the implementation stands between two
marker lines, and its functions lose their "inline". Compiled once into a library, it no longer costs
every file that includes the header (about 200 KB of code each).

Usage: httplib_teilen.py HTTPLIB_H TARGET_FOLDER   (writes httplib.h and httplib.cc there, only when changed)
"""
import pathlib
import sys

GRENZE = "// ----------------------------------------------------------------------------"


def teile(text):
    kopf, quelle = [], []
    drinnen = False
    for zeile in text.splitlines(keepends=True):
        if zeile.rstrip("\r\n") == GRENZE:
            drinnen = not drinnen
        elif drinnen:
            quelle.append(zeile.replace("inline ", ""))
        else:
            kopf.append(zeile)
    if drinnen or not quelle:
        sys.exit("httplib_teilen: the implementation markers were not found as expected")
    return "".join(kopf), '#include "httplib.h"\nnamespace httplib {\n' + "".join(quelle) + "} // namespace httplib\n"


def schreibe(pfad, inhalt):
    if not pfad.exists() or pfad.read_text(encoding="utf-8") != inhalt:
        pfad.write_text(inhalt, encoding="utf-8")


def main():
    quelle, ziel = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    kopf, umsetzung = teile(quelle.read_text(encoding="utf-8"))
    ziel.mkdir(parents=True, exist_ok=True)
    schreibe(ziel / "httplib.h", kopf)
    schreibe(ziel / "httplib.cc", umsetzung)


main()
