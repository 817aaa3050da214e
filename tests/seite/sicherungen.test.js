'use strict';
// Backups tab, score history, share image, text report and banner.
const test = require('node:test');
const assert = require('node:assert/strict');
const { starteStub, fehlerAntwort } = require('./stub');
const { browserStarten, oeffnen, warteBis } = require('./hilfe');

const XSS = '<img src=x onerror=window.__x=1>';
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

// The report's first line carries the time of day to the second; two reports
// taken a moment apart differ only there.
const ohneZeit = (text) => text.replace(/ · Bericht [^\n]*/, ' · Bericht …');

const befund = (stufe, titel) => ({ id: titel, stufe, titel, was: 'was ' + titel, bereich: 'X', behebbar: false, vorgewaehlt: false,
  eintraege: [{ id: 'e', text: 'eintrag ' + titel, vorgewaehlt: false }], loesung: 'lösung ' + titel });

test('desktop backups can only be checked; the restore confirmation moves between cards', async () => {
  const { stub, seite, zu } = await aufbauen();
  try {
    await sicherungenTab(seite);
    assert.equal(await seite.textContent('#sicherungOrdner'), 'Ordner: C:\\Users\\Kim\\AppData\\Roaming\\obs-quorva\\Sicherungen');
    const knoepfe = await seite.$$eval('.sicherung', (l) => l.map((k) => [...k.querySelectorAll('button')].map((b) => b.textContent).join('+')));
    assert.deepEqual(knoepfe, ['Untersuchen+Wiederherstellen', 'Untersuchen+Wiederherstellen', 'Untersuchen']);
    assert.match(await seite.textContent('.sicherung:nth-child(2)'), /20\.02\.2025 09:00 · 3,9 MBOBS-Sicherung-2025-02-20_09-00-00\.zip/);
    await seite.click('.sicherung:nth-child(1) button[data-aktion="wieder"]');
    await seite.waitForSelector('.sicherung:nth-child(1) button[data-aktion="ja"]');
    assert.equal(await seite.$$eval('button[data-aktion="ja"]', (l) => l.length), 1);
    assert.match(await seite.textContent('.sicherung:nth-child(1)'), /OBS wird geschlossen\. Wirklich\?/);
    await seite.click('.sicherung:nth-child(2) button[data-aktion="wieder"]');
    await seite.waitForSelector('.sicherung:nth-child(2) button[data-aktion="ja"]');
    assert.equal(await seite.$$eval('button[data-aktion="ja"]', (l) => l.length), 1);
    await seite.click('button[data-aktion="nein"]');
    await warteBis(async () => (await seite.$$('button[data-aktion="ja"]')).length === 0);
    await seite.click('.sicherung:nth-child(2) button[data-aktion="wieder"]');
    await seite.click('button[data-aktion="ja"]');
    await seite.waitForSelector('.wieder-ok');
    assert.deepEqual(stub.von('wiederherstellen')[0].json, { datei: 'OBS-Sicherung-2025-02-20_09-00-00.zip' });
    assert.match(await seite.textContent('.sicherung:first-child'), /^✓ Wiederhergestellt\. Der Stand davor wurde sicherheitshalber auch gesichert/);
    assert.equal(await seite.$$eval('button[data-aktion="ja"]', (l) => l.length), 0);
  } finally { await zu(); }
});

test('a failed restore shows the message, clears the confirmation and reloads the list', async () => {
  const { stub, seite, zu } = await aufbauen({ routen: { wiederherstellen: fehlerAntwort('OBS ließ sich nicht schließen.') } });
  try {
    await sicherungenTab(seite);
    await seite.click('.sicherung:nth-child(1) button[data-aktion="wieder"]');
    await seite.click('button[data-aktion="ja"]');
    await warteBis(async () => (await seite.textContent('#fehlerBox')) === 'OBS ließ sich nicht schließen.');
    await warteBis(async () => (await seite.$$('button[data-aktion="ja"]')).length === 0);
    assert.ok(stub.von('sicherungen').length >= 3);
  } finally { await zu(); }
});

