'use strict';
// The examination tab: frame, API client, start view, results, file view and
// repair overlay.
//
// Against the real program (tests/fixtures/seite, always on a temporary
// copy): language and token on every request, the 56-point set-up with its
// pre-selection, ticking, a real repair with its backup and changed files, a
// failing step, a failing save, a handed-in log, ignoring, and HTML probes in
// names from the scene collection and the log.
// Against the stub API (stub.js), marked "stub:": what the program cannot
// answer here: an internal build with its update offer, the installation
// chooser (portable search, folder dialog), a progress answer that arrives
// after the repair, the live camera switch (needs a running OBS) and probes in
// texts that only signed rules or the status carry.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { starteStub, fehlerAntwort } = require('./stub');
const { sechsBefunde } = require('./fixtures');
const { browserStarten, oeffnen, warteBis, programmStarten, anfragenAufzeichnen, zipVon, abgeschottet, PROGRAMM, XSS } = require('./hilfe');

const gebaut = fs.existsSync(PROGRAMM);
const echt = { skip: !gebaut && 'program not built' };
// Repairs close "OBS"; they run only where the program cannot reach a foreign one.
const schliesst = { skip: (!gebaut && 'program not built') || (!abgeschottet && 'no process namespace for the program') };

let browser;
test.before(async () => { browser = await browserStarten(); });
test.after(async () => { await browser.aufraeumen(); });

// Starts the real program on a fixture set-up and opens the page; records
// the page's API requests. The caller closes everything with zu().
async function echtAufbauen(optionen = {}) {
  const p = await programmStarten({ einrichtung: 'pflege', ...optionen });
  const ctx = await browser.kontext({ locale: optionen.locale });
  const seite = await ctx.newPage();
  const anfragen = anfragenAufzeichnen(seite);
  await oeffnen(ctx, p);
  return { p, ctx, seite, anfragen, zu: async () => { await ctx.close(); await p.zu(); } };
}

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
const haken = (seite, i) => seite.$$eval(`input[data-aktion="eintrag"][data-i="${i}"]`, (l) => l.map((e) => e.checked));
const lies = (...teile) => fs.readFileSync(path.join(...teile), 'utf8');
const quelleIn = (sammlung, name) => JSON.parse(sammlung).sources.find((q) => q.name === name).settings;

// The pflege set-up's findings in list order (index = data-i of the cards).
const PFLEGE = ['fps_ungueltig', 'frames_render', 'admin', 'reconnect', 'monitor_fehlt', 'neustart_beim_wechsel', 'tonpuffer', 'tote_quellen'];

test('an English browser sends the token and X-Sprache en on every request and gets English from the program', echt, async () => {
  const { p, seite, anfragen, zu } = await echtAufbauen({ locale: 'en-US' });
  try {
    await untersucht(seite);
    await seite.click('button[data-seite="sicherungen"]');
    await warteBis(async () => /No backups yet/.test(await seite.textContent('#sicherungListe')));
    assert.deepEqual([...new Set(anfragen.map((a) => a.route))].sort(), ['sicherungen', 'status', 'untersuchen']);
    for (const a of anfragen) {
      assert.equal(a.headers['x-quorva'], p.token, a.route);
      assert.equal(a.headers['x-sprache'], 'en', a.route);
    }
    assert.equal(await seite.getAttribute('html', 'lang'), 'en');
    assert.equal((await seite.textContent('#startKnopf')).trim(), 'Check now');
    assert.equal(await seite.textContent('#start h1'), 'How is your OBS doing?');
    assert.match(await seite.textContent('footer'), /Everything stays on your PC, nothing is uploaded\./);
    assert.match(await seite.textContent('#reiter'), /Checkup\s+Live test\s+Backups/);
    // texts the program made in English
    assert.equal(await seite.textContent('#info'), 'Found: scene collection “Stream”, profile “Stream”');
    assert.match(await seite.textContent('#befundListe'), /OBS does not know the frame rate “45”/);
    assert.match(await seite.textContent('#note'), /Needs care/);
    assert.deepEqual(seite.fehlerListe, []);
  } finally { await zu(); }
});

