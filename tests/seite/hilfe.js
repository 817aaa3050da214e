'use strict';
// Shared set-up of the page tests: Debian's Chromium through playwright-core.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { chromium } = require('playwright-core');

const CHROMIUM = process.env.QUORVA_CHROMIUM || '/usr/bin/chromium';
const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--no-first-run', '--disable-quic', '--disable-sync'];

// One browser per test file; playwright starts it on a fresh temporary
// profile folder. Each test gets its own context (cookies, storage, permissions).
async function browserStarten() {
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ARGS });
  return {
    kontext(optionen = {}) {
      return browser.newContext({
        locale: optionen.locale || 'de-DE', viewport: optionen.viewport || { width: 1100, height: 900 },
        acceptDownloads: true, permissions: optionen.permissions || [],
      });
    },
    async aufraeumen() { await browser.close(); },
  };
}

// Opens the page of a stub with the token behind "#"; collects page errors.
async function oeffnen(ctx, stub, optionen = {}) {
  const seite = ctx.pages()[0] || await ctx.newPage();
  seite.fehlerListe = [];
  seite.on('pageerror', (e) => seite.fehlerListe.push(String(e)));
  if (optionen.vorher) await seite.addInitScript(optionen.vorher);
  if (optionen.uhr) await seite.clock.install();
  await seite.goto(optionen.ohneToken ? stub.url + '/' : stub.start);
  await seite.waitForFunction(() => document.getElementById('version').textContent !== '' || !document.getElementById('fehlerBox').hidden);
  return seite;
}

async function warteBis(bedingung, ms = 5000) {
  const ende = Date.now() + ms;
  for (;;) {
    if (await bedingung()) return;
    if (Date.now() > ende) throw new Error('timed out waiting');
    await new Promise((r) => setTimeout(r, 25));
  }
}

// The built program: QUORVA_PROGRAMM (CTest sets it) or build/obs-quorva.
const PROGRAMM = process.env.QUORVA_PROGRAMM || path.join(__dirname, '..', '..', 'build', 'obs-quorva');
const FIXTURES = path.join(__dirname, '..', 'fixtures');
const XSS = '<img src=x onerror=window.__x=1>';

// The program closes every process named like OBS before a repair or a
// restore. So that a test never touches an OBS that runs on this machine for
// someone else, the program runs in its own process namespace, where the only
// "OBS" is the stand-in a test starts. Without namespaces (no rights) the
// tests that close OBS are skipped.
const ABSCHOTTUNG = (() => {
  const basis = ['--pid', '--fork', '--mount-proc', '--kill-child'];
  for (const flags of [basis, ['--user', '--map-root-user', ...basis]]) {
    const r = spawnSync('unshare', [...flags, 'true'], { stdio: 'ignore' });
    if (r.status === 0) return flags;
  }
  return null;
})();
const abgeschottet = ABSCHOTTUNG !== null;

// A stand-in OBS program folder: bin/obs is what "OBS starten" runs; it notes
// the start and becomes a process named "obs" (a link to sleep), which the
// program sees as a running OBS and closes with SIGINT like the real one (the
// stand-in started beside the program gets SIGINT back through env, because a
// shell's background job ignores it).
function obsAttrappe(heim) {
  const ordner = path.join(heim, 'obs-programm');
  fs.mkdirSync(path.join(ordner, 'bin'), { recursive: true });
  fs.mkdirSync(path.join(ordner, 'lib'));
  fs.symlinkSync(fs.realpathSync('/bin/sleep'), path.join(ordner, 'lib', 'obs'));
  fs.writeFileSync(path.join(ordner, 'bin', 'obs'),
    `#!/bin/sh\nprintf 'gestartet\\n' >> '${path.join(heim, 'obs-gestartet')}'\nexec '${path.join(ordner, 'lib', 'obs')}' 600\n`, { mode: 0o755 });
  return ordner;
}

// Copies the fixture set-up tests/fixtures/seite/<name> into the folder `ziel`
// (a repair changes the files, so tests only ever work on a copy).
function einrichtungKopieren(name, ziel) {
  fs.cpSync(path.join(FIXTURES, 'seite', name), ziel, { recursive: true });
  return ziel;
}

// Packs the folder `ordner` into the zip `ziel` the way a backup holds it
// (paths relative to the folder), with an archive comment and a file time.
function zipVon(ordner, ziel, optionen = {}) {
  fs.mkdirSync(path.dirname(ziel), { recursive: true });
  const r = spawnSync('zip', ['-q', '-r', '-X', ziel, '.'], { cwd: ordner });
  if (r.status !== 0) throw new Error('zip failed: ' + r.stderr);
  if (optionen.kommentar && spawnSync('zip', ['-q', '-z', ziel], { input: optionen.kommentar }).status !== 0) throw new Error('zip -z failed');
  if (optionen.zeit) fs.utimesSync(ziel, optionen.zeit, optionen.zeit);
  return ziel;
}