test('an empty backup list says how the first one comes about; checking a backup opens the view', async () => {
  const { stub, seite, zu } = await aufbauen({ locale: 'en-US' });
  try {
    await sicherungenTab(seite);
    await seite.click('.sicherung:nth-child(3) button[data-aktion="untersuchen"]');
    await seite.waitForSelector('#ansichtHinweis:not([hidden])');
    assert.deepEqual(stub.von('ansehen-sicherung')[0].json, { datei: 'obs-backup.zip' });
    assert.match(await seite.textContent('#ansichtHinweis'), /^View only: obs-backup\.zip \(OBS started 14:07\)/);
    assert.equal(await seite.getAttribute('button[data-seite="untersuchung"]', 'aria-current'), 'true');
    stub.setze('sicherungen', { ordner: '/home/kim/.config/obs-quorva/Sicherungen', liste: [] });
    await seite.click('button[data-seite="sicherungen"]');
    await warteBis(async () => /No backups yet/.test(await seite.textContent('#sicherungListe')));
    assert.equal(await seite.textContent('#sicherungListe'), 'No backups yet. The first one is created automatically the first time you click “Fix”.');
  } finally { await zu(); }
});

test('backup texts from a foreign zip stay text', async () => {
  const { seite, zu } = await aufbauen({
    routen: { sicherungen: { ordner: XSS, liste: [{ datei: XSS, name: XSS, zeit: XSS, grund: XSS, groesse: XSS }] } },
  });
  try {
    await sicherungenTab(seite);
    await seite.click('button[data-aktion="wieder"]');
    await seite.waitForSelector('button[data-aktion="ja"]');
    assert.equal(await seite.evaluate(() => window.__x), undefined);
    assert.match(await seite.textContent('.sicherung'), /<img src=x onerror=window.__x=1> · <img src=x/);
  } finally { await zu(); }
});

test('the history line compares with the previous score; a single entry shows only the share button', async () => {
  const verlauf = [
    { zeit: '2025-03-01T10:00:00+01:00', punkte: 40 }, { zeit: '2025-03-04T11:00:00+01:00', punkte: 55 }, { zeit: '2025-03-05T14:07:33+01:00', punkte: 70 },
  ];
  const { stub, seite, zu } = await aufbauen({
    routen: { untersuchen: { befunde: [befund('rot', 'A'), befund('rot', 'B')], ausgeblendet: [], setup: null, verlauf } },
  });
  try {
    await seite.click('#startKnopf');
    await seite.waitForSelector('#verlauf svg');
    assert.equal(await seite.textContent('#verlauf'), 'Vorher 55 (04.03.) → jetzt 70 +15 · Start 40🎉 Score teilen');
    assert.equal(await seite.getAttribute('#verlauf polyline', 'points'), '3.0,19.8 75.0,15.6 147.0,11.4');
    stub.setze('untersuchen', { befunde: [befund('rot', 'A'), befund('rot', 'B')], ausgeblendet: [], setup: null, verlauf: verlauf.slice(2) });
    await seite.click('#nochmalKnopf');
    await warteBis(async () => (await seite.$('#verlauf svg')) === null);
    assert.equal(await seite.textContent('#verlauf'), '🎉 Score teilen');
  } finally { await zu(); }
});

test('the share image is a 1080 × 1080 PNG with the improvement headline', async () => {
  const { seite, zu } = await aufbauen({
    routen: { untersuchen: { befunde: [befund('rot', 'A'), befund('gelb', 'B'), befund('gelb', 'C'), befund('info', 'D')], ausgeblendet: [], setup: null,
      verlauf: [{ zeit: '2025-03-01T10:00:00+01:00', punkte: 40 }, { zeit: '2025-03-05T10:00:00+01:00', punkte: 72 }] } },
  });
  try {
    await seite.click('#startKnopf');
    await seite.waitForSelector('#teilenKnopf');
    assert.equal(await seite.evaluate(() => letzterScore), 72);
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
    assert.ok(texte.includes('Von 40 auf 72 verbessert'), texte.join('|'));
    assert.ok(texte.includes('72') && texte.includes('MEIN OBS-SCORE'));
    await seite.click('#bildKopieren');
    await warteBis(async () => (await seite.textContent('#bildKopieren')) === '✓ Kopiert, einfach in Discord oder X einfügen');
    assert.deepEqual(await seite.evaluate(() => window.__kopiert), ['image/png']);
    await seite.click('#teilenDialog', { position: { x: 5, y: 5 } });
    assert.equal(await seite.isVisible('#teilenDialog'), false);
  } finally { await zu(); }
});

