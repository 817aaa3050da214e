'use strict';
// The built internal program end to end over its API: the Windows scan from
// facts files, a repair whose scripts the stand-in PowerShell runs, the
// journal on disk and in the view, undo, and requests that must run nothing.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { PROGRAMM } = require('../seite/hilfe');
const { windowsStarten } = require('./hilfe');

const gebaut = { skip: !fs.existsSync(PROGRAMM) && 'program not built' };
const BOM = Buffer.from([0xef, 0xbb, 0xbf]);
const STEMPEL = String.raw`\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d`;

test('scan, repair, journal and undo through the real program', gebaut, async (t) => {
  const p = await windowsStarten();
  try {
    if (!(await p.intern())) return t.skip('not an internal build');

    const status = await p.api('win/status');
    assert.equal(status.status, 200);
    assert.deepEqual(status.json, { version: '0.9.12', produkt: 'OBS Quorva', eigenstaendig: false, admin: status.json.admin, sicherungen: p.sicherungen });
    assert.deepEqual((await p.api('win/aenderungen')).json, { aenderungen: [], ordner: p.sicherungen });

    // The scan: no OBS here, the PC and Windows facts from the files.
    const scan = await p.api('win/untersuchen', {});
    assert.equal(scan.status, 200, JSON.stringify(scan.json));
    const ids = scan.json.befunde.map((b) => b.id);
    for (const id of ['gamedvr', 'energieplan', 'win_spielmodus', 'win_usb_plan', 'win_hags']) assert.ok(ids.includes(id), id);
    assert.equal(scan.json.befunde.find((b) => b.id === 'energieplan').behebbar, true);
    assert.equal(scan.json.befunde.some((b) => 'aenderungen' in b), false, 'change orders never leave the program');
    assert.deepEqual(scan.json.fakten.slice(0, 2), [
      { name: 'Windows', wert: 'Microsoft Windows 11 Pro (Build 22631)' },
      { name: 'Mainboard', wert: 'ASUSTeK COMPUTER INC. ROG STRIX B550-F GAMING' },
    ]);
    assert.ok(scan.json.fakten.some((f) => f.name === 'Internet über' && f.wert === 'Intel(R) Wi-Fi 6 AX201 160MHz, 867 Mbit/s'));
    // The scan reads the deep facts too.
    assert.equal(scan.json.tief, true);
    assert.ok(scan.json.fakten.some((f) => f.name === 'Laufwerk' && f.wert === 'Samsung SSD 980 PRO 1TB, NVMe SSD, 932 GB'));
    assert.equal(scan.json.fakten.filter((f) => f.name === 'Speicherriegel').length, 2);
    assert.equal(p.aufrufe().length, 0, 'facts came from the files');

    // The repair: Game Mode (registry export first), USB selective suspend
    // (its script fails), the power plan (a text backup). The plan switch
    // runs before the USB change although ticked after it, so that the USB
    // setting goes into the plan active when the repair ends.
    const r = await p.api('win/beheben', [{ id: 'win_spielmodus' }, { id: 'win_usb_plan' }, { id: 'energieplan' }]);
    assert.equal(r.status, 200, JSON.stringify(r.json));
    const [spiel, plan, usb] = r.json.schritte;
    assert.equal(r.json.schritte.length, 3);
    assert.match(spiel, new RegExp(`^Windows-Spielmodus an \\(Sicherung: Windows-${STEMPEL}-spielmodus\\.reg\\)$`));
    assert.equal(usb, '✗ Selektives USB-Energiesparen im Energieplan aus (Netzbetrieb): Zugriff verweigert');
    assert.match(plan, new RegExp(`^Energieplan: Höchstleistung \\(Sicherung: Windows-${STEMPEL}-Energieplan\\.txt\\)$`));

    // Each script ran hidden from its own command line; the file written
    // beside it (with a byte-order mark) and the status file are gone again.
    const aufrufe = p.aufrufe();
    assert.equal(aufrufe.length, 3);
    for (const a of aufrufe) {
      assert.deepEqual(a.argv.slice(0, 5), ['-NoProfile', '-NonInteractive', '-ExecutionPolicy', 'Bypass', '-EncodedCommand']);
      const status = /Set-Content -LiteralPath '(.*)' -Value 'OK'/.exec(a.skript.toString())[1];
      assert.match(path.basename(status), /^winquorva-[0-9a-f]{16}\.txt$/);
      assert.equal(fs.existsSync(status.replace(/txt$/, 'ps1')), false, 'script file removed');
      assert.equal(fs.existsSync(status), false, 'status file removed');
      assert.deepEqual(a.datei, Buffer.concat([BOM, a.skript]));
    }
    assert.match(aufrufe[0].skript.toString(), /reg export 'HKCU\\Software\\Microsoft\\GameBar' '.*spielmodus\.reg' \/y/);
    assert.match(aufrufe[1].skript.toString(), /powercfg \/setactive 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c/);
    assert.match(aufrufe[2].skript.toString(), /powercfg \/setacvalueindex 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c /);

    // Journalled: only what succeeded, in the order made, one blank of indentation.
    const rohJournal = fs.readFileSync(p.journalPfad, 'utf8');
    assert.match(rohJournal, /^\[\n \{\n  "id": /);
    const journal = JSON.parse(rohJournal);
    assert.deepEqual(journal.map((e) => [e.art, e.alt]), [['win_spielmodus', { zahl: 0 }], ['win_energieplan', { text: '381b4222-f694-41f0-9685-ff5bb260df2e' }]]);
    for (const e of journal) assert.match(e.id, new RegExp(`^${STEMPEL}-[0-9a-f]{6}$`));
    const sicherungen = fs.readdirSync(p.sicherungen);
    for (const d of journal.flatMap((e) => e.dateien)) assert.ok(sicherungen.includes(d), d);
    const planText = fs.readFileSync(path.join(p.sicherungen, journal[1].dateien[0]));
    assert.deepEqual(planText.subarray(0, 3), BOM);
    assert.ok(planText.toString().includes('Zurückstellen von Hand: powercfg /setactive 381b4222-f694-41f0-9685-ff5bb260df2e\r\n'));

    // The view: newest first, without an undo time yet.
    const ansicht = r.json.aenderungen;
    assert.deepEqual(ansicht.map((z) => z.id), [journal[1].id, journal[0].id]);
    assert.deepEqual(Object.keys(ansicht[0]), ['id', 'zeit', 'titel', 'dateien', 'neustart']);
    assert.deepEqual(ansicht[0].dateien, journal[1].dateien);
    assert.deepEqual((await p.api('win/aenderungen')).json.aenderungen, ansicht);

    // Undo of the power plan: back to the plan that was active before.
    const u = await p.api('win/rueckgaengig', { id: journal[1].id });
    assert.equal(u.status, 200, JSON.stringify(u.json));
    assert.equal(u.json.text, 'Rückgängig gemacht: Energieplan: Höchstleistung');
    assert.match(p.aufrufe()[3].skript.toString(), /powercfg \/setactive 381b4222-f694-41f0-9685-ff5bb260df2e\n/);
    assert.equal(typeof u.json.aenderungen[0].zurueck, 'string');
    assert.equal('zurueck' in u.json.aenderungen[1], false);
    assert.ok(JSON.parse(fs.readFileSync(p.journalPfad, 'utf8'))[1].zurueck);

    const zweimal = await p.api('win/rueckgaengig', { id: journal[1].id });
    assert.deepEqual(zweimal, { status: 400, json: { fehler: 'Diese Änderung ist schon rückgängig gemacht.' } });
    const undoEn = await p.api('win/rueckgaengig', { id: journal[0].id }, 'en');
    assert.equal(undoEn.json.text, 'Undone: Windows-Spielmodus an');
    assert.match(p.aufrufe()[4].skript.toString(), /-Name 'AutoGameModeEnabled' -Value 0 -Type DWord\n.*Remove-ItemProperty .*-Name 'AllowAutoGameMode'/s);
    assert.equal(p.aufrufe().length, 5);
  } finally {
    await p.zu();
  }
});

test('requests that are not what the routes take run nothing', gebaut, async (t) => {
  const p = await windowsStarten();
  try {
    if (!(await p.intern())) return t.skip('not an internal build');
    const faelle = [
      ['win/beheben', { id: 'energieplan' }, 'Die Auswahl muss eine Liste sein.'],
      ['win/beheben', [{ eintraege: [] }], 'Ungültige Auswahl: jeder Eintrag braucht eine "id".'],
      ['win/beheben', [], 'Nichts ausgewählt.'],
      ['win/beheben', [{ id: 'treiber' }, { id: 'gibt es nicht' }], 'Nichts ausgewählt.'],
      ['win/rueckgaengig', [], 'Ungültige Anfrage: es fehlt die "id" der Änderung.'],
      ['win/rueckgaengig', { ID: 'x' }, 'Ungültige Anfrage: es fehlt die "id" der Änderung.'],
      ['win/rueckgaengig', { id: "2025-01-01_00-00-00-abcdef' ; Remove-Item C:\\ -Recurse" }, 'Änderung nicht gefunden.'],
      ['win/rueckgaengig', { id: 'a\u0000\nb' }, 'Änderung nicht gefunden.'],
    ];
    for (const [route, daten, text] of faelle) {
      assert.deepEqual(await p.api(route, daten), { status: 400, json: { fehler: text } }, JSON.stringify(daten));
    }
    const kaputt = await fetch(`${p.url}/api/win/beheben`, { method: 'POST', headers: { 'X-Quorva': p.token }, body: '[{' });
    assert.equal(kaputt.status, 400);
    assert.equal(typeof (await kaputt.json()).fehler, 'string');
    assert.equal(p.aufrufe().length, 0);

    // A journal that does not decode is left as it is: the view says so, a
    // change and an undo are refused before any script runs.
    fs.mkdirSync(path.dirname(p.journalPfad), { recursive: true });
    fs.writeFileSync(p.journalPfad, '[{"id": kaputt');
    const ansicht = await p.api('win/aenderungen');
    assert.equal(ansicht.status, 400);
    assert.ok(ansicht.json.fehler.includes(p.journalPfad), ansicht.json.fehler);
    const r = await p.api('win/beheben', [{ id: 'win_spielmodus' }]);
    assert.equal(r.status, 200, JSON.stringify(r.json));
    assert.equal(r.json.schritte.length, 2);
    assert.ok(r.json.schritte.every((z) => z.startsWith('✗ ') && z.includes(p.journalPfad)), r.json.schritte.join('\n'));
    assert.equal('aenderungen' in r.json, false);
    const u = await p.api('win/rueckgaengig', { id: 'x' });
    assert.equal(u.status, 400);
    assert.ok(u.json.fehler.includes(p.journalPfad), u.json.fehler);
    assert.equal(fs.readFileSync(p.journalPfad, 'utf8'), '[{"id": kaputt');
    assert.equal(p.aufrufe().length, 0);
  } finally {
    await p.zu();
  }
});

test('a PC where PowerShell gives nothing', gebaut, async (t) => {
  const p = await windowsStarten({ fakten: false });
  try {
    if (!(await p.intern())) return t.skip('not an internal build');
    assert.deepEqual(await p.api('win/untersuchen', {}), { status: 400, json: { fehler: 'Windows hat keine Daten geliefert. Läuft PowerShell auf diesem PC?' } });
    assert.deepEqual(await p.api('win/untersuchen', {}, 'en'), { status: 400, json: { fehler: 'Windows returned no data. Does PowerShell run on this PC?' } });
    // The facts scripts were asked (and said nothing).
    assert.ok(p.aufrufe().every((a) => a.argv.includes('-Command')));
    assert.ok(p.aufrufe().length >= 2);
  } finally {
    await p.zu();
  }
});
