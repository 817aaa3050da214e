// Sync-test analysis: finds the phone's beeps in the sound and its flashes in
// the picture of a short OBS recording, pairs them and tells how far the sound
// lies behind (above 0) or ahead of (below 0) the picture. Runs in the page;
// the only global it defines is window.syncAnalyse. In Node the pure routines
// are exported for tests.
(function (global) {
  'use strict';

  const MIN_ABSTAND = 0.8;    // s, least spacing between two beeps or two flashes
  const MAX_PAAR = 0.5;       // s, largest distance between a beep and its flash
  const PIEP_HZ = 1000;
  const PIEP_Q = 6;
  const BLOCK_S = 0.0005;     // envelope resolution
  const RATE = 48000;
  const BREITE = 160, HOEHE = 90, ZELLE = 10;
  const STILLSTAND_MS = 20000;

  const deutsch = () => typeof navigator !== 'undefined' && String(navigator.language || '').toLowerCase().startsWith('de');
  const tx = (de, en) => (deutsch() ? de : en);

  function median(werte) {
    if (!werte.length) return 0;
    const s = Array.from(werte).sort((a, b) => a - b);
    const m = s.length >> 1;
    return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
  }
  const runde1 = (x) => Math.round(x * 10) / 10;

  // Peak picking: strongest first, each at least MIN_ABSTAND from those taken before.
  function spitzen(werte, dt, r, a) {
    let x = 0;
    for (let i = 0; i < werte.length; i++) if (werte[i] > x) x = werte[i];
    if (x <= 0 || x < a) return [];
    const schwelle = Math.max(x * r, a);
    const kandidaten = [];
    for (let i = 0; i < werte.length; i++) if (werte[i] >= schwelle) kandidaten.push(i);
    kandidaten.sort((i, j) => werte[j] - werte[i] || i - j);
    const abstand = Math.round(MIN_ABSTAND / dt);
    const genommen = [];
    for (const i of kandidaten) {
      let frei = true;
      for (const j of genommen) if (Math.abs(i - j) < abstand) { frei = false; break; }
      if (frei) genommen.push(i);
    }
    return genommen.sort((i, j) => i - j);
  }

  // Band-pass biquad (constant 0 dB peak gain).
  function bandpass(x, rate, f0, q) {
    const w0 = 2 * Math.PI * f0 / rate;
    const alpha = Math.sin(w0) / (2 * q);
    const a0 = 1 + alpha;
    const b0 = alpha / a0, b2 = -alpha / a0, a1 = -2 * Math.cos(w0) / a0, a2 = (1 - alpha) / a0;
    const y = new Float32Array(x.length);
    let x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (let i = 0; i < x.length; i++) {
      const v = b0 * x[i] + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1; x1 = x[i]; y2 = y1; y1 = v;
      y[i] = v;
    }
    return y;
  }

  function huellkurve(x, rate) {
    const block = Math.max(1, Math.round(rate * BLOCK_S));
    const n = Math.ceil(x.length / block);
    const env = new Float32Array(n);
    for (let k = 0; k < n; k++) {
      let m = 0;
      const ende = Math.min(x.length, (k + 1) * block);
      for (let i = k * block; i < ende; i++) { const v = Math.abs(x[i]); if (v > m) m = v; }
      env[k] = m;
    }
    return { env, dt: block / rate };
  }

  // Beep onsets (seconds) in one channel of samples.
  function tonEinsaetzeAusSamples(samples, rate) {
    const gefiltert = bandpass(bandpass(samples, rate, PIEP_HZ, PIEP_Q), rate, PIEP_HZ, PIEP_Q);
    const { env, dt } = huellkurve(gefiltert, rate);
    const probe = [];
    for (let i = 0; i < env.length; i += 8) probe.push(env[i]);
    const boden = median(probe);
    const schritteMax = Math.round(0.15 / dt);
    return spitzen(env, dt, 0.25, 6 * boden).map((i) => {
      let j = i, n = 0;
      while (j > 0 && n < schritteMax && env[j - 1] >= 0.3 * env[i]) { j--; n++; }
      return j * dt;
    });
  }

  async function tonEinsaetze(url) {
    const antwort = await fetch(url);
    if (!antwort.ok) throw new Error('HTTP ' + antwort.status);
    const daten = await antwort.arrayBuffer();
    try {
      const ctx = new OfflineAudioContext(1, RATE, RATE);
      const audio = await ctx.decodeAudioData(daten);
      const x = new Float32Array(audio.length);
      for (let k = 0; k < audio.numberOfChannels; k++) {
        const kanal = audio.getChannelData(k);
        for (let i = 0; i < x.length; i++) x[i] += kanal[i] / audio.numberOfChannels;
      }
      return { zeiten: tonEinsaetzeAusSamples(x, audio.sampleRate), kaputt: false };
    } catch (e) {
      return { zeiten: [], kaputt: true };
    }
  }

  // Flash times (seconds) from frames {t: media time, hell: 144 cell brightnesses}.
  function blitzZeiten(frames) {
    if (frames.length < 3) return [];
    const anstieg = new Float64Array(frames.length);
    for (let i = 1; i < frames.length; i++) {
      let d = 0;
      const a = frames[i - 1].hell, b = frames[i].hell;
      for (let c = 0; c < b.length; c++) { const x = b[c] - a[c]; if (x > d) d = x; }
      anstieg[i] = d;
    }
    const abstaende = [];
    for (let i = 1; i < frames.length; i++) abstaende.push(frames[i].t - frames[i - 1].t);
    const dt = median(abstaende) || 0.02;
    const sortiert = abstaende.slice().sort((a, b) => a - b);
    const p = sortiert.length ? sortiert[Math.floor(0.05 * sortiert.length)] : dt;
    return spitzen(anstieg, dt, 0.4, 6).map((i) => {
      let j = i;
      while (j > 1 && anstieg[j - 1] >= 0.4 * anstieg[i]) j--;
      let t = frames[j].t;
      const vorher = frames[j - 1].t;
      if (t - vorher > 1.5 * p) t = (vorher + p + t) / 2;   // a frame was skipped in between
      return t;
    });
  }

  // Beep minus nearest flash in ms, for every beep with a flash within MAX_PAAR.
  function paare(pieps, blitze) {
    const liste = [];
    for (const p of pieps) {
      let best = -1;
      for (let i = 0; i < blitze.length; i++) if (best < 0 || Math.abs(blitze[i] - p) < Math.abs(blitze[best] - p)) best = i;
      if (best >= 0 && Math.abs(p - blitze[best]) <= MAX_PAAR) liste.push((p - blitze[best]) * 1000);
    }
    return liste;
  }

  function auswerten(pieps, blitze, tonKaputt) {
    let p = paare(pieps, blitze);
    if (p.length >= 3) {
      const m = median(p);
      const d = median(p.map((x) => Math.abs(x - m)));
      const grenze = Math.max(25, 3 * d);
      p = p.filter((x) => Math.abs(x - m) <= grenze);
    }
    const erg = { versatzMs: 0, streuungMs: 0, paare: p.length, blitze: blitze.length, pieps: pieps.length, hinweis: '' };
    if (p.length) {
      const m = median(p);
      erg.versatzMs = runde1(m);
      erg.streuungMs = runde1(median(p.map((x) => Math.abs(x - m))));
    }
    if (p.length < 3) {
      const teile = [];
      if (tonKaputt) teile.push(tx('Der Ton der Aufnahme ist nicht lesbar (Codec wird nicht unterstützt).', 'The audio of the recording cannot be read (unsupported codec).'));
      else if (pieps.length < 3) teile.push(tx(`Zu wenige Pieptöne gefunden (${pieps.length}). Stell das Handy lauter, halte es näher ans Mikrofon und prüfe, ob OBS die richtige Tonquelle aufnimmt.`,
        `Too few beeps found (${pieps.length}). Turn the phone louder, hold it nearer the microphone and check that OBS records the right audio source.`));
      if (blitze.length < 3) teile.push(tx(`Zu wenige Blitze gefunden (${blitze.length}). Stell die Helligkeit des Handys auf das Maximum, halte das ganze Handy ins Bild, dunkle den Raum ab und schalte die automatische Belichtung der Kamera aus.`,
        `Too few flashes found (${blitze.length}). Set the phone's brightness to maximum, hold the whole phone in the picture, dim the room and stop the camera's exposure from adjusting itself.`));
      if (!teile.length) teile.push(tx('Pieptöne und Blitze passten nicht zusammen (mehr als 0,5 s auseinander). Bitte den Test wiederholen.',
        'Beeps and flashes did not match up (more than 0.5 s apart). Please repeat the test.'));
      erg.hinweis = teile.join(' ');
    } else if (erg.streuungMs > 40) {
      erg.hinweis = tx('Die Messwerte schwanken stark. Wiederhole den Test und halte das Handy dabei ruhig.',
        'The readings vary a lot. Repeat the test and hold the phone still.');
    }
    return erg;
  }

  // Plays the recording muted and samples every presented frame on a 16 × 9 grid.
  // Resolves with the frames so far and, when the pass failed, an error.
  function bildDurchlauf(url, fortschritt) {
    return new Promise((fertig) => {
      const frames = [];
      const v = document.createElement('video');
      if (typeof v.requestVideoFrameCallback !== 'function') { fertig({ frames, fehler: new Error('requestVideoFrameCallback') }); return; }
      v.muted = true;
      v.playsInline = true;
      v.preload = 'auto';
      v.setAttribute('aria-hidden', 'true');
      v.style.cssText = 'position:fixed;left:0;top:0;width:2px;height:2px;opacity:0.01;pointer-events:none;z-index:-1';
      const c = document.createElement('canvas');
      c.width = BREITE; c.height = HOEHE;
      const g = c.getContext('2d', { willReadFrequently: true });
      g.imageSmoothingEnabled = true;
      g.imageSmoothingQuality = 'high';
      let zuletzt = Date.now();
      let vorbei = false;
      const ende = (fehler) => {
        if (vorbei) return;
        vorbei = true;
        clearInterval(wache);
        v.pause();
        v.removeAttribute('src');
        v.load();
        v.remove();
        fertig({ frames, fehler });
      };
      const aufBild = (jetzt, meta) => {
        if (vorbei) return;
        g.drawImage(v, 0, 0, BREITE, HOEHE);
        const d = g.getImageData(0, 0, BREITE, HOEHE).data;
        const hell = new Float32Array((BREITE / ZELLE) * (HOEHE / ZELLE));
        for (let y = 0; y < HOEHE; y++) {
          const zeile = Math.floor(y / ZELLE) * (BREITE / ZELLE);
          for (let x = 0; x < BREITE; x++) {
            const o = (y * BREITE + x) * 4;
            hell[zeile + Math.floor(x / ZELLE)] += 0.299 * d[o] + 0.587 * d[o + 1] + 0.114 * d[o + 2];
          }
        }
        for (let k = 0; k < hell.length; k++) hell[k] /= ZELLE * ZELLE;
        frames.push({ t: meta.mediaTime, hell });
        zuletzt = Date.now();
        if (fortschritt && v.duration > 0) fortschritt(Math.min(1, meta.mediaTime / v.duration));
        v.requestVideoFrameCallback(aufBild);
      };
      const wache = setInterval(() => { if (Date.now() - zuletzt > STILLSTAND_MS) ende(new Error('stall')); }, 1000);
      v.addEventListener('loadedmetadata', () => { v.playbackRate = v.duration > 25 ? 2 : 1; });
      v.addEventListener('ended', () => setTimeout(() => ende(), 50));
      v.addEventListener('error', () => ende(new Error('video')));
      document.body.appendChild(v);
      v.requestVideoFrameCallback(aufBild);
      v.src = url;
      const spiel = v.play();
      if (spiel && spiel.catch) spiel.catch((e) => ende(e));
    });
  }

  async function syncAnalyse(url, fortschritt) {
    const ton = await tonEinsaetze(url);
    const bild = await bildDurchlauf(url, fortschritt);
    const blitze = blitzZeiten(bild.frames);
    if (bild.fehler) {
      return {
        versatzMs: 0, streuungMs: 0, paare: 0, blitze: blitze.length, pieps: ton.zeiten.length,
        hinweis: tx('Das Video ließ sich nicht abspielen (Codec oder beschädigte Datei). Stell OBS auf Aufnahme als mp4 oder mkv mit H.264.',
          'The video did not play (codec or damaged file). Set OBS to record as mp4 or mkv with H.264.'),
      };
    }
    if (fortschritt) fortschritt(1);
    return auswerten(ton.zeiten, blitze, ton.kaputt);
  }

  if (typeof module === 'object' && module && module.exports) {
    module.exports = { MIN_ABSTAND, MAX_PAAR, median, spitzen, bandpass, huellkurve, tonEinsaetzeAusSamples, tonEinsaetze, bildDurchlauf, blitzZeiten, paare, auswerten, syncAnalyse };
  } else {
    global.syncAnalyse = syncAnalyse;
  }
})(typeof window !== 'undefined' ? window : globalThis);
