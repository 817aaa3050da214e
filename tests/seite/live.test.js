'use strict';
// The live-test tab against the stub's live routes, for what a real OBS cannot show here (live_obs.test.js has the rest).
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { starteStub, fehlerAntwort } = require('./stub');
const { browserStarten, oeffnen, warteBis } = require('./hilfe');

const XSS = '<img src=x onerror=window.__x=1>';
// Exact values, failures on demand, switching remote control on, and the sync test on recordings with a
// known offset (made with the ffmpeg commands beside them).
const FIXTURES = path.join(__dirname, '..', 'fixtures', 'seite');
let browser;
test.before(async () => { browser = await browserStarten(); });
test.after(async () => { await browser.aufraeumen(); });

async function liveTab(optionen = {}) {
  const stub = await starteStub(optionen);
  const ctx = await browser.kontext({ locale: optionen.locale });
  const seite = await oeffnen(ctx, stub);
  await seite.click('button[data-seite="live"]');
  await warteBis(async () => !/Verbinde/.test(await seite.textContent('#liveStand')));
  return { stub, seite, zu: async () => { await ctx.close(); await stub.close(); } };
}

const szene = (name, ms, teil = {}) => ({ name, ms, quellen: 5, browser: 0, kameras: 0, filter: 0, ruckler: 0, ...teil });

test('remote control off: only the switch-on button, which restarts OBS and shows the cards', async () => {
  let an = false;
  const { stub, seite, zu } = await liveTab({
    routen: {
      'live/status': () => (an ? { bereit: true, grund: '', text: '', streamt: true, nimmt: false, szene: 'Gameplay' }
        : { bereit: false, grund: 'ws-aus', text: 'Die Fernsteuerung von OBS ist aus.', streamt: false, nimmt: false, szene: '' }),
      'live/einschalten': () => { an = true; return { bereit: true }; },
    },
  });
  try {
    assert.equal(await seite.isVisible('#wsKnopf'), true);
    assert.equal(await seite.isVisible('#liveKarten'), false);
    assert.equal(await seite.textContent('#liveStand'), 'Die Fernsteuerung von OBS ist aus.');
    assert.equal(await seite.isVisible('#leiste'), false);
    await seite.click('#wsKnopf');
    await seite.waitForSelector('#liveKarten:not([hidden])');
    const ein = stub.von('live/einschalten')[0];
    assert.equal(ein.methode, 'POST');
    assert.equal(ein.query.get('starten'), '1');
    assert.deepEqual(ein.json, {});
    assert.equal(await seite.isVisible('#wsKnopf'), false);
    assert.equal(await seite.textContent('#liveStand'), 'Verbunden. Szene auf Sendung: „Gameplay“ · du bist LIVE');
    await warteBis(async () => (await seite.$$eval('#syncQuelle option', (l) => l.length)) === 2);
    assert.deepEqual(await seite.$$eval('#syncQuelle option', (l) => l.map((o) => o.textContent)),
      ['Mikrofon (Versatz 0 ms)', 'Desktop-Audio (Versatz 120 ms)']);
  } finally { await zu(); }
});

test('the performance test draws one bar per second against the budget', async () => {
  const { stub, seite, zu } = await liveTab();
  try {
    await seite.click('#leistungKnopf');
    await seite.waitForSelector('#leistungAus .diagramm');
    assert.deepEqual(stub.von('live/leistung')[0].json, {});
    const balken = await seite.$$eval('#leistungAus .diagramm i', (l) => l.map((i) => [i.className, i.style.height, i.title]));
    assert.equal(balken.length, 30);
    // budget 16.67: 14.2 is above 80 %, 9.5 above 50 %, 3.1 below
    assert.deepEqual(balken.slice(0, 5).map((b) => b[0]), ['gruen', 'gruen', 'gelb-bg', 'rot-bg', 'gruen']);
    assert.equal(balken[3][1], `${(14.2 / 20.004 * 60).toFixed(1)}px`);
    assert.equal(balken[3][2], '14,2 ms');
    assert.match(await seite.textContent('#leistungAus'), /Zeitfenster pro Bild: 16,7 ms · Prozessor 23 %/);
    assert.match(await seite.textContent('#leistungAus .befund'), /Kurze Lastspitzen/);
    assert.equal(await seite.isDisabled('#leistungKnopf'), false);
  } finally { await zu(); }
});

