'use strict';
// Backups tab, score history, share image, text report and banner.
//
// Against the real program (tests/fixtures/seite, always on a temporary
// copy): backups the program made, zips placed in its backup folder and on the
// desktop, a real restore and a failing one, viewing a backup, the score
// history the program keeps (seeded with two older entries), the share image
// and both reports of the program's findings.
// Against the stub API (stub.js), marked "stub:": the banners, which only a
// signed rules file from the maker's server brings.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { starteStub, fehlerAntwort } = require('./stub');
const { browserStarten, oeffnen, warteBis, programmStarten, anfragenAufzeichnen, zipVon, abgeschottet, PROGRAMM, FIXTURES, XSS } = require('./hilfe');

const gebaut = fs.existsSync(PROGRAMM);
const echt = { skip: !gebaut && 'program not built' };
// Repairs and restores close "OBS"; they run only where the program cannot reach a foreign one.
const schliesst = { skip: (!gebaut && 'program not built') || (!abgeschottet && 'no process namespace for the program') };

let browser;
test.before(async () => { browser = await browserStarten(); });
test.after(async () => { await browser.aufraeumen(); });

// The clipboard of a headless browser is not reliable; the page's calls are
// recorded instead, so the test sees exactly what the page hands over.
const ZWISCHENABLAGE = () => {
  window.__kopiert = [];
  const ablage = {
    writeText: async (text) => { window.__kopiert.push(text); },
    write: async (items) => { window.__kopiert.push(items.map((i) => i.types.join()).join()); },
  };
  Object.defineProperty(navigator, 'clipboard', { get: () => ablage });
};

async function echtAufbauen(optionen = {}) {
  const p = await programmStarten({ einrichtung: 'pflege', ...optionen });
  const ctx = await browser.kontext({ locale: optionen.locale });
  const seite = await ctx.newPage();
  const anfragen = anfragenAufzeichnen(seite);
  await oeffnen(ctx, p, { vorher: ZWISCHENABLAGE });
  return { p, seite, anfragen, zu: async () => { await ctx.close(); await p.zu(); } };
}

async function aufbauen(optionen = {}) {
  const stub = await starteStub(optionen);
  const ctx = await browser.kontext({ locale: optionen.locale });
  const seite = await oeffnen(ctx, stub, { vorher: ZWISCHENABLAGE, ...optionen });
  return { stub, seite, zu: async () => { await ctx.close(); await stub.close(); } };
}

async function sicherungenTab(seite) {
  await seite.click('button[data-seite="sicherungen"]');
  await seite.waitForSelector('.sicherung');
}

async function untersucht(seite) {
  await seite.click('#startKnopf');
  await seite.waitForSelector('#ergebnis:not([hidden])');
}

// The report's first line carries the time of day to the second; two reports
// taken a moment apart differ only there.
const ohneZeit = (text) => text.replace(/ · Bericht [^\n]*/, ' · Bericht …');
const PFLEGE = path.join(FIXTURES, 'seite', 'pflege');
const DESKTOP_ZIP = 'OBS-Sicherung-2025-02-01_18-30-00.zip';
const lies = (...teile) => fs.readFileSync(path.join(...teile), 'utf8');
const profilVon = (p) => lies(p.ordner, 'basic', 'profiles', 'Stream', 'basic.ini');

// Two older scores in the program's history file beside the backup folder.
const VERLAUF = [
  { zeit: '2025-03-01T10:00:00+01:00', punkte: 40, rot: 4, gelb: 3, info: 0 },
  { zeit: '2025-03-04T11:00:00+01:00', punkte: 55, rot: 2, gelb: 4, info: 1 },
];
const mitVerlauf = (p) => {
  fs.mkdirSync(path.join(p.heim, 'daten'), { recursive: true });
  fs.writeFileSync(path.join(p.heim, 'daten', 'verlauf.json'), JSON.stringify(VERLAUF));
};

