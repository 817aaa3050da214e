'use strict';
// Answers shaped like the program's routes. The texts follow X-Sprache the
// way the real handlers build them, so both languages can be looked at.
const T = (a, de, en) => ((a && a.headers && a.headers['x-sprache']) === 'en' ? en : de);

function befund(a, teil) {
  return { bereich: T(a, 'Bild & Leistung', 'Video & performance'), was: '', behebbar: false, vorgewaehlt: false, ...teil };
}

// Two red, three yellow and one info finding, with the switches and entries
// the pre-selection rules talk about.
function sechsBefunde(a) {
  return [
    befund(a, {
      id: 'browser_fps', stufe: 'rot', titel: T(a, '3 Browserquellen laufen mit 60 FPS', '3 browser sources run at 60 FPS'),
      was: T(a, 'Alerts, Chat und Overlay zeichnen 60-mal pro Sekunde neu.', 'Alerts, chat and overlay redraw 60 times a second.'),
      warum: T(a, 'Jede Browserquelle kostet Rechenzeit pro Bild.', 'Every browser source costs time per frame.'),
      loesung: T(a, 'Stellt die ausgewählten Browserquellen auf 30 FPS.', 'Sets the chosen browser sources to 30 FPS.'),
      behebbar: true, vorgewaehlt: true,
      eintraege: [
        { id: 'Alerts', text: 'Alerts', hinweis: 'streamelements.com', vorgewaehlt: false },
        { id: 'Chat', text: 'Chat', vorgewaehlt: true },
        { id: 'Overlay', text: 'Overlay', vorgewaehlt: false },
      ],
    }),
    befund(a, {
      id: 'encoder_last', stufe: 'rot', titel: T(a, 'Der Encoder ist überlastet', 'The encoder is overloaded'),
      was: T(a, '12 % der Bilder gingen beim Kodieren verloren.', '12 % of frames were lost while encoding.'),
      warum: T(a, 'Verlorene Bilder sehen deine Zuschauer als Ruckeln.', 'Your viewers see lost frames as stutter.'),
      loesung: T(a, 'Nimm ein schnelleres Preset oder NVENC.', 'Use a faster preset or NVENC.'),
      anleitung: [T(a, 'Einstellungen → Ausgabe öffnen', 'Open Settings → Output'), T(a, 'Preset auf P5 stellen', 'Set the preset to P5')],
      link: 'https://obsproject.com/kb/encoding-performance-troubleshooting',
      bereich: T(a, 'Aufnahme & Stream', 'Recording & streaming'), ausLog: true,
    }),
    befund(a, {
      id: 'tonpuffer', stufe: 'gelb', titel: T(a, 'Der Tonpuffer ist zu groß', 'The audio buffer is too large'),
      was: T(a, 'Der Ton hängt 340 ms hinterher.', 'The audio lags 340 ms behind.'), bereich: T(a, 'Ton', 'Audio'),
      loesung: T(a, 'Setzt die Abtastrate aller Geräte auf 48 kHz.', 'Sets every device to 48 kHz.'),
      behebbar: true, vorgewaehlt: true,
    }),
    befund(a, {
      id: 'ungenutzte_quellen', stufe: 'gelb', titel: T(a, '2 Quellen stecken in keiner Szene', '2 sources are in no scene'),
      was: T(a, 'Sie kosten beim Start Zeit.', 'They cost time at start-up.'), bereich: T(a, 'Aufräumen', 'Cleanup'),
      loesung: T(a, 'Entfernt die ausgewählten Quellen.', 'Removes the chosen sources.'),
      behebbar: true, vorgewaehlt: false,
      eintraege: [{ id: 'Alt 1', text: 'Alt 1', vorgewaehlt: false }, { id: 'Alt 2', text: 'Alt 2', vorgewaehlt: false }],
    }),
    befund(a, {
      id: 'kamera_4k', stufe: 'gelb', titel: T(a, 'Die Kamera läuft in 4K', 'The camera runs in 4K'),
      was: T(a, '3840x2160 wird auf 1080p verkleinert.', '3840x2160 is scaled down to 1080p.'),
      warum: T(a, 'Das Verkleinern kostet jede Sekunde Rechenzeit.', 'Scaling down costs time every second.'),
      eintraege: [
        { id: 'Facecam', text: 'Facecam (3840x2160)', vorgewaehlt: false },
        { id: 'geraet::Facecam', text: 'Logitech BRIO', hinweis: 'USB 3.0', vorgewaehlt: false },
      ],
    }),
    befund(a, {
      id: 'treiber', stufe: 'info', titel: T(a, 'Neuer Grafiktreiber verfügbar', 'New graphics driver available'),
      was: '551.23', bereich: 'Hardware',
      eintraege: [{ id: 'https://www.nvidia.com/drivers', text: T(a, 'Treiber herunterladen', 'Download the driver'), vorgewaehlt: false }],
    }),
    befund(a, { id: 'spielmodus', stufe: 'gut', titel: T(a, 'Spielmodus ist an', 'Game Mode is on'), was: '', bereich: 'Windows' }),
  ];
}

