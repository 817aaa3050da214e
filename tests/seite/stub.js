'use strict';
// A small stand-in for the program's local API: it serves the files of ui/
// exactly as they are, checks the access token like the real server
// (403 "nein" in plain text), answers the routes with fixture JSON and
// records every request so that tests can look at headers and bodies.
// The page tests run against the real program wherever it can give the
// answer (see programmStarten in hilfe.js); the stub is for the rest: the
// internal build, the installation chooser, timing races, the live tools
// without an OBS, and banners and notices from signed rules.
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const { fixtures } = require('./fixtures');

const UI = path.join(__dirname, '..', '..', 'ui');
const ARTEN = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.svg': 'image/svg+xml',
  '.woff2': 'font/woff2', '.txt': 'text/plain; charset=utf-8', '.mp4': 'video/mp4', '.mkv': 'video/x-matroska',
};

function dateiSenden(req, res, datei) {
  let daten;
  try { daten = fs.readFileSync(datei); } catch { res.writeHead(404, { 'Content-Type': 'text/plain' }); res.end('404 Not Found'); return; }
  const art = ARTEN[path.extname(datei)] || 'application/octet-stream';
  const bereich = /^bytes=(\d*)-(\d*)$/.exec(req.headers.range || '');
  if (bereich) {
    const von = bereich[1] === '' ? daten.length - Number(bereich[2]) : Number(bereich[1]);
    const bis = bereich[1] !== '' && bereich[2] !== '' ? Math.min(Number(bereich[2]), daten.length - 1) : daten.length - 1;
    res.writeHead(206, { 'Content-Type': art, 'Accept-Ranges': 'bytes', 'Content-Range': `bytes ${von}-${bis}/${daten.length}`, 'Content-Length': bis - von + 1 });
    res.end(daten.subarray(von, bis + 1));
    return;
  }
  res.writeHead(200, { 'Content-Type': art, 'Accept-Ranges': 'bytes', 'Content-Length': daten.length });
  res.end(daten);
}

// routen: route name (path after /api/, without query) -> JSON value, or a
// function (anfrage) returning a value, {status, json} or a promise of either.
async function starteStub(optionen = {}) {
  const token = optionen.token || '0123456789abcdef0123456789abcdef';
  const routen = { ...fixtures(), ...(optionen.routen || {}) };
  const anfragen = [];
  let liveDatei = optionen.liveDatei || null;

  const server = http.createServer((req, res) => {
    const teile = [];
    req.on('data', (d) => teile.push(d));
    req.on('end', async () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      const roh = Buffer.concat(teile);
      if (url.pathname.startsWith('/api/')) {
        const route = url.pathname.slice(5);
        let json;
        try { json = roh.length ? JSON.parse(roh.toString('utf8')) : undefined; } catch { json = undefined; }
        const anfrage = { route, methode: req.method, query: url.searchParams, headers: req.headers, roh, json, zeit: Date.now() };
        if (req.headers['x-quorva'] !== token) {
          anfrage.abgewiesen = true;
          anfragen.push(anfrage);
          res.writeHead(403, { 'Content-Type': 'text/plain; charset=utf-8' });
          res.end('nein\n');
          return;
        }
        anfragen.push(anfrage);
        const eintrag = routen[route];
        if (eintrag === undefined) { res.writeHead(404, { 'Content-Type': 'text/plain' }); res.end('404 Not Found'); return; }
        let wert;
        try { wert = typeof eintrag === 'function' ? await eintrag(anfrage) : eintrag; }
        catch (e) { wert = { status: 400, json: { fehler: e.message } }; }
        let status = 200;
        if (wert && typeof wert === 'object' && wert.__antwort) { status = wert.status; wert = wert.json; }
        res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Cache-Control': 'no-store' });
        res.end(JSON.stringify(wert === undefined ? null : wert) + '\n');
        return;
      }
      if (url.pathname === '/live-datei') {
        if (liveDatei && url.searchParams.get('k') === liveDatei.schluessel) { dateiSenden(req, res, liveDatei.pfad); return; }
        res.writeHead(403, { 'Content-Type': 'text/plain; charset=utf-8' });
        res.end('nein\n');
        return;
      }
      let rel = decodeURIComponent(url.pathname);
      if (rel.endsWith('/')) rel += 'index.html';
      const datei = path.normalize(path.join(UI, rel));
      if (!datei.startsWith(UI + path.sep)) { res.writeHead(404); res.end(); return; }
      dateiSenden(req, res, datei);
    });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const adresse = `http://127.0.0.1:${server.address().port}`;
  return {
    url: adresse,
    token,
    start: `${adresse}/#${token}`,
    anfragen,
    routen,
    setze(route, wert) { routen[route] = wert; },
    setzeLiveDatei(pfad, schluessel) { liveDatei = { pfad, schluessel }; },
    von(route) { return anfragen.filter((a) => a.route === route && !a.abgewiesen); },
    close() { return new Promise((ok) => { server.closeAllConnections(); server.close(ok); }); },
  };
}

// An answer with a status other than 200, e.g. fehlerAntwort('kaputt') for 400 {"fehler": "kaputt"}.
const antwort = (status, json) => ({ __antwort: true, status, json });
const fehlerAntwort = (text) => antwort(400, { fehler: text });

module.exports = { starteStub, antwort, fehlerAntwort };