test('desktop backups can only be checked; the confirmation moves between cards; a real restore brings the old files back', schliesst, async () => {
  const { p, seite, anfragen, zu } = await echtAufbauen({
    vorher: (p) => {
      zipVon(PFLEGE, path.join(p.desktop, DESKTOP_ZIP), { zeit: new Date('2025-02-01T18:30:00') });
      zipVon(PFLEGE, path.join(p.sicherungen, 'OBS-Sicherung-2025-02-20_09-00-00.zip'), { zeit: new Date('2025-02-20T09:00:00') });
    },
  });
  try {
    // the program's own backup, made by a repair of the reconnect setting
    const repariert = await p.api('beheben', [{ id: 'reconnect', eintraege: [] }]);
    assert.equal(repariert.status, 200);
    assert.match(profilVon(p), /\r\nReconnect=true\r\n/);
    const eigene = path.basename(repariert.json.sicherung);
    await sicherungenTab(seite);
    assert.equal(await seite.textContent('#sicherungOrdner'), 'Ordner: ' + p.sicherungen);
    const karten = await seite.$$eval('.sicherung', (l) => l.map((k) => [k.querySelector('.leise').textContent, [...k.querySelectorAll('button')].map((b) => b.textContent).join('+')]));
    assert.deepEqual(karten, [
      ['Vor dem Beheben: Stream verbindet sich nach einem Abbruch nicht neu', 'Untersuchen+Wiederherstellen'],
      ['OBS-Sicherung-2025-02-20_09-00-00.zip', 'Untersuchen+Wiederherstellen'],
      ['Auf dem Desktop gefunden (nur untersuchen)', 'Untersuchen'],
    ]);
    assert.match(await seite.textContent('.sicherung:nth-child(2)'), /^20\.02\.2025, 09:00 Uhr · \d+ KBOBS-Sicherung-2025-02-20_09-00-00\.zip/);
    await seite.click('.sicherung:nth-child(1) button[data-aktion="wieder"]');
    await seite.waitForSelector('.sicherung:nth-child(1) button[data-aktion="ja"]');
    assert.equal(await seite.$$eval('button[data-aktion="ja"]', (l) => l.length), 1);
    assert.match(await seite.textContent('.sicherung:nth-child(1)'), /OBS wird geschlossen\. Wirklich\?/);
    await seite.click('.sicherung:nth-child(2) button[data-aktion="wieder"]');
    await seite.waitForSelector('.sicherung:nth-child(2) button[data-aktion="ja"]');
    assert.equal(await seite.$$eval('button[data-aktion="ja"]', (l) => l.length), 1);
    await seite.click('button[data-aktion="nein"]');
    await warteBis(async () => (await seite.$$('button[data-aktion="ja"]')).length === 0);
    // restore the state before the repair
    await seite.click('.sicherung:nth-child(1) button[data-aktion="wieder"]');
    await seite.click('button[data-aktion="ja"]');
    await seite.waitForSelector('.wieder-ok');
    assert.deepEqual(anfragen.von('wiederherstellen')[0].json, { datei: eigene });
    assert.match(await seite.textContent('.sicherung:first-child'), /^✓ Wiederhergestellt\. Der Stand davor wurde sicherheitshalber auch gesichert/);
    assert.equal(await seite.$$eval('button[data-aktion="ja"]', (l) => l.length), 0);
    assert.equal(profilVon(p), lies(PFLEGE, 'basic', 'profiles', 'Stream', 'basic.ini'));
    // the safety backup of the repaired state heads the reloaded list
    await warteBis(async () => (await seite.$$('.sicherung')).length === 5);
    assert.equal(await seite.textContent('.sicherung:nth-child(2) .leise'), 'Automatisch vor dem Wiederherstellen von ' + eigene);
  } finally { await zu(); }
});

test('a failed restore shows the program\'s message, clears the confirmation and reloads the list', schliesst, async () => {
  const { p, seite, anfragen, zu } = await echtAufbauen({
    vorher: (p) => {
      fs.mkdirSync(p.sicherungen, { recursive: true });
      fs.writeFileSync(path.join(p.sicherungen, 'OBS-Sicherung-2025-02-20_09-00-00.zip'), 'kein zip');
    },
  });
  try {
    await sicherungenTab(seite);
    await seite.click('.sicherung:nth-child(1) button[data-aktion="wieder"]');
    await seite.click('button[data-aktion="ja"]');
    await warteBis(async () => /^Sicherung nicht lesbar: ./.test(await seite.textContent('#fehlerBox')));
    await warteBis(async () => (await seite.$$('button[data-aktion="ja"]')).length === 0);
    assert.ok(anfragen.von('sicherungen').length >= 3);
    // nothing was touched
    assert.deepEqual(fs.readdirSync(p.sicherungen), ['OBS-Sicherung-2025-02-20_09-00-00.zip']);
    assert.equal(profilVon(p), lies(PFLEGE, 'basic', 'profiles', 'Stream', 'basic.ini'));
  } finally { await zu(); }
});

