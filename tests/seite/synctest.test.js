'use strict';
// The pure routines of ui/synctest.js, in Node.
const test = require('node:test');
const assert = require('node:assert/strict');
const s = require('../../ui/synctest.js');

// The advice follows the browser's language; newer Node versions have a
// navigator of their own, so fix it to English for these checks.
Object.defineProperty(globalThis, 'navigator', { value: { language: 'en-US' }, configurable: true, writable: true });

test('peaks keep 0.8 s apart, strongest first, and return in ascending order', () => {
  // dt 0.1 s: indices closer than 8 steps exclude each other
  const werte = [0, 5, 9, 5, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0];
  assert.deepEqual(s.spitzen(werte, 0.1, 0.25, 1), [2, 18]);
  assert.deepEqual(s.spitzen(werte, 0.12, 0.25, 1), [2, 9, 18]);
  // equal values keep index order
  assert.deepEqual(s.spitzen([7, 7, 0, 0], 0.5, 0.5, 0), [0]);
  // below the absolute minimum, or all zero: none
  assert.deepEqual(s.spitzen(werte, 0.1, 0.25, 11), []);
  assert.deepEqual(s.spitzen([0, 0, 0], 0.1, 0.25, 0), []);
});

test('beeps at 1, 2, 3, 4 s and flashes at 0.95, 1.96, 2.94, 3.96 s give 45 ms with a spread of 5', () => {
  const erg = s.auswerten([1, 2, 3, 4], [0.95, 1.96, 2.94, 3.96], false);
  assert.deepEqual(s.paare([1, 2, 3, 4], [0.95, 1.96, 2.94, 3.96]).map((x) => Math.round(x)), [50, 40, 60, 40]);
  assert.equal(erg.versatzMs, 45);
  assert.equal(erg.streuungMs, 5);
  assert.equal(erg.paare, 4);
  assert.equal(erg.hinweis, '');
});

test('an outlier pair is dropped: 40, 42, 44 and 300 ms keep three', () => {
  const blitze = [1, 2, 3, 4];
  const pieps = [1.04, 2.042, 3.044, 4.3];
  const erg = s.auswerten(pieps, blitze, false);
  assert.equal(erg.paare, 3);
  assert.equal(erg.versatzMs, 42);
  assert.equal(erg.streuungMs, 2);
});

test('pairs: the nearest flash, the first of two equally near, none beyond 0.5 s', () => {
  assert.deepEqual(s.paare([2], [1.8, 2.2]).map(Math.round), [200]);
  assert.deepEqual(s.paare([2], [1.4, 2.6]), []);
  assert.deepEqual(s.paare([2], []), []);
  assert.deepEqual(s.paare([1.5], [1]).map(Math.round), [500]);
});

test('advice with too few pairs names what is missing', () => {
  const faelle = [
    [[1, 2], [1, 2, 3], false, /^Too few beeps found \(2\)\. Turn the phone louder/],
    [[1, 2, 3], [1], false, /^Too few flashes found \(1\)\. Set the phone's brightness to maximum/],
    [[1, 2], [1], false, /^Too few beeps found \(2\)\..*Too few flashes found \(1\)\./],
    [[], [1, 2, 3], true, /^The audio of the recording cannot be read \(unsupported codec\)\.$/],
    [[1, 2, 3], [1.7, 2.7, 3.7], false, /^Beeps and flashes did not match up \(more than 0\.5 s apart\)/],
  ];
  for (const [pieps, blitze, kaputt, muster] of faelle) {
    const erg = s.auswerten(pieps, blitze, kaputt);
    assert.ok(erg.paare < 3);
    assert.match(erg.hinweis, muster);
  }
  // a wide spread with enough pairs asks for a repeat but keeps the result
  const weit = s.auswerten([1.0, 2.1, 3.2, 4.15], [1, 2, 3, 4], false);
  assert.equal(weit.paare, 4);
  assert.ok(weit.streuungMs > 40);
  assert.match(weit.hinweis, /vary a lot/);
});

test('beep onsets are found in noisy samples within a few milliseconds', () => {
  const rate = 48000;
  const x = new Float32Array(rate * 6);
  let z = 12345;
  const rausch = () => { z = (z * 1103515245 + 12345) & 0x7fffffff; return z / 0x7fffffff - 0.5; };
  const einsaetze = [1.0, 2.25, 3.5, 4.75];
  for (let i = 0; i < x.length; i++) {
    const t = i / rate;
    x[i] = 0.01 * rausch();
    if (einsaetze.some((e) => t >= e && t < e + 0.05)) x[i] += 0.4 * Math.sin(2 * Math.PI * 1000 * t);
    // a loud click at another pitch must not count as a beep
    if (t >= 5.5 && t < 5.52) x[i] += 0.9 * Math.sin(2 * Math.PI * 150 * t);
  }
  const gefunden = s.tonEinsaetzeAusSamples(x, rate);
  assert.equal(gefunden.length, 4);
  gefunden.forEach((g, i) => assert.ok(Math.abs(g - einsaetze[i]) < 0.004, `${g} vs ${einsaetze[i]}`));
});

test('flashes: rise onset, the skipped-frame correction and too few frames', () => {
  const bilder = [];
  for (let i = 0; i < 150; i++) {
    const an = (i >= 30 && i < 33) || (i >= 60 && i < 63) || (i >= 91 && i < 93) || (i >= 120 && i < 123);
    const hell = i === 90 ? 90 : an ? 250 : 10;   // the third flash rises over two frames
    bilder.push({ t: i / 30, hell: Float32Array.from({ length: 144 }, (_, c) => (c === 40 ? hell : 10)) });
  }
  assert.deepEqual(s.blitzZeiten(bilder).map((t) => Math.round(t * 1000)), [1000, 2000, 3000, 4000]);
  // the frame just before the fourth flash was skipped: the onset lies between
  // the frame before the gap plus one frame spacing and the flash frame
  const luecke = bilder.filter((_, i) => i !== 119);
  const mitLuecke = s.blitzZeiten(luecke);
  assert.equal(mitLuecke.length, 4);
  assert.equal(Math.round(mitLuecke[3] * 1000), Math.round((118 / 30 + 1 / 30 + 4) / 2 * 1000));
  assert.deepEqual(s.blitzZeiten(bilder.slice(0, 2)), []);
});
