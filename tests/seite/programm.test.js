'use strict';
// The page as the built program serves it: the embedded files are the files
// of ui/, and the page talks to the real API (token, language, error texts).
// QUORVA_PROGRAMM names the binary (CTest sets it); without one the test skips.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { browserStarten, warteBis, programmStarten, PROGRAMM } = require('./hilfe');

const UI = path.join(__dirname, '..', '..', 'ui');
const vorhanden = fs.existsSync(PROGRAMM);

test('the built program serves ui/ as it is and the page talks to its API', { skip: !vorhanden && 'program not built' }, async () => {
  const p = await programmStarten();
  const browser = await browserStarten();
  try {
    for (const datei of ['index.html', 'synctest.js', 'logo.svg', 'fonts/jakarta-500.woff2', 'fonts/jakarta-700.woff2', 'fonts/jakarta-800.woff2']) {
      const antwort = await fetch(`${p.url}/${datei}`);
      assert.equal(antwort.status, 200, datei);
      assert.deepEqual(Buffer.from(await antwort.arrayBuffer()), fs.readFileSync(path.join(UI, datei)), datei);
    }
    const root = await fetch(p.url + '/');
    assert.equal(await root.text(), fs.readFileSync(path.join(UI, 'index.html'), 'utf8'));

    // The program answers in the language the page asks for.
    const status = async (sprache) => (await fetch(p.url + '/api/status', { headers: { 'X-Quorva': p.token, 'X-Sprache': sprache } })).json();
    for (const [locale, sprache] of [['de-DE', 'de'], ['en-US', 'en']]) {
      const erwartet = await status(sprache);
      const ctx = await browser.kontext({ locale });
      const seite = await ctx.newPage();
      const fehlerListe = [];
      seite.on('pageerror', (e) => fehlerListe.push(String(e)));
      await seite.goto(p.start);
      await warteBis(async () => (await seite.textContent('#version')) !== '');
      assert.equal(await seite.textContent('#version'), 'Version ' + erwartet.version);
      if (erwartet.gefunden === false) {
        // no OBS in the empty home: the program's own message, in the page's language
        await warteBis(async () => (await seite.textContent('#info')) === erwartet.fehler);
        assert.equal(await seite.isDisabled('#startKnopf'), true);
        assert.equal(await seite.isVisible('#waehler'), true);
      }
      assert.deepEqual(fehlerListe, []);
      await ctx.close();
    }

    // Without the token the program refuses in plain text, which the page reads as an unknown error.
    const ctx = await browser.kontext({ locale: 'en-US' });
    const seite = await ctx.newPage();
    await seite.goto(p.url + '/');
    await warteBis(async () => (await seite.textContent('#fehlerBox')) === 'Unknown error');
    await ctx.close();
  } finally {
    await browser.aufraeumen();
    await p.zu();
  }
});