test('an empty backup list says how the first one comes about; checking a desktop backup has the program examine it', echt, async () => {
  const { p, seite, anfragen, zu } = await echtAufbauen({ locale: 'en-US' });
  try {
    await seite.click('button[data-seite="sicherungen"]');
    await warteBis(async () => /No backups yet/.test(await seite.textContent('#sicherungListe')));
    assert.equal(await seite.textContent('#sicherungListe'), 'No backups yet. The first one is created automatically the first time you click “Fix”.');
    zipVon(PFLEGE, path.join(p.desktop, DESKTOP_ZIP), { zeit: new Date('2025-02-01T18:30:00') });
    await seite.click('button[data-seite="untersuchung"]');
    await sicherungenTab(seite);
    assert.equal(await seite.textContent('.sicherung .leise'), 'Found on the desktop (check only)');
    await seite.click('.sicherung button[data-aktion="untersuchen"]');
    await seite.waitForSelector('#ansichtHinweis:not([hidden])');
    assert.deepEqual(anfragen.von('ansehen-sicherung')[0].json, { datei: DESKTOP_ZIP });
    assert.match(await seite.textContent('#ansichtHinweis'), new RegExp(`^View only: ${DESKTOP_ZIP.replace(/\./g, '\\.')} \\(OBS started 20:15\\)`));
    assert.equal(await seite.getAttribute('button[data-seite="untersuchung"]', 'aria-current'), 'true');
    // the backup holds the whole set-up: all its findings, none to repair
    assert.equal(await seite.evaluate(() => letzterScore), 56);
    assert.equal(await seite.evaluate(() => befunde.filter((b) => b.behebbar).length), 0);
  } finally { await zu(); }
});

test('backup texts stay text: a reason the program wrote from a probed device name, a foreign zip\'s name and comment', schliesst, async () => {
  const fremd = `OBS-Sicherung-${XSS}.zip`;
  const { p, seite, zu } = await echtAufbauen({
    einrichtung: 'doppelt',
    vorher: (p) => zipVon(PFLEGE, path.join(p.sicherungen, fremd), { kommentar: XSS, zeit: new Date('2025-02-20T09:00:00') }),
  });
  try {
    const repariert = await p.api('beheben', [{ id: 'reconnect', eintraege: [] }, { id: 'geraet_doppelt', eintraege: ['Capture alt::Capture ' + XSS] }]);
    assert.equal(repariert.status, 200);
    await sicherungenTab(seite);
    assert.deepEqual(await seite.$$eval('.sicherung .leise', (l) => l.map((e) => e.textContent)), [
      `Vor dem Beheben: Stream verbindet sich nach einem Abbruch nicht neu · 2 Quellen teilen sich „Cam Link 4K ${XSS}“`, XSS]);
    await seite.click('.sicherung:nth-child(2) button[data-aktion="wieder"]');
    await seite.waitForSelector('button[data-aktion="ja"]');
    await seite.waitForTimeout(300);
    assert.equal(await seite.evaluate(() => window.__x), undefined);
    assert.equal(await seite.$$eval('img', (l) => l.filter((i) => i.getAttribute('src') === 'x').length), 0);
    assert.deepEqual(seite.fehlerListe, []);
  } finally { await zu(); }
});