function setupFixture(a) {
  return {
    pc: [
      { name: T(a, 'Prozessor', 'Processor'), wert: T(a, 'AMD Ryzen 7 5800X (8 Kerne / 16 Threads)', 'AMD Ryzen 7 5800X (8 cores / 16 threads)') },
      { name: T(a, 'Arbeitsspeicher', 'Memory'), wert: '32 GB' },
      { name: T(a, 'Grafikkarte', 'Graphics card'), wert: 'NVIDIA GeForce RTX 3070' + T(a, ' · Treiber ', ' · driver ') + '546.33' },
      { name: 'System', wert: 'Windows 11 23H2' },
    ],
    obs: [
      { name: T(a, 'OBS-Version', 'OBS version'), wert: '30.1.2' },
      { name: T(a, 'Leinwand', 'Canvas'), wert: '1920x1080' + T(a, ' mit 60 Bildern/s', ' at 60 fps') },
      { name: T(a, 'Ton', 'Audio'), wert: '48000 Hz' },
    ],
    kameras: [{ name: 'Facecam', wert: '3840x2160 · 30 ' + T(a, 'Bilder/s', 'fps') }],
    encoder: [
      { name: T(a, 'Stream bzw. Aufnahme', 'Stream or recording'), codec: 'h264', chip: T(a, 'NVENC (Grafikkarte)', 'NVENC (graphics card)'), bitrate: '6000 kbit/s', aufloesung: '1920x1080', preset: 'P7', teuer: true, extras: 'Multipass (fullres)' },
    ],
    aufnahme: [{ name: T(a, 'Format', 'Format'), wert: 'MKV' }],
  };
}

function fixtures() {
  return { ...grundRouten(), ...weitereRouten() };
}

function grundRouten() {
  return {
    status: (a) => ({
      version: '0.9.12', obsLaeuft: true, gefunden: true, portable: false, obsOrdner: 'C:\\Program Files\\obs-studio',
      sammlung: 'Hauptstream', profil: 'Twitch', logZeit: '05.03.2025 14:07',
    }),
    untersuchen: (a) => ({
      befunde: sechsBefunde(a), ausgeblendet: [{ id: 'fenster_aufnahme', titel: T(a, 'Fensteraufnahme statt Spielaufnahme', 'Window capture instead of game capture') }],
      obsLaeuft: true, setup: setupFixture(a), punkte: 56,
      verlauf: [
        { zeit: '2025-03-01T10:00:00+01:00', punkte: 40, rot: 4, gelb: 3, info: 0 },
        { zeit: '2025-03-03T11:00:00+01:00', punkte: 55, rot: 2, gelb: 4, info: 1 },
        { zeit: '2025-03-05T14:07:33+01:00', punkte: 56, rot: 2, gelb: 3, info: 1 },
      ],
    }),
    installationen: (a) => ({ liste: installationsListe(a) }),
    installation: (a) => ({ gewaehlt: installationsListe(a)[0], liste: installationsListe(a) }),
  };
}

function installationsListe(a) {
  return [
      { art: 'normal', programm: 'C:\\Program Files\\obs-studio', ordner: 'C:\\Users\\Kim\\AppData\\Roaming\\obs-studio', name: T(a, 'Installiertes OBS', 'Installed OBS'), laeuft: true, aktiv: true, logZeit: '05.03.2025 14:07' },
      { art: 'portable', programm: 'D:\\OBS-Portable', ordner: 'D:\\OBS-Portable\\config\\obs-studio', name: 'Portable: D:\\OBS-Portable', laeuft: false, aktiv: false, logZeit: '' },
  ];
}

