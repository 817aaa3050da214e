'use strict';
// The live-test tab against the real program talking to a real OBS (obs-websocket, Xvfb); the stub cases are in live.test.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const net = require('node:net');
const { spawn, spawnSync } = require('node:child_process');
const { browserStarten, oeffnen, warteBis, programmStarten } = require('./hilfe');
const { echtesObsStarten, echtesObsFehlt } = require('./echtes_obs');

// Names in the collection tests/fixtures/seite/LiveSeite.json: a scene and three inputs carry a script probe.
const XSS = '<img src=x onerror=window.__x=1>';
const LAUT = XSS + ' Ton 0';      // the 0 dB tone
const NETZ = XSS + ' Handy';      // a network video that closes when inactive, in the scene XSS
const HEADSET = XSS + ' Headset'; // a second sound-server input beside "Mikro"
const NETZ_NEUSTART = 'Netzwerk-Video: „Datei schließen, wenn inaktiv“ (baut die Verbindung jedes Mal neu auf)';

const FEHLT = echtesObsFehlt();
const mitObs = { skip: FEHLT || false };

let browser, obs, programm;
test.before(async () => {
  if (FEHLT) return;
  [browser, obs] = await Promise.all([browserStarten(), echtesObsStarten('seite/LiveSeite.json')]);
  programm = await programmStarten({ env: { RIREVEDUD_ORDNER: obs.ordner } });
});
test.after(async () => {
  if (programm) await programm.zu();
  if (obs) await obs.zu();
  if (browser) await browser.aufraeumen();
});

async function liveTab(p = programm) {
  const ctx = await browser.kontext();
  const seite = await oeffnen(ctx, p);
  await seite.click('button[data-seite="live"]');
  await warteBis(async () => !/Verbinde/.test(await seite.textContent('#liveStand')), 15000);
  return { seite, zu: () => ctx.close() };
}

// Leaves the tab and comes back, which asks for the status again.
async function statusNeu(seite) {
  await seite.click('button[data-seite="untersuchung"]');
  await seite.click('button[data-seite="live"]');
  await warteBis(async () => !/Verbinde/.test(await seite.textContent('#liveStand')), 15000);
  return seite.textContent('#liveStand');
}

// How far the sound of OBS's recording lies behind its picture, measured
// apart from the page with ffmpeg: the first block of 1 ms whose level passes
// a quarter of full scale after a quiet half second is a beep, the first
// frame whose flash field (the fixture video's white square) turns bright is
// a flash; the median over the pairs.
function versatzDerAufnahme(datei) {
  const ton = spawnSync('ffmpeg', ['-v', 'error', '-i', datei, '-map', '0:a', '-f', 's16le', '-ac', '1', '-ar', '48000', '-'],
    { maxBuffer: 1 << 26 }).stdout;
  const pieps = [];
  for (let ms = 0, still = Infinity; (ms + 1) * 96 <= ton.length; ms++) {
    let spitze = 0;
    for (let i = ms * 96; i < (ms + 1) * 96; i += 2) spitze = Math.max(spitze, Math.abs(ton.readInt16LE(i)));
    if (spitze > 8192) { if (still >= 500) pieps.push(ms); still = 0; } else still++;
  }
  const bild = spawnSync('ffmpeg', ['-v', 'error', '-i', datei, '-map', '0:v', '-vf',
    'crop=80:80:120:50,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-', '-f', 'null', '-'], { encoding: 'utf8' }).stdout;
  const blitze = [];
  let hell = false;
  for (const m of bild.matchAll(/pts_time:([\d.]+)\s+lavfi\.signalstats\.YAVG=([\d.]+)/g)) {
    if (Number(m[2]) > 128 && !hell) blitze.push(Math.round(Number(m[1]) * 1000));
    hell = Number(m[2]) > 128;
  }
  const abstaende = pieps.map((p) => blitze.find((b) => Math.abs(p - b) < 500)).map((b, i) => (b === undefined ? null : pieps[i] - b))
    .filter((x) => x !== null).sort((a, b) => a - b);
  assert.ok(abstaende.length >= 3, `beeps ${pieps} flashes ${blitze}`);
  return abstaende[abstaende.length >> 1];
}

const optionen = (seite) => seite.$$eval('#syncQuelle option', (l) => l.map((o) => [o.value, o.textContent]));
const ohneSkript = async (seite) => {
  assert.equal(await seite.evaluate(() => window.__x), undefined);
  assert.equal(await seite.$$eval('img', (l) => l.filter((i) => i.getAttribute('src') === 'x').length), 0);
};