test('a German browser gets German texts and the program\'s status, with OBS running', echt, async () => {
  const { p, seite, anfragen, zu } = await echtAufbauen({ locale: 'de-DE', obsLaeuft: abgeschottet });
  try {
    assert.equal((await seite.textContent('#startKnopf')).trim(), 'Jetzt untersuchen');
    assert.equal(await seite.textContent('#version'), 'Version ' + (await p.api('status')).json.version);
    assert.equal(await seite.textContent('#info'),
      'Gefunden: Szenensammlung „Stream“, Profil „Stream“' + (abgeschottet ? ' · OBS läuft gerade' : ''));
    assert.equal(anfragen.von('status')[0].headers['x-sprache'], 'de');
    assert.equal(anfragen.von('status')[0].methode, 'GET');
  } finally { await zu(); }
});

test('2 red, 3 yellow and 1 info finding of a real set-up give 56 and "Braucht Pflege" with the pre-selection rules', echt, async () => {
  const { seite, zu } = await echtAufbauen();
  try {
    await untersucht(seite);
    assert.deepEqual(await seite.evaluate(() => befunde.map((b) => b.id)), PFLEGE);
    await warteBis(async () => (await seite.textContent('#ringZahl')) === '56');
    assert.match(await seite.textContent('#note'), /Braucht Pflege/);
    assert.equal(await seite.textContent('#kopfTitel'), 'Hier geht deutlich Leistung verloren');
    assert.equal(await seite.textContent('#kopfZeile'), '2 Punkte kosten dich spürbar Leistung, 3 sollten geändert werden.');
    assert.equal(await seite.textContent('#chips'), '2 Wichtig3 Sollte man ändern1 Tipp2 In Ordnung');
    // pre-selected with one pre-selected entry of three: only that entry
    assert.deepEqual(await haken(seite, 5), [false, false, true]);
    // pre-selected without entries: the switch is on
    assert.equal(await seite.getAttribute('.schalter[data-i="0"]', 'aria-checked'), 'true');
    assert.equal(await seite.getAttribute('.schalter[data-i="3"]', 'aria-checked'), 'true');
    // fixable but not pre-selected: nothing ticked
    assert.deepEqual(await haken(seite, 4), [false, false]);
    assert.equal(await leisteText(seite), '3 Punkte zum Beheben ausgewählt' + 'Beheben');
    // red explanations start open, others closed; not fixable: no switch
    assert.equal(await seite.$eval('details.erkl[data-i="1"]', (d) => d.open), true);
    assert.equal(await seite.$eval('details.erkl[data-i="2"]', (d) => d.open), false);
    assert.equal(await seite.$('.schalter[data-i="1"]'), null);
  } finally { await zu(); }
});

test('ticking updates the bar without restarting the ring; a new examination of a changed set-up draws it anew', echt, async () => {
  const { p, seite, zu } = await echtAufbauen();
  try {
    await untersucht(seite);
    await seite.evaluate(() => { document.querySelector('#ring svg').dataset.alt = '1'; });
    await seite.click('input[data-aktion="eintrag"][data-i="4"][data-e="0"]');
    assert.equal(await leisteText(seite), '4 Punkte zum Beheben ausgewähltBeheben');
    assert.match(await seite.textContent('#befundListe .befund:nth-child(5) .zaehler'), /1 von 2 ausgewählt/);
    await seite.click('input[data-aktion="eintrag"][data-i="4"][data-e="0"]');
    assert.equal(await leisteText(seite), '3 Punkte zum Beheben ausgewähltBeheben');
    // unticking the last ticked entry unticks the finding
    await seite.click('input[data-aktion="eintrag"][data-i="5"][data-e="2"]');
    assert.equal(await leisteText(seite), '2 Punkte zum Beheben ausgewähltBeheben');
    await seite.click('.schalter[data-i="0"]');
    await seite.click('.schalter[data-i="3"]');
    assert.equal(await seite.getAttribute('.schalter[data-i="3"]', 'aria-checked'), 'false');
    assert.equal(await seite.isDisabled('#behebenKnopf'), true);
    // "alle" ticks every entry, "keine" unticks the finding
    await seite.click('.zaehler button[data-aktion="alle"][data-i="5"]');
    assert.deepEqual(await haken(seite, 5), [true, true, true]);
    await seite.click('.zaehler button[data-aktion="keine"][data-i="5"]');
    assert.deepEqual(await haken(seite, 5), [false, false, false]);
    // switching a finding on again takes its pre-selected entries
    await seite.click('.schalter[data-i="3"]');
    assert.equal(await seite.$eval('#ring svg', (s) => s.dataset.alt), '1');
    // the set-up loses its log, collection and profile: the program finds nothing
    for (const teil of ['logs', 'basic']) fs.rmSync(path.join(p.ordner, teil), { recursive: true });
    fs.writeFileSync(path.join(p.ordner, 'global.ini'), '[General]\r\nProcessPriority=AboveNormal\r\n');
    await seite.click('#nochmalKnopf');
    await warteBis(async () => (await seite.textContent('#ringZahl')) === '100');
    assert.equal(await seite.$eval('#ring svg', (s) => s.dataset.alt), undefined);
    assert.equal(await seite.textContent('#chips'), 'Nichts gefunden');
    assert.equal(await leisteText(seite), 'Alles in Ordnung, es gibt nichts zu beheben.');
  } finally { await zu(); }
});