test('a budget of 0 gives no NaN bars, a failure an error block in the card', async () => {
  const { stub, seite, zu } = await liveTab({
    routen: { 'live/leistung': { budgetMs: 0, renderMs: [0, 0, 0], cpu: 0, befunde: [] } },
  });
  try {
    await seite.click('#leistungKnopf');
    await seite.waitForSelector('#leistungAus .diagramm');
    const html = await seite.innerHTML('#leistungAus');
    assert.doesNotMatch(html, /NaN|Infinity/);
    assert.deepEqual(await seite.$$eval('#leistungAus .diagramm i', (l) => l.map((i) => i.style.height)), ['3px', '3px', '3px']);
    stub.setze('live/leistung', fehlerAntwort('OBS ist geschlossen. ' + XSS));
    await seite.click('#leistungKnopf');
    await seite.waitForSelector('#leistungAus .fehlerblock');
    assert.equal(await seite.textContent('#leistungAus .fehlerblock'), 'OBS ist geschlossen. ' + XSS);
    assert.equal(await seite.evaluate(() => window.__x), undefined);
    // scenes with a budget of 0 neither
    stub.setze('live/szenen', { budgetMs: 0, hinweis: '', szenen: [szene('A', 0), szene('B', 0)] });
    await seite.click('#szenenKnopf');
    await seite.waitForSelector('#szenenAus .szene');
    assert.doesNotMatch(await seite.innerHTML('#szenenAus'), /NaN|Infinity/);
  } finally { await zu(); }
});

test('scene verdicts, notable scenes and the time estimate follow the measured shares', async () => {
  const faelle = [
    // 79.6 % of the budget rounds to 80 and gets the strongest verdict
    { szenen: [szene('Spiel', 0.796 * 20, { quellen: 10, filter: 5 })], budget: 20, urteil: /„Spiel“ braucht 80 % .*Da gehen Bilder verloren/, knopf: '„Spiel“ zerlegen', min: '1 min' },
    { szenen: [szene('Spiel', 11, { quellen: 40, filter: 20 }), szene('Chat', 1)], budget: 20, urteil: /„Spiel“ braucht 55 % .*Das wird eng/, knopf: '„Spiel“ zerlegen', min: '2 min' },
    // none reaches a quarter and none hitches: the three most expensive are notable
    { szenen: [szene('A', 4), szene('B', 3), szene('C', 2), szene('D', 1)], budget: 20, urteil: /„A“ braucht nur 20 % .*Grundlast ist in Ordnung/, knopf: 'Alle 3 auffälligen Szenen zerlegen', min: '1 min · A, B, C' },
    { szenen: [szene('A', 4), szene('B', 3, { ruckler: 2 }), szene('C', 1, { ruckler: 5 })], budget: 20, urteil: /2 Szenen ruckeln beim Umschalten/, knopf: 'Alle 2 auffälligen Szenen zerlegen', min: 'B, C' },
  ];
  const { stub, seite, zu } = await liveTab();
  try {
    for (const f of faelle) {
      stub.setze('live/szenen', { budgetMs: f.budget, hinweis: '', szenen: f.szenen });
      await seite.click('#szenenKnopf');
      await seite.waitForSelector('#zerlegenAlle');
      assert.match(await seite.textContent('#szenenAus .auswertung p'), f.urteil);
      assert.equal(await seite.textContent('#zerlegenAlle'), f.knopf);
      assert.match(await seite.textContent('#szenenAus .auswertung'), new RegExp(f.min));
      await seite.evaluate(() => { document.getElementById('szenenAus').innerHTML = ''; });
    }
    // hitches: red from 3 frames on, yellow below
    assert.deepEqual(await seite.evaluate(() => { document.getElementById('szenenKnopf').click(); return null; }), null);
    await seite.waitForSelector('#szenenAus .szene');
    assert.deepEqual(await seite.$$eval('#szenenAus .szene .klein[class*="farbe"]', (l) => l.map((e) => e.className.split(' ').pop())), ['warn-farbe', 'rot-farbe']);
  } finally { await zu(); }
});