test('the history line compares with the previous score the program kept; a single entry shows only the share button', echt, async () => {
  const { p, seite, zu } = await echtAufbauen({ vorher: mitVerlauf });
  try {
    await untersucht(seite);
    await seite.waitForSelector('#verlauf svg');
    assert.equal(await seite.textContent('#verlauf'), 'Vorher 55 (04.03.) → jetzt 56 +1 · Start 40🎉 Score teilen');
    assert.equal(await seite.getAttribute('#verlauf polyline', 'points'), '3.0,19.8 75.0,15.6 147.0,15.3');
    const gespeichert = JSON.parse(lies(p.heim, 'daten', 'verlauf.json'));
    assert.deepEqual(gespeichert.map((e) => [e.punkte, e.rot, e.gelb, e.info]), [[40, 4, 3, 0], [55, 2, 4, 1], [56, 2, 3, 1]]);
    // without the older entries the program's history holds only this examination
    fs.rmSync(path.join(p.heim, 'daten', 'verlauf.json'));
    await seite.click('#nochmalKnopf');
    await warteBis(async () => (await seite.$('#verlauf svg')) === null);
    assert.equal(await seite.textContent('#verlauf'), '🎉 Score teilen');
  } finally { await zu(); }
});

test('the share image is a 1080 × 1080 PNG with the improvement headline from the program\'s history', echt, async () => {
  const { seite, zu } = await echtAufbauen({ vorher: mitVerlauf });
  try {
    await untersucht(seite);
    await seite.waitForSelector('#teilenKnopf');
    assert.equal(await seite.evaluate(() => letzterScore), 56);
    // record the headline the canvas gets
    await seite.evaluate(() => {
      window.__texte = [];
      const orig = CanvasRenderingContext2D.prototype.fillText;
      CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) { window.__texte.push(text); return orig.call(this, text, ...rest); };
    });
    await seite.click('#teilenKnopf');
    await seite.waitForSelector('#teilenBild');
    const bild = await seite.evaluate(async () => {
      const img = document.getElementById('teilenBild');
      await img.decode();
      const href = document.getElementById('bildSpeichern').href;
      const bytes = new Uint8Array(await (await fetch(href)).arrayBuffer());
      return { w: img.naturalWidth, h: img.naturalHeight, sig: Array.from(bytes.slice(0, 8)), name: document.getElementById('bildSpeichern').download };
    });
    assert.deepEqual(bild, { w: 1080, h: 1080, sig: [137, 80, 78, 71, 13, 10, 26, 10], name: 'mein-obs-score.png' });
    const texte = await seite.evaluate(() => window.__texte);
    assert.ok(texte.includes('Von 40 auf 56 verbessert'), texte.join('|'));
    assert.ok(texte.includes('56') && texte.includes('MEIN OBS-SCORE'));
    await seite.click('#bildKopieren');
    await warteBis(async () => (await seite.textContent('#bildKopieren')) === '✓ Kopiert, einfach in Discord oder X einfügen');
    assert.deepEqual(await seite.evaluate(() => window.__kopiert), ['image/png']);
    await seite.click('#teilenDialog', { position: { x: 5, y: 5 } });
    assert.equal(await seite.isVisible('#teilenDialog'), false);
  } finally { await zu(); }
});

// 40 more capture devices in the log: the set-up overview, and with it the
// report, grows past what one Discord message takes.
const vieleKameras = (p) => {
  const logs = path.join(p.ordner, 'logs');
  const datei = path.join(logs, fs.readdirSync(logs)[0]);
  const zeilen = [];
  for (let i = 1; i <= 40; i++) {
    zeilen.push(`20:15:08.${String(i).padStart(3, '0')}: [DShow Device: 'Studiokamera ${String(i).padStart(2, '0')} (Ecke links oben)'] settings updated: `,
      '20:15:08.100: \tvideo device: Elgato Facecam', '20:15:08.100: \tresolution: 1920x1080', '20:15:08.100: \tfps: 60.00 (interval: 166666)');
  }
  const log = fs.readFileSync(datei, 'utf8');
  const stelle = log.indexOf('\r\n', log.indexOf('Startup complete')) + 2;
  fs.writeFileSync(datei, log.slice(0, stelle) + zeilen.join('\r\n') + '\r\n' + log.slice(stelle));
};

