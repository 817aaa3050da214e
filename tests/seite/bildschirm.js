'use strict';
// Takes screenshots of every view in German and English against the stub:
//   node tests/seite/bildschirm.js /tmp/bilder
// Not a test: the pictures are for a person to look at.
const fs = require('node:fs');
const path = require('node:path');
const { starteStub } = require('./stub');
const { browserStarten, oeffnen } = require('./hilfe');

const BANNER = [{
  titel: { de: 'Streamen ohne Ruckler', en: 'Stream without stutter' }, text: { de: 'Der Zelvo-Kurs zeigt dir alles Schritt für Schritt.', en: 'The Zelvo course shows you everything step by step.' },
  knopf: { de: 'Zum Kurs', en: 'To the course' }, kicker: { de: 'Neu', en: 'New' }, punkte: [{ de: '12 Lektionen', en: '12 lessons' }, { de: 'Kostenlos', en: 'Free' }],
  link: 'https://zelvo.de/kurs', icon: '🎓', farbe: ['#22d3ee', '#8b5cf6'],
}, { titel: { de: 'Zweites Banner' }, text: { de: 'Text' }, knopf: {}, link: 'https://zelvo.de' }];

(async () => {
  const ziel = process.argv[2] || '/tmp/quorva-bilder';
  fs.mkdirSync(ziel, { recursive: true });
  const stub = await starteStub();
  stub.setze('status', () => ({ version: '0.9.12', obsLaeuft: true, gefunden: true, portable: false, obsOrdner: 'C:\\obs', sammlung: 'Hauptstream', profil: 'Twitch', logZeit: '05.03.2025 14:07', hinweis: 'Regeln vom 1. März geladen.', hinweisEn: 'Rules of 1 March loaded.', neueApp: '0.9.13', banner: BANNER }));
  const b = await browserStarten();
  for (const [sprache, locale] of [['de', 'de-DE'], ['en', 'en-US']]) {
    const ctx = await b.kontext({ locale, viewport: { width: 1100, height: 1000 } });
    const s = await oeffnen(ctx, stub);
    const bild = (name, ganz = true) => s.screenshot({ path: path.join(ziel, `${sprache}-${name}.png`), fullPage: ganz });
    await s.waitForTimeout(400);
    await s.click('#waehlerLink');
    await s.waitForTimeout(300);
    await bild('1-start');
    await s.click('#startKnopf');
    await s.waitForSelector('#ergebnis:not([hidden])');
    await s.waitForTimeout(1600);
    await bild('2-ergebnis');
    await s.click('details.setup > summary');
    await s.waitForTimeout(200);
    await bild('3-setup');
    await s.click('#behebenKnopf');
    await bild('4-frage', false);
    stub.setze('beheben-stand', { schritte: [{ art: 'ok', text: 'Sicherung erstellt' }, { art: 'warn', text: 'OBS war offen und wurde geschlossen' }, { art: 'laeuft', text: 'Browserquellen …' }] });
    await s.click('#jaKnopf');
    await s.waitForSelector('#overlay.fertig');
    await s.waitForTimeout(2400);
    await bild('5-overlay', false);
    await s.click('#opZu');
    await bild('6-fertig');
    await s.click('#teilenKnopf').catch(() => {});
    await s.click('#fertigNochmal');
    await s.waitForSelector('#ergebnis:not([hidden])');
    await s.click('#teilenKnopf');
    await s.waitForSelector('#teilenBild');
    await s.waitForTimeout(300);
    await bild('7-teilen', false);
    await s.click('#bildZu');
    await s.click('button[data-seite="sicherungen"]');
    await s.waitForSelector('.sicherung');
    await s.click('.sicherung button[data-aktion="wieder"]');
    await s.waitForSelector('button[data-aktion="ja"]');
    await bild('8-sicherungen');
    await s.click('button[data-aktion="ja"]');
    await s.waitForSelector('.wieder-ok');
    await s.click('.sicherung:nth-child(2) button[data-aktion="untersuchen"]');
    await s.waitForSelector('#ansichtHinweis:not([hidden])');
    await s.waitForTimeout(1500);
    await bild('9-ansicht');
    await s.click('button[data-seite="live"]');
    await s.waitForSelector('#liveKarten:not([hidden])');
    await s.click('#leistungKnopf');
    await s.click('#szenenKnopf');
    await s.click('#tonKnopf');
    await s.waitForSelector('#szenenAus .szene');
    await s.waitForSelector('#tonAus .tonzeile');
    await s.waitForSelector('#leistungAus .diagramm');
    await bild('10-live');
    const gross = await s.$('#zerlegenAlle');
    if (gross) { await gross.click(); await s.waitForSelector('details.zerlegung'); await s.waitForTimeout(300); await bild('11-zerlegen'); }
    await ctx.close();
  }
  b.aufraeumen();
  await stub.close();
  console.log('Bilder in', ziel);
})().catch((e) => { console.error(e); process.exit(1); });