test('the summary of a breakdown run says where cleaning up pays off most, in both languages', async () => {
  const antwort = { szene: 'A', basisMs: 4, budgetMs: 16.67, dauer: 5, punkte: [{ pfad: 'Blur', art: 'filter', ms: 2 }], neustart: [] };
  for (const [locale, zeile] of [['de-DE', 'Die größten Zeitfresser. Hier lohnt sich Aufräumen am meisten:'],
    ['en-US', 'The biggest time eaters. Cleaning up here pays off the most:']]) {
    const { seite, zu } = await liveTab({
      locale,
      routen: {
        'live/szenen': { budgetMs: 16.67, hinweis: '', szenen: [szene('A', 4, { ruckler: 1 }), szene('B', 3, { ruckler: 1 })] },
        'live/zerlegen': (a) => ({ ...antwort, szene: a.json.szene }),
      },
    });
    try {
      await seite.click('#szenenKnopf');
      await seite.click('#zerlegenAlle');
      await seite.waitForSelector('#zerlegAus .auswertung');
      assert.match(await seite.textContent('#zerlegAus .auswertung'), new RegExp(zeile.replace(/[.:]/g, '\\$&')));
    } finally { await zu(); }
  }
});

test('breaking down all notable scenes sums up the costs across scenes', async () => {
  const antworten = {
    Gameplay: { szene: 'Gameplay', basisMs: 9.81, budgetMs: 16.67, dauer: 24, punkte: [
      { pfad: 'Facecam › Blur', art: 'filter', ms: 2.5 }, { pfad: 'Alerts', art: 'quelle', ms: 1.35 }, { pfad: 'Overlay-Szene', art: 'szene', ms: 3 }],
    neustart: [{ pfad: 'Overlay-Szene › Intro', art: 'Neu starten, wenn aktiv', ms: 0 }] },
    Chat: { szene: 'Chat', basisMs: 5, budgetMs: 16.67, dauer: 12, punkte: [{ pfad: 'Ecke › Facecam › Blur', art: 'filter', ms: 3.1 }],
      neustart: [{ pfad: 'Intro', art: 'Neu starten, wenn aktiv', ms: 0 }] },
  };
  const { stub, seite, zu } = await liveTab({
    routen: {
      'live/szenen': { budgetMs: 16.67, hinweis: 'Während der Messung nicht umschalten.', szenen: [szene('Gameplay', 9.8, { ruckler: 3 }), szene('Chat', 5), szene('Pause', 1)] },
      'live/zerlegen': (a) => antworten[a.json.szene],
    },
  });
  try {
    await seite.click('#szenenKnopf');
    await seite.waitForSelector('#zerlegenAlle');
    assert.match(await seite.textContent('#szenenAus'), /Während der Messung nicht umschalten\./);
    await seite.click('#zerlegenAlle');
    await seite.waitForSelector('#zerlegAus .auswertung');
    assert.deepEqual(stub.von('live/zerlegen').map((a) => a.json), [{ szene: 'Gameplay' }, { szene: 'Chat' }]);
    const summe = await seite.$$eval('#zerlegAus .auswertung ol li', (l) => l.map((li) => li.querySelector('b').textContent + '|' + li.textContent));
    assert.equal(summe.length, 2);
    assert.match(summe[0], /^Facecam › Blur\|Facecam › Blur 3,10 msin Gameplay, Chat/);
    assert.match(summe[0], /Weichzeichner/);
    assert.match(summe[1], /^Alerts\|Alerts 1,35 msin Gameplay/);
    assert.match(await seite.textContent('#zerlegAus .auswertung'), /1 Quelle startet beim Umschalten neu/);
    // with two results, both scene results start closed
    assert.deepEqual(await seite.$$eval('#zerlegAus details.zerlegung', (l) => l.map((d) => d.open)), [false, false]);
    assert.match(await seite.textContent('#zerlegAus details.zerlegung summary'), /Gameplay 9,81 ms von 16,7 ms · gemessen in 24 s/);
    assert.equal(await seite.isDisabled('#szenenKnopf'), false);
  } finally { await zu(); }
});