test('a real repair sends exactly the chosen list, closes OBS, backs up, changes the files and celebrates', schliesst, async () => {
  const { p, seite, anfragen, zu } = await echtAufbauen({ obsLaeuft: true });
  try {
    await untersucht(seite);
    await seite.click('input[data-aktion="eintrag"][data-i="5"][data-e="0"]');
    await seite.click('#behebenKnopf');
    assert.match(await leisteText(seite), /OBS wird geschlossen.*Vorher wird alles gesichert\./);
    const [antwort] = await Promise.all([seite.waitForResponse((r) => r.url().endsWith('/api/beheben')), seite.click('#jaKnopf')]);
    const ergebnis = await antwort.json();
    await seite.waitForSelector('#overlay.fertig');
    const b = anfragen.von('beheben');
    assert.equal(b.length, 1);
    assert.equal(b[0].methode, 'POST');
    assert.deepEqual(b[0].json, [
      { id: 'fps_ungueltig', eintraege: [] },
      { id: 'reconnect', eintraege: [] },
      { id: 'neustart_beim_wechsel', eintraege: ['Alerts::restart_when_active', 'Facecam::deactivate_when_not_showing'] },
    ]);
    // the page asked for the progress while the repair ran and shows the program's steps
    assert.ok(anfragen.von('beheben-stand').length >= 2);
    const schritte = await seite.$$eval('#opSchritte li', (l) => l.map((li) => li.className + ':' + li.textContent));
    for (const s of ['ok:✓OBS ist zu', 'ok:✓Profil: FPSCommon = 30', 'ok:✓Profil: Reconnect = true', 'ok:✓Alles gespeichert'])
      assert.ok(schritte.includes(s), s + ' in ' + schritte.join(' | '));
    assert.ok(schritte.some((s) => /^ok:✓Sicherung erstellt/.test(s)), schritte.join(' | '));
    const name = path.basename(ergebnis.sicherung);
    assert.match(name, /^OBS-Sicherung-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.zip$/);
    await warteBis(async () => (await seite.textContent('#opTitel')) === 'Geschafft! 🎉');
    assert.equal(await seite.textContent('#opUnter'), `3 Punkte repariert. Deine Sicherung: ${name}`);
    assert.equal(ergebnis.vorher, 56);
    assert.ok(ergebnis.nachher > 56);
    await warteBis(async () => (await seite.textContent('#opNeu')) === String(ergebnis.nachher), 4000);
    await seite.waitForSelector('#konfetti', { state: 'attached', timeout: 3000 });
    assert.equal(await seite.isVisible('#leiste'), false);
    // the files: backup made, OBS closed, profile and collection changed as chosen
    assert.deepEqual(fs.readdirSync(p.sicherungen), [name]);
    assert.equal((await p.api('status')).json.obsLaeuft, false);
    const profil = lies(p.ordner, 'basic', 'profiles', 'Stream', 'basic.ini');
    assert.match(profil, /\r\nFPSCommon=30\r\n/);
    assert.match(profil, /\r\nReconnect=true\r\n/);
    const sammlung = lies(p.ordner, 'basic', 'scenes', 'Stream.json');
    assert.deepEqual([quelleIn(sammlung, 'Alerts').restart_when_active, quelleIn(sammlung, 'Alerts').shutdown], [false, true]);
    assert.equal(quelleIn(sammlung, 'Facecam').deactivate_when_not_showing, false);
    await seite.click('#opZu');
    assert.match(await seite.textContent('#fertig'), new RegExp(`✓ Erledigt.*Sicherung vorher: ${name.replace(/\./g, '\\.')}`, 's'));
    assert.match(await seite.textContent('#fertig'), /Profil: Reconnect = true/);
    await seite.click('#fertigStart');
    await warteBis(async () => anfragen.von('obs-starten').length === 1 && p.obsGestartet());
    assert.deepEqual(anfragen.von('obs-starten')[0].json, {});
  } finally { await zu(); }
});

