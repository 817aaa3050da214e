'use strict';
// The examination tab: frame, API client, start view, results, file view and repair overlay.
const test = require('node:test');
const assert = require('node:assert/strict');
const { starteStub, fehlerAntwort } = require('./stub');
const { sechsBefunde } = require('./fixtures');
const { browserStarten, oeffnen, warteBis } = require('./hilfe');

const XSS = '<img src=x onerror=window.__x=1>';
let browser;
test.before(async () => { browser = await browserStarten(); });
test.after(async () => { await browser.aufraeumen(); });

// Starts a stub and a page; the caller closes both with zu().
async function aufbauen(optionen = {}) {
  const stub = await starteStub(optionen);
  const ctx = await browser.kontext({ locale: optionen.locale });
  const seite = await oeffnen(ctx, stub, optionen);
  return { stub, ctx, seite, zu: async () => { await ctx.close(); await stub.close(); } };
}

async function untersucht(seite) {
  await seite.click('#startKnopf');
  await seite.waitForSelector('#ergebnis:not([hidden])');
}

const leisteText = (seite) => seite.textContent('#leisteInhalt');

test('an English browser sends the token and X-Sprache en and shows the English texts', async () => {
  const { stub, seite, zu } = await aufbauen({ locale: 'en-US' });
  try {
    await untersucht(seite);
    await seite.click('button[data-seite="sicherungen"]');
    await seite.waitForSelector('.sicherung');
    const anfragen = stub.anfragen;
    assert.ok(anfragen.length >= 3);
    for (const a of anfragen) {
      assert.equal(a.headers['x-quorva'], stub.token, a.route);
      assert.equal(a.headers['x-sprache'], 'en', a.route);
      assert.equal(a.abgewiesen, undefined);
    }
    assert.equal(await seite.getAttribute('html', 'lang'), 'en');
    assert.equal((await seite.textContent('#startKnopf')).trim(), 'Check now');
    assert.equal(await seite.textContent('#start h1'), 'How is your OBS doing?');
    assert.match(await seite.textContent('footer'), /Everything stays on your PC, nothing is uploaded\./);
    assert.match(await seite.textContent('#note'), /Needs care/);
    assert.match(await seite.textContent('#reiter'), /Checkup\s+Live test\s+Backups/);
    assert.match(await seite.textContent('#sicherungListe'), /Restore/);
    assert.deepEqual(seite.fehlerListe, []);
  } finally { await zu(); }
});

test('a German browser gets the German texts and sends X-Sprache de', async () => {
  const { stub, seite, zu } = await aufbauen({ locale: 'de-DE' });
  try {
    assert.equal((await seite.textContent('#startKnopf')).trim(), 'Jetzt untersuchen');
    assert.equal(await seite.textContent('#version'), 'Version 0.9.12');
    assert.equal(await seite.textContent('#info'), 'Gefunden: Szenensammlung „Hauptstream“, Profil „Twitch“ · OBS läuft gerade');
    assert.equal(stub.von('status')[0].headers['x-sprache'], 'de');
    assert.equal(stub.von('status')[0].methode, 'GET');
  } finally { await zu(); }
});