function weitereRouten() {
  return {
    'installation-ordner': { abgebrochen: true },
    'selbst-update': { ok: true },
    link: { ok: true },
    ignorieren: { ok: true },
    'obs-starten': { ok: true },
    'beheben-stand': { schritte: [] },
    beheben: (a) => ({
      sicherung: 'C:\\Users\\Kim\\AppData\\Roaming\\obs-quorva\\Sicherungen\\OBS-Sicherung-2025-03-05_14-10-02.zip',
      schritte: [T(a, '✓ Browserquellen auf 30 FPS gestellt', '✓ Browser sources set to 30 FPS')], vorher: 56, nachher: 72, behoben: 2,
    }),
    sicherungen: (a) => ({
      ordner: 'C:\\Users\\Kim\\AppData\\Roaming\\obs-quorva\\Sicherungen',
      liste: [
        { datei: 'OBS-Sicherung-2025-03-05_14-10-02.zip', name: 'OBS-Sicherung-2025-03-05_14-10-02.zip', zeit: '05.03.2025 14:10', grund: T(a, 'Vor der Reparatur', 'Before the repair'), groesse: '4,2 MB' },
        { datei: 'OBS-Sicherung-2025-02-20_09-00-00.zip', name: 'OBS-Sicherung-2025-02-20_09-00-00.zip', zeit: '20.02.2025 09:00', grund: '', groesse: '3,9 MB' },
        { datei: 'obs-backup.zip', name: 'obs-backup.zip', zeit: '01.02.2025 18:30', grund: T(a, 'Auf dem Desktop gefunden (nur untersuchen)', 'Found on the desktop (check only)'), groesse: '2,1 MB', extern: true },
      ],
    }),
    wiederherstellen: { vorher: 'C:\\Users\\Kim\\AppData\\Roaming\\obs-quorva\\Sicherungen\\OBS-Sicherung-2025-03-05_14-12-00.zip' },
    'ansehen-sicherung': (a) => ({ befunde: sechsBefunde(a).map((b) => ({ ...b, behebbar: false, vorgewaehlt: false })), ansicht: a.json && a.json.datei, logStart: '14:07' + T(a, ' Uhr', ''), sammlung: 'Hauptstream', setup: setupFixture(a), punkte: 56 }),
    'ansehen-datei': (a) => ({
      befunde: sechsBefunde(a).filter((b) => b.ausLog).map((b) => ({ ...b, behebbar: false, vorgewaehlt: false })),
      ansicht: a.query.get('name'), logStart: '21:15' + T(a, ' Uhr', ''), sammlung: 'Hauptstream', setup: setupFixture(a), punkte: 84,
    }),
    'live/status': (a) => ({ bereit: true, grund: '', text: '', streamt: false, nimmt: true, szene: 'Gameplay', fpsZiel: 60 }),
    'live/einschalten': (a) => ({ bereit: true, grund: '', text: '', streamt: false, nimmt: false, szene: 'Gameplay', fpsZiel: 60 }),
    'live/leistung': (a) => ({
      sekunden: 30, fpsZiel: 60, budgetMs: 16.67, renderMs: Array.from({ length: 30 }, (_, i) => [3.1, 4.2, 9.5, 14.2, 5.0][i % 5]),
      renderMax: 14.2, renderMittel: 7.2, fpsMin: 58, renderVerloren: 0.4, outputVerloren: 0, cpu: 23.4,
      befunde: [befund(a, { id: 'live_render', stufe: 'gelb', titel: T(a, 'Kurze Lastspitzen', 'Short load peaks'), was: T(a, 'Bis 14,2 ms pro Bild.', 'Up to 14.2 ms per frame.') })],
    }),
    'live/szenen': (a) => ({
      budgetMs: 16.67, hinweis: '',
      szenen: [
        { name: 'Gameplay', ms: 9.8, quellen: 12, browser: 4, kameras: 1, filter: 6, ruckler: 3 },
        { name: 'Just Chatting', ms: 5.1, quellen: 8, browser: 2, kameras: 1, filter: 3, ruckler: 0 },
        { name: 'Pause', ms: 1.2, quellen: 3, browser: 1, kameras: 0, filter: 0, ruckler: 0 },
      ],
    }),
    'live/zerlegen': (a) => ({
      szene: a.json && a.json.szene, basisMs: 9.81, budgetMs: 16.67, dauer: 24,
      punkte: [
        { pfad: 'Facecam › NVIDIA Background Removal', art: 'filter', ms: 4.12 },
        { pfad: 'Alerts', art: 'quelle', ms: 1.35 },
        { pfad: 'Overlay-Szene', art: 'szene', ms: 0.9 },
      ],
      neustart: [{ pfad: 'Intro-Video', art: T(a, 'Neu starten, wenn die Quelle aktiv wird', 'Restart when the source becomes active'), ms: 0 }],
    }),
    'live/ton': (a) => ({ quellen: [
      { name: 'Mikrofon', spitzeDb: -3.2, mittelDb: -18, clipping: 0, stufe: 'gut', text: T(a, 'Gut ausgesteuert.', 'Well balanced.') },
      { name: 'Desktop-Audio', spitzeDb: -0.1, mittelDb: -6, clipping: 14, stufe: 'rot', text: T(a, 'Übersteuert. 6 dB leiser stellen.', 'Clipping. Turn it down by 6 dB.') },
    ] }),
    'live/tonquellen': { quellen: [{ name: 'Mikrofon', art: 'wasapi_input_capture', versatz: 0 }, { name: 'Desktop-Audio', art: 'wasapi_output_capture', versatz: 120 }] },
    'live/sync-aufnahme': { url: '/live-datei?k=000000000000000000000000', pfad: 'C:\\Videos\\sync.mkv' },
    'live/versatz': { ok: true },
    'live/kamera': (a) => ({ ok: true, text: T(a, 'Die Kamera läuft jetzt in 1080p, das Bild ist da.', 'The camera now runs at 1080p, the picture is there.') }),
  };
}

module.exports = { fixtures, sechsBefunde, setupFixture, T };