test('a breakdown run stops at the first failing scene and keeps the ones before', async () => {
  const { stub, seite, zu } = await liveTab({
    routen: {
      'live/szenen': { budgetMs: 16.67, hinweis: '', szenen: [szene('Eins', 9, { ruckler: 1 }), szene('Zwei', 8, { ruckler: 1 }), szene('Drei', 7, { ruckler: 1 })] },
      'live/zerlegen': (a) => (a.json.szene === 'Zwei' ? fehlerAntwort('OBS antwortet nicht.')
        : { szene: a.json.szene, basisMs: 1, budgetMs: 16.67, dauer: 3, punkte: [], neustart: [] }),
    },
  });
  try {
    await seite.click('#szenenKnopf');
    await seite.click('#zerlegenAlle');
    await seite.waitForSelector('#zerlegAus .fehlerblock');
    assert.equal(stub.von('live/zerlegen').length, 2);
    assert.equal(await seite.textContent('#zerlegAus .fehlerblock'), 'OBS antwortet nicht.');
    assert.match(await seite.textContent('#zerlegAus details.zerlegung'), /Kein einzelnes Teil kostet messbar Zeit \(alles unter 0,15 ms\)\./);
    // a single scene without restarting sources: no summary box, the result open
    await seite.click('#szenenAus button[data-z="2"]');
    await warteBis(async () => stub.von('live/zerlegen').length === 3);
    await seite.waitForSelector('#zerlegAus details.zerlegung[open]');
    assert.equal(await seite.$('#zerlegAus .auswertung'), null);
  } finally { await zu(); }
});

test('the audio check lists every source with its level, or says none had any', async () => {
  const { stub, seite, zu } = await liveTab({ locale: 'en-US' });
  try {
    await seite.click('#tonKnopf');
    await seite.waitForSelector('#tonAus .tonzeile');
    assert.deepEqual(await seite.$$eval('#tonAus .tonzeile', (l) => l.map((z) => z.textContent)),
      ['Mikrofon · peak -3.2 dBWell balanced.', 'Desktop-Audio · peak -0.1 dBClipping. Turn it down by 6 dB.']);
    assert.deepEqual(await seite.$$eval('#tonAus .tonzeile .punkt', (l) => l.map((p) => p.className)), ['punkt gut', 'punkt rot']);
    stub.setze('live/ton', { quellen: [] });
    await seite.click('#tonKnopf');
    await warteBis(async () => (await seite.textContent('#tonAus')) === 'No audio source had any level. Is something muted?');
  } finally { await zu(); }
});

test('the sync test measures the committed recording within 10 ms and offers the offset', async () => {
  const { stub, seite, zu } = await liveTab();
  try {
    stub.setzeLiveDatei(path.join(FIXTURES, 'sync-aufnahme.mp4'), '0123456789abcdef01234567');
    stub.setze('live/sync-aufnahme', { url: '/live-datei?k=0123456789abcdef01234567', pfad: '/tmp/sync.mp4' });
    await warteBis(async () => (await seite.$$eval('#syncQuelle option', (l) => l.length)) === 2);
    await seite.click('#syncKnopf');
    await seite.waitForSelector('#syncAus .auswertung', { timeout: 60000 });
    const urteil = await seite.textContent('#syncAus .auswertung b');
    const m = /^Dein Ton kommt (\d+) ms NACH dem Bild\.$/.exec(urteil);
    assert.ok(m, urteil);
    const ms = Number(m[1]);
    assert.ok(Math.abs(ms - 120) <= 10, `offset ${ms}`);
    assert.match(await seite.textContent('#syncAus .auswertung .leise'), /^[3-7] Messpunkte, Streuung ±\d+ ms\.$/);
    const angebot = /^Versatz von „Mikrofon“ auf (-\d+) ms setzen \(jetzt 0 ms\)$/.exec(await seite.textContent('#versatzKnopf'));
    assert.ok(angebot && Math.abs(Number(angebot[1]) + ms) <= 1);
    const vorher = stub.von('live/tonquellen').length;
    await seite.click('#versatzKnopf');
    await warteBis(async () => (await seite.textContent('#versatzKnopf')) === '✓ Gesetzt. Zur Kontrolle einfach nochmal messen.');
    assert.equal(await seite.isDisabled('#versatzKnopf'), true);
    const gesetzt = stub.von('live/versatz')[0].json;
    assert.equal(gesetzt.quelle, 'Mikrofon');
    assert.ok(Math.abs(gesetzt.ms + ms) <= 1);
    await warteBis(async () => stub.von('live/tonquellen').length > vorher);
    // synctest.js defines exactly one global
    const neu = await seite.evaluate(async () => {
      const f = document.createElement('iframe');
      document.body.appendChild(f);
      const w = f.contentWindow;
      const vorher = new Set(Object.getOwnPropertyNames(w));
      const sk = w.document.createElement('script');
      sk.src = '/synctest.js';
      await new Promise((ok) => { sk.onload = ok; w.document.head.appendChild(sk); });
      return Object.getOwnPropertyNames(w).filter((k) => !vorher.has(k));
    });
    assert.deepEqual(neu, ['syncAnalyse']);
  } finally { await zu(); }
});

