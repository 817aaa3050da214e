'use strict';
// The Windows page (winui/) in Chromium against the built internal program:
// scan, ticks, facts, repair lines, the journal with undo, server texts shown
// as text, and the language of the page on every request.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { browserStarten, warteBis, anfragenAufzeichnen, PROGRAMM, XSS } = require('../seite/hilfe');
const { windowsStarten } = require('./hilfe');

const gebaut = { skip: !fs.existsSync(PROGRAMM) && 'program not built' };
const WINUI = path.join(__dirname, '..', '..', 'winui');

let browser;
test.before(async () => { browser = await browserStarten(); });
test.after(async () => { await browser.aufraeumen(); });

async function oeffnen(p, locale) {
  const ctx = await browser.kontext({ locale });
  const seite = await ctx.newPage();
  seite.fehlerListe = [];
  seite.on('pageerror', (e) => seite.fehlerListe.push(String(e)));
  const anfragen = anfragenAufzeichnen(seite);
  await seite.goto(`${p.url}/win/#${p.token}`);
  await warteBis(async () => (await seite.textContent('#version')) !== '');
  return { ctx, seite, anfragen };
}

const texte = (seite, wahl) => seite.$$eval(wahl, (l) => l.map((e) => e.textContent));

test('scan, tick, repair and undo on the Windows page', gebaut, async (t) => {
  const p = await windowsStarten({ system: 'system-probe.json' });
  try {
    if (!(await p.intern())) return t.skip('not an internal build');
    // "/win/" serves winui/ as it is; a name that is no file there is 404.
    const roh = await fetch(`${p.url}/win/`);
    assert.equal(roh.status, 200);
    assert.equal(await roh.text(), fs.readFileSync(path.join(WINUI, 'index.html'), 'utf8'));
    assert.equal((await fetch(`${p.url}/win/gibt-es-nicht.js`)).status, 404);

    const { ctx, seite, anfragen } = await oeffnen(p, 'de-DE');
    assert.equal(await seite.textContent('#version'), 'Version 0.9.12');
    assert.equal(await seite.textContent('#produkt'), 'OBS Quorva');
    await warteBis(async () => seite.isVisible('#journalLeer'));
    assert.equal(await seite.textContent('#ordner'), p.sicherungen);

    await seite.click('#scanKnopf');
    await warteBis(async () => (await seite.$$('#befunde .befund')).length > 0, 15000);
    const scan = (await p.api('win/untersuchen', {})).json;
    assert.deepEqual(await seite.$$eval('#befunde .befund', (l) => l.map((e) => e.dataset.id)), scan.befunde.map((b) => b.id));
    // Facts and findings carry server texts: shown as text, never as markup.
    const fakten = await seite.$$eval('#fakten tr', (l) => l.map((tr) => [...tr.cells].map((c) => c.textContent)));
    assert.deepEqual(fakten, scan.fakten.map((f) => [f.name, f.wert]));
    assert.ok(fakten.some(([n, w]) => n === 'Mainboard' && w === 'ASUSTeK COMPUTER INC. ' + XSS));
    assert.equal(await seite.evaluate(() => window.__x), undefined);
    assert.equal(await seite.$$eval('#fakten b, #fakten img', (l) => l.length), 0);

    // Only fixable findings have a tick; untick all, then choose two.
    const behebbar = scan.befunde.filter((b) => b.behebbar).map((b) => b.id);
    assert.deepEqual(await seite.$$eval('#befunde .befund:has(input.beheben)', (l) => l.map((e) => e.dataset.id)), behebbar);
    for (const box of await seite.$$('input.beheben')) await box.uncheck();
    assert.equal(await seite.isDisabled('#behebenKnopf'), true);
    await seite.check('.befund[data-id="win_spielmodus"] input.beheben');
    await seite.check('.befund[data-id="energieplan"] input.beheben');
    await seite.click('#behebenKnopf');
    await warteBis(async () => (await seite.$$('#schritte li')).length === 2, 15000);
    const zeilen = await texte(seite, '#schritte li');
    assert.ok(zeilen.some((z) => z.startsWith('Windows-Spielmodus an (Sicherung: Windows-')), zeilen.join('\n'));
    assert.ok(zeilen.some((z) => z.startsWith('Energieplan: Höchstleistung (Sicherung: Windows-')), zeilen.join('\n'));
    const gesendet = anfragen.von('win/beheben')[0].json;
    assert.deepEqual(gesendet.map((w) => w.id).sort(), ['energieplan', 'win_spielmodus']);
    assert.ok(gesendet.every((w) => Array.isArray(w.eintraege)));

    // The journal, newest first, each with its undo button.
    const journal = JSON.parse(fs.readFileSync(p.journalPfad, 'utf8'));
    assert.equal(journal.length, 2);
    await warteBis(async () => (await seite.$$('#journal .journal')).length === 2);
    assert.deepEqual(await seite.$$eval('#journal .journal', (l) => l.map((e) => e.dataset.id)), journal.map((e) => e.id).reverse());
    assert.equal(await seite.isVisible('#journalLeer'), false);
    const neueste = `#journal .journal[data-id="${journal[1].id}"]`;
    assert.equal(await seite.textContent(`${neueste} b`), journal[1].titel);
    assert.ok((await seite.textContent(`${neueste} .dateien`)).includes(journal[1].dateien[0]));

    await seite.click(`${neueste} button.rueck`);
    await warteBis(async () => seite.isVisible('#meldungBox'), 15000);
    assert.equal(await seite.textContent('#meldungBox'), `Rückgängig gemacht: ${journal[1].titel}`);
    assert.match(await seite.textContent(`${neueste} .zurueck`), /^Rückgängig gemacht am /);
    assert.equal(await seite.$$eval(`${neueste} button`, (l) => l.length), 0);
    assert.equal(await seite.$$eval(`#journal .journal[data-id="${journal[0].id}"] button.rueck`, (l) => l.length), 1);
    assert.ok(JSON.parse(fs.readFileSync(p.journalPfad, 'utf8'))[1].zurueck);

    // Every call carried the token and the page's language.
    assert.ok(anfragen.length >= 5);
    for (const a of anfragen) {
      assert.equal(a.headers['x-quorva'], p.token, a.route);
      assert.equal(a.headers['x-sprache'], 'de', a.route);
    }
    assert.deepEqual(seite.fehlerListe, []);
    await ctx.close();
  } finally {
    await p.zu();
  }
});

test('in English a scan without data shows the program\'s message', gebaut, async (t) => {
  const p = await windowsStarten({ fakten: false });
  try {
    if (!(await p.intern())) return t.skip('not an internal build');
    const { ctx, seite } = await oeffnen(p, 'en-US');
    assert.equal(await seite.textContent('#scanKnopf'), 'Check PC');
    await warteBis(async () => seite.isVisible('#journalLeer'));
    assert.equal(await seite.textContent('#journalLeer'), 'No changes yet.');
    await seite.click('#scanKnopf');
    await warteBis(async () => seite.isVisible('#fehlerBox'), 15000);
    assert.equal(await seite.textContent('#fehlerBox'), 'Windows returned no data. Does PowerShell run on this PC?');
    assert.equal(await seite.isVisible('#ergebnis'), false);
    assert.equal(await seite.isDisabled('#scanKnopf'), false);
    assert.deepEqual(seite.fehlerListe, []);
    await ctx.close();
  } finally {
    await p.zu();
  }
});