test('a step that fails in a real repair ends with "Fast geschafft" and no confetti', schliesst, async () => {
  const { p, seite, anfragen, zu } = await echtAufbauen({ einrichtung: 'doppelt' });
  try {
    await untersucht(seite);
    await seite.click('#behebenKnopf');
    await seite.click('#jaKnopf');
    await warteBis(async () => (await seite.textContent('#opTitel')) === 'Fast geschafft');
    assert.deepEqual(anfragen.von('beheben')[0].json, [{ id: 'geraet_doppelt', eintraege: ['Capture alt::Capture ' + XSS] }, { id: 'reconnect', eintraege: [] }]);
    const name = fs.readdirSync(p.sicherungen)[0];
    assert.equal(await seite.textContent('#opUnter'), `2 Punkte repariert, 1 Schritt braucht dich noch. Deine Sicherung: ${name}`);
    const schritte = await seite.$$eval('#opSchritte li', (l) => l.map((li) => li.className + ':' + li.textContent));
    assert.deepEqual(schritte.filter((s) => s.startsWith('fehler')), [`fehler:✕„Capture ${XSS}“ nicht gefunden`]);
    await seite.waitForTimeout(2000);
    assert.equal(await seite.$('#konfetti'), null);
    assert.equal(anfragen.von('beheben').length, 1);
    // the step that worked is saved, the collection is as it was
    assert.match(lies(p.ordner, 'basic', 'profiles', 'Stream', 'basic.ini'), /\r\nReconnect=true\r\n/);
    assert.equal(lies(p.ordner, 'basic', 'scenes', 'Stream.json'), lies(__dirname, '..', 'fixtures', 'seite', 'doppelt', 'basic', 'scenes', 'Stream.json'));
  } finally { await zu(); }
});

test('a save that fails shows the program\'s error as the last step and only "Schließen"', schliesst, async () => {
  // The program writes beside the file and renames; a folder in the way makes the profile's save fail.
  const { p, seite, zu } = await echtAufbauen({
    vorher: (p) => fs.mkdirSync(path.join(p.ordner, 'basic', 'profiles', 'Stream', 'basic.ini.rirevedud.tmp')),
  });
  try {
    const profilVorher = lies(p.ordner, 'basic', 'profiles', 'Stream', 'basic.ini');
    await untersucht(seite);
    await seite.click('#behebenKnopf');
    await seite.click('#jaKnopf');
    await warteBis(async () => (await seite.textContent('#opTitel')) === 'Das hat nicht geklappt');
    assert.equal(await seite.textContent('#opUnter'), 'Es wurde nichts kaputt gemacht. Was geändert wurde, ist gesichert.');
    const schritte = await seite.$$eval('#opSchritte li', (l) => l.map((li) => li.className + ':' + li.textContent));
    assert.match(schritte[schritte.length - 1], /^fehler:✕Profil konnte nicht gespeichert werden \(Sicherung liegt bereit\): \S/);
    assert.ok(schritte.some((s) => /^ok:✓Sicherung erstellt/.test(s)), schritte.join(' | '));
    assert.deepEqual(await seite.$$eval('#opKnoepfe button', (l) => l.map((b) => b.textContent)), ['Schließen']);
    await seite.click('#opZu');
    assert.equal(await leisteText(seite), '3 Punkte zum Beheben ausgewähltBeheben');
    assert.equal(lies(p.ordner, 'basic', 'profiles', 'Stream', 'basic.ini'), profilVorher);
    assert.equal(fs.readdirSync(p.sicherungen).length, 1);
  } finally { await zu(); }
});