// Starts the program in a fresh temporary home with a fake xdg-open that
// writes down the start address instead of opening a browser. `env` adds or
// overrides variables (RIREVEDUD_ORDNER for an OBS configuration folder,
// RIREVEDUD_SYSTEM_JSON for PC facts, LANG, ...); without RIREVEDUD_ORDNER
// the home has no OBS. `einrichtung` names a fixture set-up that is copied
// into the home as the OBS configuration folder (`ordner`), with the PC facts
// of fixtures/seite/system.json; `vorher(p)` may change the home before the start;
// `obsLaeuft` starts the stand-in OBS beside the program. Answers the start
// address, base url, token, home, folder and the backup folder.
async function programmStarten(optionen = {}) {
  const heim = fs.mkdtempSync(path.join(os.tmpdir(), 'quorva-programm-'));
  const bin = path.join(heim, 'bin');
  fs.mkdirSync(bin);
  const adresse = path.join(heim, 'geoeffnet');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${adresse}'\n`, { mode: 0o755 });
  const p = { heim, sicherungen: path.join(heim, 'daten', 'Sicherungen'), desktop: path.join(heim, 'Desktop') };
  const env = {
    PATH: `${bin}:/usr/bin:/bin`, HOME: heim, LANG: 'C.UTF-8', RIREVEDUD_SICHERUNGEN: p.sicherungen,
    RIREVEDUD_PROGRAMM: obsAttrappe(heim),
  };
  if (optionen.einrichtung) {
    p.ordner = einrichtungKopieren(optionen.einrichtung, path.join(heim, 'AppData', 'obs-studio'));
    env.RIREVEDUD_ORDNER = p.ordner;
    // PC facts on which the PC checks find nothing (no driver or BIOS date, the
    // High performance plan, Game Bar recording off): the page's counts are
    // those of the OBS set-up alone.
    env.RIREVEDUD_SYSTEM_JSON = path.join(FIXTURES, 'seite', 'system.json');
  }
  Object.assign(env, optionen.env || {});
  if (optionen.vorher) await optionen.vorher(p);
  let kind;
  if (ABSCHOTTUNG) {
    const attrappe = optionen.obsLaeuft ? path.join(env.RIREVEDUD_PROGRAMM, 'lib', 'obs') : '';
    kind = spawn('unshare', [...ABSCHOTTUNG, '/bin/sh', '-c', 'if [ -n "$1" ]; then env --default-signal=INT "$1" 600 & fi; shift; exec "$@"', 'sh',
      attrappe, PROGRAMM, ...(optionen.argumente || [])], { env, stdio: 'ignore' });
  } else {
    if (optionen.obsLaeuft) throw new Error('a running OBS stand-in needs a process namespace');
    kind = spawn(PROGRAMM, optionen.argumente || [], { env, stdio: 'ignore' });
  }
  await warteBis(async () => fs.existsSync(adresse) && fs.readFileSync(adresse, 'utf8').includes('\n'), 10000);
  const start = fs.readFileSync(adresse, 'utf8').trim();
  const m = /^(http:\/\/127\.0\.0\.1:\d+)\/#([0-9a-f]{32})$/.exec(start);
  if (!m) throw new Error('unexpected start address: ' + start);
  return Object.assign(p, {
    start, url: m[1], token: m[2], env,
    // A call of the API as the page makes it.
    async api(route, daten, sprache = 'de') {
      const antwort = await fetch(`${m[1]}/api/${route}`, {
        method: daten === undefined ? 'GET' : 'POST', body: daten === undefined ? undefined : JSON.stringify(daten),
        headers: { 'X-Quorva': m[2], 'X-Sprache': sprache, 'Content-Type': 'application/json' },
      });
      return { status: antwort.status, json: await antwort.json() };
    },
    obsGestartet() { return fs.existsSync(path.join(heim, 'obs-gestartet')); },
    async zu() { kind.kill('SIGKILL'); await new Promise((r) => (kind.exitCode !== null || kind.signalCode !== null ? r() : kind.once('exit', r))); fs.rmSync(heim, { recursive: true, force: true }); },
  });
}

// Records the page's API requests (route, method, headers, body) as the
// browser sends them.
function anfragenAufzeichnen(seite) {
  const liste = [];
  seite.on('request', (r) => {
    const url = new URL(r.url());
    if (!url.pathname.startsWith('/api/')) return;
    const roh = r.postDataBuffer();
    let json;
    try { json = roh && roh.length ? JSON.parse(roh.toString('utf8')) : undefined; } catch { json = undefined; }
    liste.push({ route: url.pathname.slice(5), query: url.searchParams, methode: r.method(), headers: r.headers(), roh, json });
  });
  liste.von = (route) => liste.filter((a) => a.route === route);
  return liste;
}

module.exports = {
  browserStarten, oeffnen, warteBis, programmStarten, anfragenAufzeichnen, einrichtungKopieren, zipVon,
  abgeschottet, PROGRAMM, CHROMIUM, FIXTURES, XSS,
};
