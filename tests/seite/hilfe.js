'use strict';
// Shared set-up of the page tests: Debian's Chromium through playwright-core.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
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

// Starts the program in a fresh temporary home with a fake xdg-open that
// writes down the start address instead of opening a browser. `env` adds or
// overrides variables (RIREVEDUD_ORDNER for an OBS configuration folder,
// RIREVEDUD_SYSTEM_JSON for PC facts, LANG, ...); without RIREVEDUD_ORDNER
// the home has no OBS. Answers the start address, base url, token and home.
async function programmStarten(optionen = {}) {
  const heim = fs.mkdtempSync(path.join(os.tmpdir(), 'quorva-programm-'));
  const bin = path.join(heim, 'bin');
  fs.mkdirSync(bin);
  const adresse = path.join(heim, 'geoeffnet');
  fs.writeFileSync(path.join(bin, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${adresse}'\n`, { mode: 0o755 });
  const env = {
    PATH: `${bin}:/usr/bin:/bin`, HOME: heim, LANG: 'C.UTF-8',
    RIREVEDUD_SICHERUNGEN: path.join(heim, 'daten', 'Sicherungen'),
    ...(optionen.env || {}),
  };
  const kind = spawn(PROGRAMM, optionen.argumente || [], { env, stdio: 'ignore' });
  await warteBis(async () => fs.existsSync(adresse) && fs.readFileSync(adresse, 'utf8').includes('\n'), 10000);
  const start = fs.readFileSync(adresse, 'utf8').trim();
  const m = /^(http:\/\/127\.0\.0\.1:\d+)\/#([0-9a-f]{32})$/.exec(start);
  if (!m) throw new Error('unexpected start address: ' + start);
  return {
    start, url: m[1], token: m[2], heim, env,
    async zu() { kind.kill('SIGKILL'); await new Promise((r) => (kind.exitCode !== null ? r() : kind.once('exit', r))); fs.rmSync(heim, { recursive: true, force: true }); },
  };
}

module.exports = { browserStarten, oeffnen, warteBis, programmStarten, PROGRAMM, CHROMIUM };