test('the Discord copy of a long report of the program\'s findings is cut at 1900 to 1880 characters and fenced', echt, async () => {
  const { seite, zu } = await echtAufbauen({ vorher: vieleKameras });
  try {
    await untersucht(seite);
    const kurz = await seite.evaluate(() => berichtText(true));
    assert.ok(kurz.length > 1900, String(kurz.length));
    assert.match(kurz, /\n- Studiokamera 40 \(Ecke links oben\): 1920x1080 · 60 Bilder\/s\n/);
    await seite.click('#discordKnopf');
    await warteBis(async () => (await seite.textContent('#discordKnopf')) === '✓ Kopiert');
    const [text] = await seite.evaluate(() => window.__kopiert);
    assert.equal(ohneZeit(text), ohneZeit('```\n' + kurz.slice(0, 1880) + '\n…\n```'));
    assert.ok(text.length < 2000);
    assert.match(kurz, /^OBS Quorva 0\.9\.12 · Bericht /);
    assert.match(kurz, /\nOBS-Gesundheit: 56\/100\n/);
    assert.doesNotMatch(kurz, /\n {3}/);
  } finally { await zu(); }
});

test('a short report of the program\'s findings is copied whole; the saved report is the long form', echt, async () => {
  const { seite, zu } = await echtAufbauen();
  try {
    await untersucht(seite);
    await seite.click('#discordKnopf');
    await warteBis(async () => (await seite.evaluate(() => window.__kopiert.length)) === 1);
    const [kopie] = await seite.evaluate(() => window.__kopiert);
    const kurz = await seite.evaluate(() => berichtText(true));
    assert.equal(ohneZeit(kopie), ohneZeit('```\n' + kurz + '\n```'));
    assert.ok(kurz.includes('\n🔴 Bildrate „45“ kennt OBS nicht\n🔴 Bilder gehen beim Zeichnen verloren (Grafikkarte überlastet)\n'), kurz);
    const [download] = await Promise.all([seite.waitForEvent('download'), seite.click('#berichtKnopf')]);
    assert.match(download.suggestedFilename(), /^OBS-Quorva-Bericht-\d{4}-\d\d-\d\d\.txt$/);
    const lang = await (async () => { const s = await download.createReadStream(); const t = []; for await (const c of s) t.push(c); return Buffer.concat(t).toString('utf8'); })();
    const zeilen = lang.split('\n');
    assert.equal(zeilen[1], 'OBS-Gesundheit: 56/100');
    assert.deepEqual(zeilen.slice(2, 5), ['', '## PC', '- Prozessor: AMD Ryzen 7 5800X 8-Core Processor (8 Kerne / 16 Threads)']);
    assert.ok(zeilen.includes('## Kameras') && zeilen.includes('- Facecam: 1920x1080 · 60 Bilder/s'));
    assert.ok(zeilen.includes('- Stream bzw. Aufnahme: x264 (Prozessor) · H264 · 1920x1080 · 6000 kbit/s'), lang);
    assert.ok(!zeilen.some((z) => z.startsWith('- Format')), 'recording rows are not in the report');
    const i = zeilen.indexOf('🔵 3 Quellen starten bei jedem Szenenwechsel neu');
    assert.deepEqual(zeilen.slice(i + 1, i + 5), ['   Bei diesen Quellen ist eingestellt, dass sie beim Umschalten neu geladen werden:',
      '   - „Alerts“ · Browser: „Browser aktualisieren, wenn Szene aktiv wird“', '   - „Alerts“ · Browser: „Quelle herunterfahren, wenn nicht sichtbar“',
      '   - „Facecam“ · Kamera: „Deaktivieren, wenn nicht angezeigt“ (Kamera startet jedes Mal neu)']);
    assert.match(zeilen[i + 5], /^ {3}→ Schaltet bei jeder angehakten Quelle genau die genannte OBS-Option ab/);
    assert.ok(zeilen.includes('🟢 Tonverzögerung in OBS: 42 ms'));
    assert.match(zeilen[zeilen.length - 1], /OBS Quorva.*Zelvo/);
  } finally { await zu(); }
});

// ---- against the stub ---------------------------------------------------------