test('an internal build gets the Windows tab; the update offer downloads and restarts', async () => {
  const { stub, seite, zu } = await aufbauen({
    routen: {
      status: { version: '0.9.12', intern: true, gefunden: true, obsLaeuft: false, sammlung: 'S', profil: 'P', hinweis: 'Hinweis', neueApp: 'intern 2025-03-05' },
      'selbst-update': fehlerAntwort('Download fehlgeschlagen.'),
    },
  });
  try {
    assert.equal(await seite.textContent('#winReiter'), 'Windows');
    assert.equal(await seite.textContent('#hinweisBox'), 'HinweisEs gibt eine neue Version (intern 2025-03-05). Jetzt aktualisieren');
    await seite.click('#updateKnopf');
    await warteBis(async () => (await seite.textContent('#fehlerBox')) === 'Download fehlgeschlagen.');
    assert.deepEqual(stub.von('selbst-update')[0].json, {});
    assert.equal(await seite.textContent('#updateKnopf'), 'Jetzt aktualisieren');
    assert.equal(await seite.isDisabled('#updateKnopf'), false);
    await Promise.all([seite.waitForURL(/\/win\/#/), seite.click('#winReiter')]);
    assert.equal(new URL(seite.url()).hash, '#' + stub.token);
  } finally { await zu(); }
});

test('a page opened without the right token shows "Unbekannter Fehler"', async () => {
  const { stub, seite, zu } = await aufbauen({ ohneToken: true });
  try {
    assert.equal(await seite.textContent('#fehlerBox'), 'Unbekannter Fehler');
    assert.equal(stub.anfragen[0].abgewiesen, true);
  } finally { await zu(); }
});

test('without an OBS the chooser opens, searches deeply and takes the automatic choice', async () => {
  let gefunden = false;
  const { stub, seite, zu } = await aufbauen({
    routen: {
      status: () => (gefunden ? { version: '0.9.12', gefunden: true, obsLaeuft: false, portable: true, obsOrdner: 'D:\\OBS', sammlung: 'S', profil: 'P' }
        : { version: '0.9.12', gefunden: false, obsLaeuft: false, fehler: 'Kein OBS gefunden.' }),
      installationen: (a) => {
        if (a.query.get('suchen') === '1') gefunden = true;
        return { liste: [{ art: 'portable', programm: 'D:\\OBS', ordner: 'D:\\OBS\\config\\obs-studio', name: 'Portable: D:\\OBS', laeuft: false, aktiv: gefunden, logZeit: '' }] };
      },
    },
  });
  try {
    await warteBis(async () => !(await seite.isDisabled('#startKnopf')));
    assert.equal(await seite.isVisible('#waehler'), true);
    assert.equal(stub.von('installationen')[0].query.get('suchen'), '1');
    assert.equal(stub.von('status').length, 2);
    assert.match(await seite.textContent('#info'), /^Portables OBS \(D:\\OBS\) · Gefunden/);
    assert.match(await seite.textContent('#waehlerListe'), /Portabel · D:\\OBS ✓/);
  } finally { await zu(); }
});

test('choosing an installation sends its folder, the standard one the empty path', async () => {
  const { stub, seite, zu } = await aufbauen();
  try {
    await seite.click('#waehlerLink');
    await seite.waitForSelector('.installation');
    assert.equal(stub.von('installationen')[0].query.get('suchen'), null);
    await seite.click('.installation[data-i="1"]');
    await warteBis(async () => (await seite.textContent('#waehlerMeldung')) === 'Umgestellt.');
    await seite.click('.installation[data-i="0"]');
    await warteBis(async () => stub.von('installation').length === 2);
    assert.deepEqual(stub.von('installation').map((a) => a.json), [{ pfad: 'D:\\OBS-Portable' }, { pfad: '' }]);
    stub.setze('installation', fehlerAntwort('Dort liegt kein portables OBS.'));
    await seite.click('.installation[data-i="0"]');
    await warteBis(async () => (await seite.textContent('#waehlerMeldung')) === 'Dort liegt kein portables OBS.');
    // the folder picker: cancelling clears the line, a pick switches and reloads the status
    await seite.click('#ordnerKnopf');
    await warteBis(async () => stub.von('installation-ordner').length === 1 && (await seite.textContent('#waehlerMeldung')) === '');
    assert.deepEqual(stub.von('installation-ordner')[0].json, {});
    const vorher = stub.von('status').length;
    stub.setze('installation-ordner', (a) => require('./fixtures').fixtures().installation(a));
    await seite.click('#ordnerKnopf');
    await warteBis(async () => (await seite.textContent('#waehlerMeldung')) === 'Umgestellt.' && stub.von('status').length > vorher);
    // the deep search reports whether a portable OBS is among the found ones
    await seite.click('#sucheKnopf');
    await warteBis(async () => (await seite.textContent('#waehlerMeldung')) === 'Fertig. Tippe das OBS an, das untersucht werden soll.');
    assert.equal(stub.von('installationen').pop().query.get('suchen'), '1');
  } finally { await zu(); }
});

test('2 red, 3 yellow and 1 info finding give 56 and "Braucht Pflege" with the pre-selection rules', async () => {
  const { seite, zu } = await aufbauen();
  try {
    await untersucht(seite);
    await warteBis(async () => (await seite.textContent('#ringZahl')) === '56');
    assert.match(await seite.textContent('#note'), /Braucht Pflege/);
    assert.equal(await seite.textContent('#kopfTitel'), 'Hier geht deutlich Leistung verloren');
    assert.equal(await seite.textContent('#kopfZeile'), '2 Punkte kosten dich spürbar Leistung, 3 sollten geändert werden.');
    assert.equal(await seite.textContent('#chips'), '2 Wichtig3 Sollte man ändern1 Tipp1 In Ordnung');
    // pre-selected with one pre-selected entry: only that entry
    const haken = await seite.$$eval('input[data-aktion="eintrag"][data-i="0"]', (l) => l.map((e) => e.checked));
    assert.deepEqual(haken, [false, true, false]);
    // pre-selected without entries: the switch is on
    assert.equal(await seite.getAttribute('.schalter[data-i="2"]', 'aria-checked'), 'true');
    // fixable but not pre-selected: nothing ticked
    assert.deepEqual(await seite.$$eval('input[data-aktion="eintrag"][data-i="3"]', (l) => l.map((e) => e.checked)), [false, false]);
    assert.equal(await leisteText(seite), '2 Punkte zum Beheben ausgewählt' + 'Beheben');
    // red explanations start open, others closed
    assert.equal(await seite.$eval('details.erkl[data-i="1"]', (d) => d.open), true);
    assert.equal(await seite.$eval('details.erkl[data-i="4"]', (d) => d.open), false);
    // not fixable with an https entry: a link through the page's link handler
    assert.equal(await seite.getAttribute('.befund.info [data-link]', 'data-link'), 'https://www.nvidia.com/drivers');
  } finally { await zu(); }
});

test('ticking updates the bar without restarting the ring', async () => {
  const { stub, seite, zu } = await aufbauen();
  try {
    await untersucht(seite);
    await seite.evaluate(() => { document.querySelector('#ring svg').dataset.alt = '1'; });
    await seite.click('input[data-aktion="eintrag"][data-i="3"][data-e="0"]');
    assert.equal(await leisteText(seite), '3 Punkte zum Beheben ausgewähltBeheben');
    assert.match(await seite.textContent('.befund:nth-child(4) .zaehler'), /1 von 2 ausgewählt/);
    await seite.click('input[data-aktion="eintrag"][data-i="3"][data-e="0"]');
    assert.equal(await leisteText(seite), '2 Punkte zum Beheben ausgewähltBeheben');
    // unticking the last ticked entry unticks the finding
    await seite.click('input[data-aktion="eintrag"][data-i="0"][data-e="1"]');
    assert.equal(await leisteText(seite), '1 Punkt zum Beheben ausgewähltBeheben');
    await seite.click('.schalter[data-i="2"]');
    assert.equal(await seite.getAttribute('.schalter[data-i="2"]', 'aria-checked'), 'false');
    assert.equal(await seite.isDisabled('#behebenKnopf'), true);
    // "alle" ticks every entry, "keine" unticks the finding
    await seite.click('.zaehler button[data-aktion="alle"][data-i="0"]');
    assert.deepEqual(await seite.$$eval('input[data-aktion="eintrag"][data-i="0"]', (l) => l.map((e) => e.checked)), [true, true, true]);
    await seite.click('.zaehler button[data-aktion="keine"][data-i="0"]');
    assert.deepEqual(await seite.$$eval('input[data-aktion="eintrag"][data-i="0"]', (l) => l.map((e) => e.checked)), [false, false, false]);
    // switching a finding on again takes its pre-selected entries
    await seite.click('.schalter[data-i="2"]');
    assert.equal(await seite.$eval('#ring svg', (s) => s.dataset.alt), '1');
    // a new examination with another score draws the ring anew
    stub.setze('untersuchen', { befunde: [], ausgeblendet: [], setup: null, verlauf: [] });
    await seite.click('#nochmalKnopf');
    await warteBis(async () => (await seite.textContent('#ringZahl')) === '100');
    assert.equal(await seite.$eval('#ring svg', (s) => s.dataset.alt), undefined);
    assert.equal(await seite.textContent('#chips'), 'Nichts gefunden');
    assert.equal(await leisteText(seite), 'Alles in Ordnung, es gibt nichts zu beheben.');
  } finally { await zu(); }
});

test('the repair sends exactly the chosen list and celebrates a clean result', async () => {
  const { stub, seite, zu } = await aufbauen();
  try {
    await untersucht(seite);
    await seite.click('input[data-aktion="eintrag"][data-i="0"][data-e="0"]');
    await seite.click('#behebenKnopf');
    assert.match(await leisteText(seite), /OBS wird geschlossen.*Vorher wird alles gesichert\./);
    await seite.click('#jaKnopf');
    await seite.waitForSelector('#overlay.fertig');
    const b = stub.von('beheben');
    assert.equal(b.length, 1);
    assert.equal(b[0].methode, 'POST');
    assert.deepEqual(b[0].json, [{ id: 'browser_fps', eintraege: ['Alerts', 'Chat'] }, { id: 'tonpuffer', eintraege: [] }]);
    await warteBis(async () => (await seite.textContent('#opTitel')) === 'Geschafft! 🎉');
    assert.equal(await seite.textContent('#opUnter'), '2 Punkte repariert. Deine Sicherung: OBS-Sicherung-2025-03-05_14-10-02.zip');
    await warteBis(async () => (await seite.textContent('#opNeu')) === '72', 4000);
    await seite.waitForSelector('#konfetti', { state: 'attached', timeout: 3000 });
    assert.equal(await seite.isVisible('#leiste'), false);
    await seite.click('#opZu');
    assert.match(await seite.textContent('#fertig'), /✓ Erledigt.*Sicherung vorher: OBS-Sicherung-2025-03-05_14-10-02\.zip/s);
    assert.match(await seite.textContent('#fertig'), /✓ Browserquellen auf 30 FPS gestellt/);
    await seite.click('#fertigStart');
    await warteBis(async () => stub.von('obs-starten').length === 1);
    assert.deepEqual(stub.von('obs-starten')[0].json, {});
  } finally { await zu(); }
});

test('a failed step ends with "Fast geschafft" and no confetti', async () => {
  const { stub, seite, zu } = await aufbauen({
    routen: {
      'beheben-stand': { schritte: [{ art: 'ok', text: 'Sicherung erstellt' }, { art: 'fehler', text: 'Plugin konnte nicht entfernt werden' }] },
      beheben: { sicherung: '/home/kim/OBS-Sicherung-2025-03-05_14-10-02.zip', schritte: ['✗ Plugin konnte nicht entfernt werden'], vorher: 56, nachher: 56, behoben: 1 },
    },
  });
  try {
    await untersucht(seite);
    await seite.click('#behebenKnopf');
    await seite.click('#jaKnopf');
    await warteBis(async () => (await seite.textContent('#opTitel')) === 'Fast geschafft');
    assert.equal(await seite.textContent('#opUnter'), '1 Punkt repariert, 1 Schritt braucht dich noch. Deine Sicherung: OBS-Sicherung-2025-03-05_14-10-02.zip');
    assert.deepEqual(await seite.$$eval('#opSchritte li', (l) => l.map((li) => li.className + ':' + li.textContent)),
      ['ok:✓Sicherung erstellt', 'fehler:✕Plugin konnte nicht entfernt werden']);
    assert.equal(await seite.isVisible('#opVergleich'), false);
    await seite.waitForTimeout(2000);
    assert.equal(await seite.$('#konfetti'), null);
    assert.equal(stub.von('beheben').length, 1);
  } finally { await zu(); }
});

test('a progress answer that arrives after the repair finished is ignored', async () => {
  let n = 0;
  const { seite, zu } = await aufbauen({
    routen: {
      'beheben-stand': async () => {
        n++;
        if (n === 1) { await new Promise((r) => setTimeout(r, 900)); return { schritte: [{ art: 'laeuft', text: 'ALT' }] }; }
        return { schritte: [{ art: 'ok', text: 'ENDE' }] };
      },
      beheben: async () => { await new Promise((r) => setTimeout(r, 150)); return { sicherung: '', schritte: [], vorher: 56, nachher: 56, behoben: 2 }; },
    },
  });
  try {
    await untersucht(seite);
    await seite.click('#behebenKnopf');
    await seite.click('#jaKnopf');
    await seite.waitForSelector('#overlay.fertig');
    await seite.waitForTimeout(1300);
    assert.deepEqual(await seite.$$eval('#opSchritte li', (l) => l.map((li) => li.textContent)), ['✓ENDE']);
  } finally { await zu(); }
});

test('a failing repair shows the error as the last step and only "Schließen"', async () => {
  const { stub, seite, zu } = await aufbauen({
    routen: {
      'beheben-stand': { schritte: [{ art: 'ok', text: 'Sicherung erstellt' }] },
      beheben: fehlerAntwort('OBS ließ sich nicht schließen. ' + XSS),
    },
  });
  try {
    await untersucht(seite);
    await seite.click('#behebenKnopf');
    await seite.click('#jaKnopf');
    await warteBis(async () => (await seite.textContent('#opTitel')) === 'Das hat nicht geklappt');
    assert.equal(await seite.textContent('#opUnter'), 'Es wurde nichts kaputt gemacht. Was geändert wurde, ist gesichert.');
    assert.deepEqual(await seite.$$eval('#opSchritte li', (l) => l.map((li) => li.className + ':' + li.textContent)),
      ['ok:✓Sicherung erstellt', 'fehler:✕OBS ließ sich nicht schließen. ' + XSS]);
    assert.deepEqual(await seite.$$eval('#opKnoepfe button', (l) => l.map((b) => b.textContent)), ['Schließen']);
    assert.equal(await seite.evaluate(() => window.__x), undefined);
    await seite.click('#opZu');
    assert.equal(await leisteText(seite), '2 Punkte zum Beheben ausgewähltBeheben');
    assert.equal(stub.von('beheben').length, 1);
  } finally { await zu(); }
});

test('a handed-in log is viewed: notice, no ignore, no bar, and back to the own OBS', async () => {
  const { stub, seite, zu } = await aufbauen();
  try {
    const inhalt = Buffer.from('21:15:02.123: OBS 30.1.2 (64-bit, windows)\n21:15:02.124: CPU Name: AMD\n');
    await seite.setInputFiles('#dateiWahl', { name: 'mein log #2.txt', mimeType: 'text/plain', buffer: inhalt });
    await seite.waitForSelector('#ansichtHinweis:not([hidden])');
    const a = stub.von('ansehen-datei')[0];
    assert.equal(a.methode, 'POST');
    assert.equal(a.query.get('name'), 'mein log #2.txt');
    assert.deepEqual(a.roh, inhalt);
    assert.equal(a.headers['x-quorva'], stub.token);
    assert.equal(await seite.textContent('#ansichtHinweis'),
      'Nur ansehen: mein log #2.txt (OBS-Start 21:15 Uhr). Hier wird nichts verändert. Zum Reparieren „Aktuelles OBS untersuchen“.');
    assert.equal(await seite.$$eval('.ignorieren', (l) => l.length), 0);
    assert.equal(await seite.$$eval('.schalter, input[data-aktion="eintrag"]', (l) => l.length), 0);
    assert.equal(await seite.isVisible('#leiste'), false);
    assert.equal(await seite.isVisible('#ausgeblendetZeile'), false);
    assert.equal(await seite.$('#teilenKnopf'), null);
    assert.equal(await seite.isVisible('#messzeile'), false);
    assert.equal(await seite.textContent('#ringZahl').then(() => seite.evaluate(() => letzterScore)), 84);
    await seite.click('#nochmalKnopf');
    await warteBis(async () => seite.isVisible('#leiste'));
    assert.equal(await seite.isVisible('#ansichtHinweis'), false);
    assert.ok((await seite.$$eval('.ignorieren', (l) => l.length)) > 0);
  } finally { await zu(); }
});

test('a refused file shows the program\'s message and restores the start button', async () => {
  const { stub, seite, zu } = await aufbauen({ routen: { 'ansehen-datei': fehlerAntwort('Das sieht nicht nach einem OBS-Protokoll aus.') } });
  try {
    await seite.setInputFiles('#dateiWahl', { name: 'x.txt', mimeType: 'text/plain', buffer: Buffer.from('hallo') });
    await warteBis(async () => seite.isVisible('#fehlerBox'));
    assert.equal(await seite.textContent('#fehlerBox'), 'Das sieht nicht nach einem OBS-Protokoll aus.');
    assert.equal((await seite.textContent('#startKnopf')).trim(), 'Jetzt untersuchen');
    assert.equal(await seite.isDisabled('#startKnopf'), false);
    assert.equal(stub.von('ansehen-datei').length, 1);
  } finally { await zu(); }
});

test('ignoring and showing again go to the program and examine anew', async () => {
  const { stub, seite, zu } = await aufbauen();
  try {
    await untersucht(seite);
    await seite.click('.ignorieren[data-i="1"]');
    await warteBis(async () => stub.von('untersuchen').length === 2);
    assert.deepEqual(stub.von('ignorieren')[0].json, { id: 'encoder_last', an: true });
    assert.equal(await seite.textContent('#ausgeblendetZeile'), '1 Punkt ausgeblendet: Fensteraufnahme statt Spielaufnahme ↺');
    await seite.click('#ausgeblendetZeile a');
    await warteBis(async () => stub.von('untersuchen').length === 3);
    assert.deepEqual(stub.von('ignorieren')[1].json, { id: 'fenster_aufnahme', an: false });
  } finally { await zu(); }
});

test('the live camera switch sits on kamera_4k entries that are not devices', async () => {
  const { stub, seite, zu } = await aufbauen();
  try {
    await untersucht(seite);
    const knoepfe = await seite.$$('button[data-aktion="kamera"]');
    assert.equal(knoepfe.length, 1);
    await knoepfe[0].click();
    await warteBis(async () => /✓ Die Kamera läuft jetzt in 1080p/.test(await seite.textContent('.kameraStand')));
    assert.deepEqual(stub.von('live/kamera')[0].json, { quelle: 'Facecam' });
    assert.equal(await seite.$('button[data-aktion="kamera"]'), null);
  } finally { await zu(); }
});

test('an XSS probe in every server text stays text', async () => {
  const boese = sechsBefunde({ headers: {} }).map((b) => ({ ...b, titel: XSS + b.titel, was: XSS, bereich: XSS, knopf: XSS, loesung: XSS, warum: XSS }));
  boese[0].eintraege = boese[0].eintraege.map((e) => ({ ...e, text: XSS, hinweis: XSS }));
  boese[5].eintraege = [{ id: 'https://x.example/"><img src=x onerror=window.__x=1>', text: XSS, vorgewaehlt: false }];
  boese[1].link = 'javascript:window.__x=1';
  const { stub, seite, zu } = await aufbauen({
    routen: {
      status: { version: XSS, gefunden: true, obsLaeuft: true, portable: true, obsOrdner: XSS, sammlung: XSS, profil: XSS, hinweis: XSS, neueApp: XSS, logZeit: XSS },
      untersuchen: { befunde: boese, ausgeblendet: [{ id: XSS, titel: XSS }], setup: { pc: [{ name: XSS, wert: XSS }], obs: null, kameras: null, encoder: [{ name: XSS, chip: XSS, teuer: true }], aufnahme: null }, verlauf: [] },
      installationen: { liste: [{ art: 'portable', programm: XSS, ordner: XSS, name: XSS, laeuft: true, aktiv: true, logZeit: XSS }] },
    },
  });
  try {
    await seite.click('#waehlerLink');
    await seite.waitForSelector('.installation');
    await untersucht(seite);
    await seite.click('details.setup > summary');
    await seite.click('#ausgeblendetZeile a');
    stub.setze('untersuchen', fehlerAntwort(XSS));
    await seite.click('#nochmalKnopf');
    await warteBis(async () => (await seite.textContent('#fehlerBox')) === XSS);
    await seite.click('.befund [data-link]');
    await warteBis(async () => stub.von('link').length === 1);
    assert.equal(stub.von('link')[0].json.url, 'javascript:window.__x=1');
    await seite.waitForTimeout(300);
    assert.equal(await seite.evaluate(() => window.__x), undefined);
    assert.equal(await seite.$$eval('img', (l) => l.filter((i) => i.getAttribute('src') === 'x').length), 0);
    assert.match(await seite.textContent('#befundListe'), /<img src=x onerror=window.__x=1>3 Browserquellen/);
    assert.match(await seite.textContent('#info'), /<img src=x/);
    assert.match(await seite.textContent('#hinweisBox'), /<img src=x/);
    assert.deepEqual(seite.fehlerListe, []);
  } finally { await zu(); }
});