test('a recording with two beeps only shows the advice as an error block and no offer', async () => {
  const { stub, seite, zu } = await liveTab();
  try {
    stub.setzeLiveDatei(path.join(FIXTURES, 'sync-zwei-pieps.mp4'), 'aaaaaaaaaaaaaaaaaaaaaaaa');
    stub.setze('live/sync-aufnahme', { url: '/live-datei?k=aaaaaaaaaaaaaaaaaaaaaaaa', pfad: '/tmp/sync.mp4' });
    await seite.click('#syncKnopf');
    await seite.waitForSelector('#syncAus .fehlerblock', { timeout: 60000 });
    assert.match(await seite.textContent('#syncAus .fehlerblock'), /^Zu wenige Pieptöne gefunden \(2\)\. .*Zu wenige Blitze gefunden \([0-2]\)\./);
    assert.equal(await seite.$('#versatzKnopf'), null);
    // a recording that cannot be fetched fails with the HTTP status
    stub.setze('live/sync-aufnahme', { url: '/live-datei?k=falsch', pfad: '' });
    await seite.click('#syncKnopf');
    await warteBis(async () => (await seite.textContent('#syncAus')) === 'HTTP 403');
    // an address outside the program's recording route is not fetched at all
    stub.setze('live/sync-aufnahme', { url: 'https://example.invalid/x.mp4', pfad: '' });
    await seite.click('#syncKnopf');
    await warteBis(async () => (await seite.textContent('#syncAus')) === 'Unbekannter Fehler');
    assert.equal(await seite.isDisabled('#syncKnopf'), false);
  } finally { await zu(); }
});

test('names from OBS stay text everywhere in the live tab', async () => {
  const { seite, zu } = await liveTab({
    routen: {
      'live/status': { bereit: true, grund: '', text: '', streamt: false, nimmt: false, szene: XSS },
      'live/szenen': { budgetMs: 16.67, hinweis: XSS, szenen: [szene(XSS, 9, { ruckler: 1 })] },
      'live/zerlegen': { szene: XSS, basisMs: 1, budgetMs: 16.67, dauer: 1, punkte: [{ pfad: XSS + ' › ' + XSS, art: 'filter', ms: 1 }], neustart: [{ pfad: XSS, art: XSS, ms: 0 }] },
      'live/ton': { quellen: [{ name: XSS, spitzeDb: -1, stufe: XSS, text: XSS }] },
      'live/tonquellen': { quellen: [{ name: XSS, versatz: 0 }] },
    },
  });
  try {
    await seite.click('#szenenKnopf');
    await seite.click('#zerlegenAlle');
    await seite.waitForSelector('#zerlegAus details.zerlegung');
    await seite.click('#tonKnopf');
    await seite.waitForSelector('#tonAus .tonzeile');
    await seite.waitForTimeout(200);
    assert.equal(await seite.evaluate(() => window.__x), undefined);
    assert.match(await seite.textContent('#liveStand'), /<img src=x/);
    assert.match(await seite.textContent('#szenenAus'), /<img src=x onerror=window.__x=1> › <img src=x/);
    assert.equal(await seite.$$eval('img', (l) => l.filter((i) => i.getAttribute('src') === 'x').length), 0);
    assert.equal(await seite.$eval('#syncQuelle option', (o) => o.value), XSS);
  } finally { await zu(); }
});