test('a handed-in log is examined by the program and viewed: notice, no ignore, no bar, and back to the own OBS', echt, async () => {
  const { p, seite, anfragen, zu } = await echtAufbauen();
  try {
    const inhalt = fs.readFileSync(path.join(p.ordner, 'logs', fs.readdirSync(path.join(p.ordner, 'logs'))[0]));
    const [antwort] = await Promise.all([
      seite.waitForResponse((r) => r.url().includes('/api/ansehen-datei')),
      seite.setInputFiles('#dateiWahl', { name: 'mein log #2.txt', mimeType: 'text/plain', buffer: inhalt }),
    ]);
    const ansicht = await antwort.json();
    await seite.waitForSelector('#ansichtHinweis:not([hidden])');
    const a = anfragen.von('ansehen-datei')[0];
    assert.equal(a.methode, 'POST');
    assert.equal(a.query.get('name'), 'mein log #2.txt');
    // (the browser does not show a file body to playwright; the program's findings below come from it)
    assert.equal(a.headers['x-quorva'], p.token);
    assert.equal(await seite.textContent('#ansichtHinweis'),
      'Nur ansehen: mein log #2.txt (OBS-Start 20:15 Uhr). Hier wird nichts verändert. Zum Reparieren „Aktuelles OBS untersuchen“.');
    // only what the log shows, nothing to repair
    assert.deepEqual(await seite.evaluate(() => befunde.map((b) => b.id)), ['frames_render', 'admin', 'monitor_fehlt', 'tonpuffer']);
    assert.equal(await seite.$$eval('.ignorieren', (l) => l.length), 0);
    assert.equal(await seite.$$eval('.schalter, input[data-aktion="eintrag"]', (l) => l.length), 0);
    assert.equal(await seite.isVisible('#leiste'), false);
    assert.equal(await seite.isVisible('#ausgeblendetZeile'), false);
    assert.equal(await seite.$('#teilenKnopf'), null);
    assert.equal(await seite.isVisible('#messzeile'), false);
    assert.equal(await seite.evaluate(() => letzterScore), ansicht.punkte);
    assert.equal(ansicht.punkte, 73);
    await seite.click('#nochmalKnopf');
    await warteBis(async () => seite.isVisible('#leiste'));
    assert.equal(await seite.isVisible('#ansichtHinweis'), false);
    assert.ok((await seite.$$eval('.ignorieren', (l) => l.length)) > 0);
  } finally { await zu(); }
});

test('a file that is no OBS log gets the program\'s message and the start button back', echt, async () => {
  const { anfragen, seite, zu } = await echtAufbauen();
  try {
    await seite.setInputFiles('#dateiWahl', { name: 'x.txt', mimeType: 'text/plain', buffer: Buffer.from('hallo') });
    await warteBis(async () => seite.isVisible('#fehlerBox'));
    assert.equal(await seite.textContent('#fehlerBox'),
      'Das sieht nicht nach einem OBS-Protokoll aus. In OBS: Hilfe → Protokolldateien → Protokolldateien anzeigen.');
    assert.equal((await seite.textContent('#startKnopf')).trim(), 'Jetzt untersuchen');
    assert.equal(await seite.isDisabled('#startKnopf'), false);
    assert.equal(anfragen.von('ansehen-datei').length, 1);
  } finally { await zu(); }
});

