'use strict';
// A real OBS for the page tests: the test helper quorva_echtes_obs (built
// from tests/hilfe/obs_starter.cpp) runs OBS with obs-websocket on a private
// Xvfb display and says where its configuration folder is. OBS stops when
// the helper's stdin closes.
const fs = require('node:fs');
const path = require('node:path');
const { spawn } = require('node:child_process');

const STARTER = process.env.QUORVA_ECHTES_OBS || path.join(__dirname, '..', '..', 'build', 'tests', 'quorva_echtes_obs');

function aufPfad(name) {
  return (process.env.PATH || '/usr/bin:/bin').split(':')
    .some((d) => { try { fs.accessSync(path.join(d, name), fs.constants.X_OK); return true; } catch { return false; } });
}

// Why the real-OBS tests cannot run here, or '' when they can.
function echtesObsFehlt() {
  if (!aufPfad('obs') || !aufPfad('Xvfb')) return 'obs or Xvfb not installed';
  if (!fs.existsSync(STARTER)) return `test helper missing: ${STARTER} (build the project)`;
  return '';
}

// Starts OBS with a scene-collection fixture (path below tests/fixtures);
// answers {ordner, port, passwort, medien, aufnahmen, pid, anfrage(), stoppe(), zu()}:
// stoppe() closes OBS and keeps its folders, zu() ends everything.
async function echtesObsStarten(sammlung, optionen = {}) {
  const argumente = [path.join(__dirname, '..', 'fixtures', sammlung)];
  if (optionen.websocket === false) argumente.push('--ohne-websocket');
  const kind = spawn(STARTER, argumente, { stdio: ['pipe', 'pipe', 'inherit'] });
  const ende = new Promise((r) => kind.once('exit', r));
  // The helper answers in lines; each waiting caller takes the next one.
  let text = '';
  const wartende = [];
  kind.stdout.on('data', (d) => {
    text += d;
    for (let i; (i = text.indexOf('\n')) >= 0; text = text.slice(i + 1)) {
      const w = wartende.shift();
      if (w) w.ok(text.slice(0, i));
    }
  });
  kind.once('close', (code) => { for (const w of wartende.splice(0)) w.nein(new Error(`quorva_echtes_obs ended (${code}): ${text}`)); });
  kind.once('error', (e) => { for (const w of wartende.splice(0)) w.nein(e); });
  const naechsteZeile = () => new Promise((ok, nein) => wartende.push({ ok, nein }));

  const obs = JSON.parse(await naechsteZeile());
  if (obs.fehler !== undefined) { await ende; throw new Error('OBS did not start: ' + obs.fehler); }
  obs.stoppe = async () => { const z = naechsteZeile(); kind.stdin.write('stoppe\n'); await z; };
  // One obs-websocket request, for what the page cannot do (start a stream, ...).
  obs.anfrage = async (art, daten) => {
    const z = naechsteZeile();
    kind.stdin.write(`anfrage ${art}${daten === undefined ? '' : ' ' + JSON.stringify(daten)}\n`);
    const a = JSON.parse(await z);
    if (a.fehler !== undefined) throw new Error(a.fehler);
    return a.antwort;
  };
  obs.zu = async () => { kind.stdin.end(); await ende; };
  return obs;
}

module.exports = { echtesObsStarten, echtesObsFehlt };