test('connected: the status names the real program scene, the selector lists the real audio inputs', mitObs, async () => {
  const { seite, zu } = await liveTab();
  try {
    assert.equal(await seite.textContent('#liveStand'), 'Verbunden. Szene auf Sendung: „Haupt“');
    assert.equal(await seite.isVisible('#wsKnopf'), false);
    assert.equal(await seite.isVisible('#liveKarten'), true);
    await warteBis(async () => (await optionen(seite)).length === 2);
    // only the sound-server inputs; the media files are no audio inputs
    assert.deepEqual((await optionen(seite)).sort(), [[HEADSET, HEADSET + ' (Versatz 0 ms)'], ['Mikro', 'Mikro (Versatz 0 ms)']]);
    await ohneSkript(seite);
  } finally { await zu(); }
});

test('performance test, audio check and sync test run side by side on the real OBS', mitObs, async (t) => {
  const { seite, zu } = await liveTab();
  try {
    await warteBis(async () => (await optionen(seite)).length === 2);
    await seite.selectOption('#syncQuelle', 'Mikro');
    await seite.click('#leistungKnopf');
    await seite.click('#tonKnopf');
    await seite.click('#syncKnopf');
    assert.equal(await seite.isDisabled('#syncKnopf'), true);
    // while the sync test records, OBS says so
    await seite.waitForTimeout(3000);
    assert.equal(await statusNeu(seite), 'Verbunden. Szene auf Sendung: „Haupt“ · Aufnahme läuft');

    // audio: the harness's tones at -6 dB and at full scale, the silent sound-server inputs not at all
    await seite.waitForSelector('#tonAus .tonzeile', { timeout: 30000 });
    const zeilen = await seite.$$eval('#tonAus .tonzeile', (l) => l.map((z) => ({
      name: z.querySelector('b').textContent, punkt: z.querySelector('.punkt').className, text: z.textContent })));
    const zeile = (name) => zeilen.find((z) => z.name === name) || assert.fail(`${name} missing: ${JSON.stringify(zeilen)}`);
    assert.equal(zeile('Ton -6').punkt, 'punkt gut');
    const m = /^Ton -6 · Spitze (-\d+,\d) dBPegel in Ordnung\.$/.exec(zeile('Ton -6').text);
    assert.ok(m && Math.abs(Number(m[1].replace(',', '.')) + 6) <= 0.6, zeile('Ton -6').text);
    assert.equal(zeile(LAUT).punkt, 'punkt rot');
    assert.match(zeile(LAUT).text, /^<img src=x onerror=window\.__x=1> Ton 0 · Spitze 0,0 dBÜbersteuert: Der Ton stößt an 0 dB an/);
    assert.equal(zeilen.some((z) => z.name === 'Mikro' || z.name === HEADSET), false);

    // performance: one bar per second of the 30, against 33.3 ms at 30 frames per second
    await seite.waitForSelector('#leistungAus .diagramm', { timeout: 45000 });
    const balken = await seite.$$eval('#leistungAus .diagramm i', (l) => l.map((i) => [i.className, i.style.height, i.title]));
    assert.equal(balken.length, 30);
    for (const [klasse, hoehe, titel] of balken) {
      assert.match(klasse, /^(gruen|gelb-bg|rot-bg)$/);
      assert.match(hoehe, /^\d+(\.\d)?px$/);
      assert.match(titel, /^\d+,\d ms$/);
    }
    assert.match(await seite.textContent('#leistungAus'), /Zeitfenster pro Bild: 33,3 ms · Prozessor \d+ %/);
    assert.match(await seite.textContent('#leistungAus .befund'),
      /^OBS (zeichnet entspannt|ist beim Zeichnen gut ausgelastet|kommt beim Zeichnen nicht hinterher)OBS braucht im Schnitt \d+,\d\d ms pro Bild \(Spitze \d+,\d\d ms\)\. Bei 30 Bildern pro Sekunde stehen 33,3 ms zur Verfügung/);
    assert.equal(await seite.isDisabled('#leistungKnopf'), false);

    // sync: OBS recorded the looping fixture video, whose beeps come 120 ms after its flashes
    await seite.waitForSelector('#syncAus .auswertung, #syncAus .fehlerblock', { timeout: 90000 });
    const urteil = await seite.textContent('#syncAus');
    const aufnahme = fs.readdirSync(obs.aufnahmen).filter((n) => n.endsWith('.mkv'));
    assert.equal(aufnahme.length, 1);
    const wahr = versatzDerAufnahme(path.join(obs.aufnahmen, aufnahme[0]));
    t.diagnostic(`${urteil} (ffmpeg: ${wahr} ms)`);
    // OBS itself moves the sound by some tens of ms against the file it plays
    assert.ok(wahr > 20 && wahr < 200, `${wahr}`);
    const s = /^Dein Ton kommt (\d+) ms NACH dem Bild\./.exec(urteil);
    assert.ok(s && Math.abs(Number(s[1]) - wahr) <= 10, urteil);
    assert.match(await seite.textContent('#syncAus .auswertung .leise'), /^\d+ Messpunkte, Streuung ±\d+ ms\.$/);
    const angebot = /^Versatz von „Mikro“ auf (-\d+) ms setzen \(jetzt 0 ms\)$/.exec(await seite.textContent('#versatzKnopf'));
    assert.ok(angebot && Math.abs(Number(angebot[1]) + Number(s[1])) <= 1, await seite.textContent('#versatzKnopf'));
    await seite.click('#versatzKnopf');
    await warteBis(async () => (await seite.textContent('#versatzKnopf')) === '✓ Gesetzt. Zur Kontrolle einfach nochmal messen.');
    // the selector is read again from OBS, which now holds the offset
    await warteBis(async () => (await optionen(seite)).some(([n, text]) => n === 'Mikro' && text === `Mikro (Versatz ${angebot[1]} ms)`));
    assert.equal(await seite.$eval('#syncQuelle', (s) => s.value), 'Mikro');
    assert.equal(await seite.isDisabled('#syncKnopf'), false);
    assert.equal(await statusNeu(seite), 'Verbunden. Szene auf Sendung: „Haupt“');
    await ohneSkript(seite);
  } finally { await zu(); }
});