test('stub: banners: text only, #hex colours, https pictures, dots that do not open the link', async () => {
  const banner = [
    { titel: { de: XSS, en: 'x' }, text: { de: XSS }, knopf: { de: XSS }, kicker: { de: XSS }, punkte: [{ de: XSS }, { de: '' }], link: 'https://zelvo.de/a',
      bild: 'http://example.invalid/bild.png', icon: XSS, farbe: ['red;background:url(https://example.invalid/)', '#12345g'] },
    { titel: { en: 'Nur Englisch' }, text: {}, knopf: {}, link: 'https://zelvo.de/b', bild: 'https://zelvo.de/bild.png', farbe: ['#22d3ee'] },
  ];
  const { stub, seite, zu } = await aufbauen({ routen: { status: { version: '0.9.12', gefunden: true, sammlung: 'S', profil: 'P', banner } } });
  try {
    await seite.waitForSelector('#banner:not([hidden])');
    assert.equal(await seite.evaluate(() => window.__x), undefined);
    assert.match(await seite.textContent('#banner'), /^<img src=x onerror=window.__x=1>/);
    assert.equal(await seite.$$eval('#banner .bchip', (l) => l.length), 1);
    assert.equal(await seite.$('#banner img.bild'), null);
    const stil = await seite.getAttribute('#banner .kachel', 'style');
    assert.match(stil, /#8b5cf6,#d946ef/);
    assert.doesNotMatch(stil, /url|red/);
    assert.equal(await seite.$$eval('#banner .punkte2 button', (l) => l.length), 2);
    await seite.click('#banner .punkte2 button[data-nr="1"]');
    assert.equal(await seite.textContent('#banner .btitel2'), 'Nur Englisch');
    assert.equal(await seite.getAttribute('#banner img.bild', 'src'), 'https://zelvo.de/bild.png');
    assert.equal(await seite.textContent('#banner .knopf'), 'Zelvo ↗');
    assert.equal(stub.von('link').length, 0);
    await seite.click('#banner .btitel2');
    await warteBis(async () => stub.von('link').length === 1);
    assert.deepEqual(stub.von('link')[0].json, { url: 'https://zelvo.de/b' });
  } finally { await zu(); }
});

test('stub: a single banner shows the logo, no dots and never rotates; several rotate every 10 s unless hovered', async () => {
  const eins = { titel: { de: 'Eins' }, text: { de: 't' }, knopf: { de: 'Los' }, link: 'https://zelvo.de' };
  const zwei = { ...eins, titel: { de: 'Zwei' } };
  let liste = [eins];
  const { seite, zu } = await aufbauen({ uhr: true, routen: { status: () => ({ version: '0.9.12', gefunden: true, sammlung: 'S', profil: 'P', banner: liste }) } });
  try {
    await seite.waitForSelector('#banner:not([hidden])');
    assert.equal(await seite.getAttribute('#banner img.blogo', 'src'), 'logo.svg');
    assert.equal(await seite.$('#banner .punkte2'), null);
    liste = [zwei, eins];   // later status answers do not replace the list
    await seite.clock.runFor(25000);
    assert.equal(await seite.textContent('#banner .btitel2'), 'Eins');
    await seite.evaluate(() => { bannerListe = [{ titel: { de: 'A' } }, { titel: { de: 'B' } }]; bannerNr = 0; bannerZeigen(); });
    await seite.clock.runFor(10100);
    assert.equal(await seite.textContent('#banner .btitel2'), 'B');
    await seite.hover('#banner .btitel2');
    await seite.clock.runFor(30000);
    assert.equal(await seite.textContent('#banner .btitel2'), 'B');
  } finally { await zu(); }
});

test('stub: banners that arrive with a later status are taken by the 3-second and 30-second polls', async () => {
  let mitBanner = false;
  const { stub, seite, zu } = await aufbauen({
    uhr: true,
    routen: { status: () => ({ version: '0.9.12', gefunden: true, sammlung: 'S', profil: 'P', banner: mitBanner ? [{ titel: { de: 'Spät' }, link: 'https://zelvo.de' }] : null }) },
  });
  try {
    assert.equal(await seite.isVisible('#banner'), false);
    await seite.clock.runFor(3500);
    assert.equal(await seite.isVisible('#banner'), false);
    mitBanner = true;
    const vorher = stub.von('status').length;
    await seite.clock.runFor(30000);
    await warteBis(async () => seite.isVisible('#banner'));
    assert.equal(await seite.textContent('#banner .btitel2'), 'Spät');
    assert.ok(stub.von('status').length > vorher);
    // a failing poll is ignored
    stub.setze('status', fehlerAntwort('weg'));
    await seite.clock.runFor(30000);
    assert.equal(await seite.isVisible('#fehlerBox'), false);
  } finally { await zu(); }
});
