'use strict';
// Shared set-up of the page tests: Debian's Chromium through playwright-core.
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

module.exports = { browserStarten, oeffnen, warteBis, CHROMIUM };
