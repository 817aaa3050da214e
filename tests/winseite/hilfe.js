'use strict';
// The internal program with the Windows scan: facts from files and a
// stand-in "powershell" on PATH that notes every call with its script,
// writes the registry export a script asks for and answers through the
// status file: "OK", or "FEHLER: Zugriff verweigert" for a script that
// changes USB selective suspend. Called without -EncodedCommand (the facts
// scripts) it prints nothing, as a PowerShell that gives no data.
const fs = require('node:fs');
const path = require('node:path');
const { programmStarten, FIXTURES } = require('../seite/hilfe');

const VERTRETER = `#!/bin/sh
auf="$(dirname "$0")/../aufzeichnung"
n=$(printf '%03d' "$(ls "$auf" | grep -c 'argv$')")
printf '%s\\n' "$@" > "$auf/$n.argv"
kodiert=""; vorher=""
for a in "$@"; do [ "$vorher" = "-EncodedCommand" ] && kodiert="$a"; vorher="$a"; done
[ -z "$kodiert" ] && exit 0
# The script as PowerShell decodes it from its command line, and the file
# the program wrote beside the status file.
datei="$auf/$n.ps1"
printf '%s' "$kodiert" | base64 -d | iconv -f UTF-16LE -t UTF-8 > "$datei"
status=$(sed -n "s/^Set-Content -LiteralPath '\\(.*\\)' -Value 'OK' -Encoding UTF8$/\\1/p" "$datei")
cp "\${status%.txt}.ps1" "$auf/$n.datei"
reg=$(sed -n "s/^reg export '[^']*' '\\(.*\\)' \\/y | Out-Null$/\\1/p" "$datei")
[ -n "$reg" ] && printf 'Windows Registry Editor Version 5.00\\r\\n' > "$reg"
if grep -q setacvalueindex "$datei"; then
  printf '\\357\\273\\277FEHLER: Zugriff verweigert\\r\\n' > "$status"
else
  printf '\\357\\273\\277OK\\r\\n' > "$status"
fi
exit 0
`;

// `fakten`: false starts without facts files (PowerShell gives nothing);
// otherwise the files of fixtures/winscan, `system` naming another PC-facts file.
async function windowsStarten(optionen = {}) {
  const env = {};
  if (optionen.fakten !== false) {
    env.RIREVEDUD_SYSTEM_JSON = path.join(FIXTURES, 'winscan', optionen.system || 'system.json');
    env.RIREVEDUD_WINDOWS_JSON = path.join(FIXTURES, 'winscan', 'windows.json');
    env.RIREVEDUD_WINTIEF_JSON = path.join(FIXTURES, 'winscan', 'wintief.json');
  }
  let auf;
  const p = await programmStarten({
    env, locale: optionen.locale,
    vorher: (q) => {
      auf = path.join(q.heim, 'aufzeichnung');
      fs.mkdirSync(auf);
      fs.writeFileSync(path.join(q.heim, 'bin', 'powershell'), VERTRETER, { mode: 0o755 });
    },
  });
  return Object.assign(p, {
    journalPfad: path.join(p.heim, 'daten', 'windows-aenderungen.json'),
    // The stand-in's calls in order: {argv, skript (the script the command
    // carried; undefined without one), datei (the file written beside it)}.
    aufrufe() {
      return fs.readdirSync(auf).filter((n) => n.endsWith('.argv')).sort().map((n) => {
        const ps1 = path.join(auf, n.replace(/argv$/, 'ps1'));
        const datei = path.join(auf, n.replace(/argv$/, 'datei'));
        return {
          argv: fs.readFileSync(path.join(auf, n), 'utf8').split('\n').slice(0, -1),
          skript: fs.existsSync(ps1) ? fs.readFileSync(ps1) : undefined,
          datei: fs.existsSync(datei) ? fs.readFileSync(datei) : undefined,
        };
      });
    },
    // Whether this program is an internal build (the Windows routes exist).
    async intern() { return (await fetch(`${p.url}/api/win/status`, { headers: { 'X-Quorva': p.token } })).status !== 404; },
  });
}

module.exports = { windowsStarten };