test('the Discord copy of a long report is cut at 1900 to 1880 characters and fenced', async () => {
  const viele = Array.from({ length: 60 }, (_, i) => befund('gelb', `Ein ziemlich langer Befundtitel Nummer ${i} mit etwas Text`));
  const { seite, zu } = await aufbauen({ routen: { untersuchen: { befunde: viele, ausgeblendet: [], setup: null, verlauf: [] } } });
  try {
    await seite.click('#startKnopf');
    await seite.waitForSelector('#ergebnis:not([hidden])');
    const kurz = await seite.evaluate(() => berichtText(true));
    assert.ok(kurz.length > 1900);
    await seite.click('#discordKnopf');
    await warteBis(async () => (await seite.textContent('#discordKnopf')) === '✓ Kopiert');
    const [text] = await seite.evaluate(() => window.__kopiert);
    assert.equal(ohneZeit(text), ohneZeit('```\n' + kurz.slice(0, 1880) + '\n…\n```'));
    assert.ok(text.length < 2000);
    assert.match(kurz, /^OBS Quorva 0\.9\.12 · Bericht /);
    assert.match(kurz, /\nOBS-Gesundheit: 5\/100\n/);
    assert.doesNotMatch(kurz, /eintrag|lösung/);
  } finally { await zu(); }
});

test('a short report is copied whole; the saved report is the long form', async () => {
  const { seite, zu } = await aufbauen();
  try {
    await seite.click('#startKnopf');
    await seite.waitForSelector('#ergebnis:not([hidden])');
    await seite.click('#discordKnopf');
    await warteBis(async () => (await seite.evaluate(() => window.__kopiert.length)) === 1);
    const [kopie] = await seite.evaluate(() => window.__kopiert);
    const kurz = await seite.evaluate(() => berichtText(true));
    assert.equal(ohneZeit(kopie), ohneZeit('```\n' + kurz + '\n```'));
    const [download] = await Promise.all([seite.waitForEvent('download'), seite.click('#berichtKnopf')]);
    assert.match(download.suggestedFilename(), /^OBS-Quorva-Bericht-\d{4}-\d\d-\d\d\.txt$/);
    const lang = await (async () => { const s = await download.createReadStream(); const t = []; for await (const c of s) t.push(c); return Buffer.concat(t).toString('utf8'); })();
    const zeilen = lang.split('\n');
    assert.equal(zeilen[1], 'OBS-Gesundheit: 56/100');
    assert.deepEqual(zeilen.slice(2, 5), ['', '## PC', '- Prozessor: AMD Ryzen 7 5800X (8 Kerne / 16 Threads)']);
    assert.ok(zeilen.includes('## Kameras'));
    assert.ok(zeilen.includes('- Stream bzw. Aufnahme: NVENC (Grafikkarte) · h264 · 1920x1080 · 6000 kbit/s · Preset P7 · Multipass (fullres)'));
    assert.ok(!zeilen.some((z) => z.startsWith('- Format')), 'recording rows are not in the report');
    const i = zeilen.indexOf('🔴 3 Browserquellen laufen mit 60 FPS');
    assert.deepEqual(zeilen.slice(i, i + 6), ['🔴 3 Browserquellen laufen mit 60 FPS', '   Alerts, Chat und Overlay zeichnen 60-mal pro Sekunde neu.',
      '   - Alerts', '   - Chat', '   - Overlay', '   → Stellt die ausgewählten Browserquellen auf 30 FPS.']);
    assert.ok(zeilen.includes('🟢 Spielmodus ist an'));
    assert.match(zeilen[zeilen.length - 1], /OBS Quorva.*Zelvo/);
  } finally { await zu(); }
});

test('banners: text only, #hex colours, https pictures, dots that do not open the link', async () => {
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

test('a single banner shows the logo, no dots and never rotates; several rotate every 10 s unless hovered', async () => {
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

test('banners that arrive with a later status are taken by the 3-second and 30-second polls', async () => {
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