test('a handed-in backup zip (upper-case .ZIP) is unpacked and examined by the program as a whole set-up', echt, async () => {
  const { p, seite, zu } = await echtAufbauen();
  try {
    const zip = zipVon(p.ordner, path.join(p.heim, 'alt.zip'));
    await seite.setInputFiles('#dateiWahl', { name: 'ALT.ZIP', mimeType: 'application/zip', buffer: fs.readFileSync(zip) });
    await seite.waitForSelector('#ansichtHinweis:not([hidden])');
    assert.match(await seite.textContent('#ansichtHinweis'), /^Nur ansehen: ALT\.ZIP \(OBS-Start 20:15 Uhr\)/);
    // the collection and the profile came out of the zip, not only the log
    assert.deepEqual(await seite.evaluate(() => befunde.map((b) => b.id)), PFLEGE);
    assert.equal(await seite.evaluate(() => letzterScore), 56);
    assert.equal(await seite.$$eval('.schalter, input[data-aktion="eintrag"]', (l) => l.length), 0);
  } finally { await zu(); }
});

test('ignoring and showing again go to the program, which examines anew with another score', echt, async () => {
  const { seite, anfragen, zu } = await echtAufbauen();
  try {
    await untersucht(seite);
    await warteBis(async () => (await seite.textContent('#ringZahl')) === '56');
    await seite.click('.ignorieren[data-i="2"]');
    await warteBis(async () => anfragen.von('untersuchen').length === 2 && (await seite.textContent('#ringZahl')) === '60');
    assert.deepEqual(anfragen.von('ignorieren')[0].json, { id: 'admin', an: true });
    assert.equal(await seite.textContent('#ausgeblendetZeile'), '1 Punkt ausgeblendet: OBS läuft ohne Administratorrechte ↺');
    assert.ok(!(await seite.evaluate(() => befunde.map((b) => b.id))).includes('admin'));
    await seite.click('#ausgeblendetZeile a');
    await warteBis(async () => anfragen.von('untersuchen').length === 3 && (await seite.textContent('#ringZahl')) === '56');
    assert.deepEqual(anfragen.von('ignorieren')[1].json, { id: 'admin', an: false });
    assert.equal(await seite.isVisible('#ausgeblendetZeile'), false);
  } finally { await zu(); }
});

test('HTML probes in names from the collection and the log stay text: status, findings, set-up and a failed step', schliesst, async () => {
  const { seite, zu } = await echtAufbauen({ einrichtung: 'doppelt' });
  try {
    assert.equal(await seite.textContent('#info'), `Gefunden: Szenensammlung „${XSS}“, Profil „Stream“`);
    await untersucht(seite);
    await seite.click('details.setup > summary');
    assert.match(await seite.textContent('#befundListe'), new RegExp(`2 Quellen teilen sich „Cam Link 4K ${XSS}“`));
    assert.match(await seite.textContent('#befundListe'), new RegExp(`„${XSS}“ · Browser`));
    const setup = await seite.textContent('details.setup');
    assert.ok(setup.includes(`„${XSS}“: 1 Szenen, 3 Quellen`) && setup.includes('Capture ' + XSS), setup);
    await seite.click('#behebenKnopf');
    await seite.click('#jaKnopf');
    await warteBis(async () => (await seite.textContent('#opTitel')) === 'Fast geschafft');
    assert.match(await seite.textContent('#opSchritte'), new RegExp(`„Capture ${XSS}“ nicht gefunden`));
    await seite.waitForTimeout(300);
    assert.equal(await seite.evaluate(() => window.__x), undefined);
    assert.equal(await seite.$$eval('img', (l) => l.filter((i) => i.getAttribute('src') === 'x').length), 0);
    assert.deepEqual(seite.fehlerListe, []);
  } finally { await zu(); }
});

// ---- against the stub ---------------------------------------------------------

test('stub: an internal build gets the Windows tab; the update offer downloads and restarts', async () => {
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

test('stub: without an OBS the chooser opens, searches deeply and takes the automatic choice', async () => {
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

test('stub: choosing an installation sends its folder, the standard one the empty path', async () => {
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

test('stub: a progress answer that arrives after the repair finished is ignored', async () => {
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

test('stub: the live camera switch sits on kamera_4k entries that are not devices', async () => {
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

test('stub: an XSS probe in every server text stays text', async () => {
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