test('scene measurement and breakdown switch through the real scenes and find the restarting source', mitObs, async () => {
  const { seite, zu } = await liveTab();
  try {
    await seite.click('#szenenKnopf');
    await seite.waitForSelector('#zerlegenAlle', { timeout: 30000 });
    const zeilen = await seite.$$eval('#szenenAus .szene', (l) => l.map((z) => [z.querySelector('b').textContent, z.querySelector('.leise.klein').textContent]));
    // the separator scene is left out
    assert.deepEqual([...zeilen].sort(), [[XSS, '2 Quellen'], ['Haupt', '5 Quellen']]);
    assert.match(await seite.textContent('#szenenAus'), /Bei dieser Bildrate hast du 33,3 ms pro Bild\./);
    assert.equal(await statusNeu(seite), 'Verbunden. Szene auf Sendung: „Haupt“');

    // the probe scene's own button breaks down that one scene
    await seite.click(`#szenenAus button[data-z="${zeilen.findIndex(([name]) => name === XSS)}"]`);
    await seite.waitForSelector('#zerlegAus details.zerlegung', { timeout: 40000 });
    assert.equal(await seite.textContent('#zerlegAus details.zerlegung summary b'), XSS);
    assert.match(await seite.textContent('#zerlegAus details.zerlegung summary'), / \d+,\d\d ms von 33,3 ms · gemessen in \d+ s$/);
    assert.deepEqual(await seite.$$eval('#zerlegAus details.zerlegung ul li', (l) => l.map((li) => li.textContent)), [`${NETZ} · ${NETZ_NEUSTART}`]);
    // one scene with a restarting source gets the summary with the way out
    assert.match(await seite.textContent('#zerlegAus .auswertung'), /1 Quelle startet beim Umschalten neu\./);
    assert.deepEqual(await seite.$$eval('#zerlegAus .auswertung ul li', (l) => l.map((li) => li.textContent)), [`${NETZ} ${NETZ_NEUSTART} · ${XSS}`]);
    assert.equal(await seite.isDisabled('#szenenKnopf'), false);
    assert.equal(await statusNeu(seite), 'Verbunden. Szene auf Sendung: „Haupt“');
    await ohneSkript(seite);

    // which opens the examination of the same OBS, where the option can be switched off
    await seite.click('#neustartAus');
    await seite.waitForSelector('#ergebnis:not([hidden])', { timeout: 60000 });
    assert.equal(await seite.isVisible('#seite-untersuchung'), true);
    await warteBis(async () => (await seite.textContent('#ergebnis')).includes('1 Quelle startet bei jedem Szenenwechsel neu'), 30000);
    assert.ok((await seite.textContent('#ergebnis')).includes(NETZ));
    await ohneSkript(seite);
  } finally { await zu(); }
});

