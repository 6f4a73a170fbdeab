// The site server sends the build's prepared copies: brotli to a client that accepts it, gzip to one that
// accepts only gzip, the file itself otherwise; the documents, which have none, gzipped to a client that
// accepts it; the bytes always unpack to the file. A copy whose original
// changed after the build is never sent, whatever the file times say.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {cpSync, mkdtempSync, readdirSync, readFileSync, rmSync, utimesSync, statSync, writeFileSync} from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import zlib from 'node:zlib';
import * as h from './harness.mjs';

let server, copy, copyServer;
// the module's files under their content-hashed names, as the page names them
const named = (pattern) => readdirSync(h.site).find((f) => pattern.test(f));
const moduleWasm = named(/^pondle\.[0-9a-f]{12}\.wasm$/), moduleJs = named(/^pondle\.[0-9a-f]{12}\.js$/);

function get(url, acceptEncoding) {
  return new Promise((resolve, reject) => {
    const headers = acceptEncoding === null ? {} : {'Accept-Encoding': acceptEncoding};
    http.get(url, {headers}, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks)}));
    }).on('error', reject);
  });
}

function unpack({headers, body}) {
  const encoding = headers['content-encoding'];
  if (encoding === 'br') return zlib.brotliDecompressSync(body);
  if (encoding === 'gzip') return zlib.gunzipSync(body);
  assert.equal(encoding, undefined);
  return body;
}

// serve.py on another folder than the harness's
async function serve(folder) {
  const child = spawn('python3', [path.join(h.root, 'frontends/web/serve.py'), folder, '--port', '0', '--quiet'],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  const url = await new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      const m = String(d).match(/served on (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error('serve.py exited with ' + code)));
  });
  process.on('exit', () => child.kill());
  return {url, stop: () => child.kill()};
}

before(async () => {
  server = await h.startServer();
  copy = mkdtempSync(path.join(os.tmpdir(), 'pondle-serve-'));
  cpSync(h.site, copy, {recursive: true});
  copyServer = await serve(copy);
});
after(() => {
  server?.stop();
  copyServer?.stop();
  if (copy) rmSync(copy, {recursive: true, force: true});
});

test('each client gets the encoding it accepts, and the bytes unpack to the file', async () => {
  const cases = [
    // Accept-Encoding, the Content-Encoding expected of a file with prepared copies, of one without
    ['gzip, deflate, br', 'br', 'gzip'],
    ['br', 'br', undefined],
    ['gzip', 'gzip', 'gzip'],
    ['gzip, br;q=0', 'gzip', 'gzip'],
    ['identity', undefined, undefined],
    [null, undefined, undefined],
  ];
  // the files an operator may edit after the build (the documents, services.json) have no prepared copies: a
  // document is gzipped as it is sent, as nginx does; services.json is too short for that
  for (const [file, address, kind] of [['index.html', '', 'prepared'], [moduleWasm, moduleWasm, 'prepared'],
                                       [moduleJs, moduleJs, 'prepared'], ['config/level.json', 'config/level.json', 'sent'],
                                       ['services.json', 'services.json', 'plain']]) {
    const original = readFileSync(path.join(h.site, file));
    for (const [accept, prepared, sent] of cases) {
      const answer = await get(server.url + address, accept);
      const what = `${file} for Accept-Encoding ${accept}`;
      assert.equal(answer.status, 200, what);
      assert.equal(answer.headers['content-encoding'], {prepared, sent, plain: undefined}[kind], what);
      assert.equal(answer.headers.vary, 'Accept-Encoding', what);
      assert.equal(Number(answer.headers['content-length']), answer.body.length, what);
      assert.ok(unpack(answer).equals(original), what + ': the bytes are not the file');
    }
  }
});

test('the module is kept for good under its hashed name, the rest asked for again; the page under the deployed policy',
     async () => {
  const page = String((await get(server.url, null)).body);
  for (const file of [moduleWasm, moduleJs]) {
    assert.ok(page.includes(file), `the page does not name ${file}`);
    assert.equal((await get(server.url + file, null)).headers['cache-control'], 'public, max-age=31536000, immutable');
  }
  for (const address of ['', 'sw.js', 'services.json', 'config/level.json', 'manifest.webmanifest']) {
    const answer = await get(server.url + address, null);
    assert.equal(answer.headers['cache-control'], 'no-cache', address);
    assert.match(answer.headers['content-security-policy'], /script-src 'self' 'wasm-unsafe-eval';/, address);
    assert.equal(answer.headers['referrer-policy'], 'no-referrer', address);
  }
  // no inline script, nor an inline handler, for the policy to refuse
  assert.doesNotMatch(page, /<script>|<script [^>]*>[^<]|\son[a-z]+=/);
});

test('the site ships the licence and the notices of the parts by others', async () => {
  const notices = await get(server.url + 'THIRD-PARTY-NOTICES.txt', null);
  assert.equal(notices.status, 200);
  assert.match(String(notices.body), /nlohmann\/json[\s\S]*Niels Lohmann[\s\S]*MIT License/);
  assert.equal((await get(server.url + 'LICENSE.txt', null)).status, 200);
  assert.match(String((await get(server.url, null)).body), /<link rel="license" href="THIRD-PARTY-NOTICES.txt">/);
});

test('a copy is sent by what it was made from, never by file times', async () => {
  // an original touched after its copies (brotli keeps times only to the second): still the same bytes
  const js = path.join(copy, moduleJs);
  const copied = statSync(js + '.br').mtimeMs;
  utimesSync(js, new Date(copied + 900), new Date(copied + 900));
  assert.equal((await get(copyServer.url + moduleJs, 'br, gzip')).headers['content-encoding'], 'br');

  // an original changed after the build: its stale copies are never sent, and a copy given a newer time than
  // the changed original does not count either
  const page = path.join(copy, 'index.html');
  writeFileSync(page, '<!doctype html><title>changed</title>');
  const later = new Date(Date.now() + 60000);
  utimesSync(page + '.br', later, later);
  utimesSync(page + '.gz', later, later);
  for (const accept of ['br, gzip', 'gzip', null]) {
    const answer = await get(copyServer.url, accept);
    assert.equal(answer.headers['content-encoding'], undefined, String(accept));
    assert.equal(String(answer.body), '<!doctype html><title>changed</title>');
  }
  // a folder without the build's list sends no copies at all
  rmSync(path.join(copy, '.precompressed'));
  assert.equal((await get(copyServer.url + moduleJs, 'br, gzip')).headers['content-encoding'], undefined);
});