test('while OBS really streams, the status says so and the scene measurement refuses', mitObs, async () => {
  // ffmpeg takes the stream as a one-shot RTMP server on this machine.
  const port = await new Promise((ok) => { const srv = net.createServer().listen(0, '127.0.0.1', () => { const p = srv.address().port; srv.close(() => ok(p)); }); });
  const empfang = spawn('ffmpeg', ['-v', 'error', '-listen', '1', '-i', `rtmp://127.0.0.1:${port}/live/test`, '-f', 'null', '-'], { stdio: 'ignore' });
  const empfangEnde = new Promise((r) => empfang.once('exit', r));
  let seite, zu;
  try {
    await obs.anfrage('SetStreamServiceSettings', { streamServiceType: 'rtmp_custom',
      streamServiceSettings: { server: `rtmp://127.0.0.1:${port}/live`, key: 'test' } });
    // ffmpeg takes one connection only, so its listening socket is looked up instead of tried
    const horcht = `0100007F:${port.toString(16).toUpperCase().padStart(4, '0')} 00000000:0000 0A`;
    await warteBis(async () => fs.readFileSync('/proc/net/tcp', 'utf8').includes(horcht), 10000);
    await obs.anfrage('StartStream');
    await warteBis(async () => (await obs.anfrage('GetStreamStatus')).outputActive, 15000);
    ({ seite, zu } = await liveTab());
    assert.equal(await seite.textContent('#liveStand'), 'Verbunden. Szene auf Sendung: „Haupt“ · du bist LIVE');
    await seite.click('#szenenKnopf');
    await seite.waitForSelector('#szenenAus .fehlerblock', { timeout: 15000 });
    assert.equal(await seite.textContent('#szenenAus .fehlerblock'),
      'Du bist gerade live. „Szenen messen“ schaltet durch alle Szenen, das geht nur, wenn du nicht streamst.');
    assert.equal(await seite.isDisabled('#szenenKnopf'), false);
  } finally {
    await obs.anfrage('StopStream').catch(() => {});
    empfang.kill('SIGKILL');
    await empfangEnde;
    if (zu) await zu();
  }
  await warteBis(async () => !(await obs.anfrage('GetStreamStatus')).outputActive, 15000);
});

test('failures of the real connection: wrong password, remote control off, lost connection, OBS closed', mitObs, async () => {
  // The program reads the password from OBS's settings file; OBS itself keeps
  // the one it started with and refuses the login.
  const datei = path.join(obs.ordner, 'plugin_config', 'obs-websocket', 'config.json');
  const richtig = fs.readFileSync(datei, 'utf8');
  fs.writeFileSync(datei, JSON.stringify({ ...JSON.parse(richtig), server_password: 'falsch' }));
  let { seite, zu } = await liveTab();
  try {
    assert.equal(await seite.textContent('#liveStand'), 'OBS hat die Anmeldung abgelehnt (Passwort der Fernsteuerung passt nicht). '
      + 'In OBS: Werkzeuge → WebSocket-Servereinstellungen, dann hier „Fernsteuerung einschalten“ nochmal.');
    assert.equal(await seite.isVisible('#liveKarten'), false);
    assert.equal(await seite.isVisible('#wsKnopf'), false);
  } finally { fs.writeFileSync(datei, richtig); await zu(); }

  // A second OBS whose remote control is off. The switch-on button is not
  // pressed here: it closes every OBS on the machine (live.test.js has it).
  const ohneWs = await echtesObsStarten('seite/LiveSeite.json', { websocket: false });
  const zweites = await programmStarten({ env: { RIREVEDUD_ORDNER: ohneWs.ordner } });
  try {
    ({ seite, zu } = await liveTab(zweites));
    assert.equal(await seite.textContent('#liveStand'), 'Die Fernsteuerung von OBS (obs-websocket) ist aus. '
      + 'Der OBS Quorva kann sie für dich einschalten, dafür wird OBS kurz neu gestartet.');
    assert.equal(await seite.isVisible('#wsKnopf'), true);
    assert.equal(await seite.isVisible('#liveKarten'), false);
    await zu();
  } finally { await zweites.zu(); await ohneWs.zu(); }

  // OBS ends in the middle of the performance test, then stays closed.
  ({ seite, zu } = await liveTab());
  try {
    await seite.click('#leistungKnopf');
    await seite.waitForTimeout(2500);
    await obs.stoppe();
    await seite.waitForSelector('#leistungAus .fehlerblock', { timeout: 20000 });
    assert.equal(await seite.textContent('#leistungAus .fehlerblock'), 'Verbindung zu OBS getrennt');
    assert.equal(await seite.isDisabled('#leistungKnopf'), false);
    assert.equal(await statusNeu(seite), 'OBS läuft nicht. Starte OBS, dann kann der Live-Test messen.');
    assert.equal(await seite.isVisible('#liveKarten'), false);
    assert.equal(await seite.isVisible('#wsKnopf'), false);
  } finally { await zu(); }
});
