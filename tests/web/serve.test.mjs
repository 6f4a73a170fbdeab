// The site server sends the build's prepared copies: brotli to a client that accepts it, gzip to one that
// accepts only gzip, the file itself otherwise; the bytes always unpack to the file. A copy whose original
// changed after the build is never sent, whatever the file times say.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {cpSync, mkdtempSync, readFileSync, rmSync, utimesSync, statSync, writeFileSync} from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import zlib from 'node:zlib';
import * as h from './harness.mjs';

let server, copy, copyServer;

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
    // Accept-Encoding, the Content-Encoding expected
    ['gzip, deflate, br', 'br'],
    ['br', 'br'],
    ['gzip', 'gzip'],
    ['gzip, br;q=0', 'gzip'],
    ['identity', undefined],
    [null, undefined],
  ];
  for (const [file, address] of [['index.html', ''], ['pondle.wasm', 'pondle.wasm'], ['pondle.js', 'pondle.js'],
                                 ['config/level.json', 'config/level.json']]) {
    const original = readFileSync(path.join(h.site, file));
    for (const [accept, expected] of cases) {
      const answer = await get(server.url + address, accept);
      const what = `${file} for Accept-Encoding ${accept}`;
      assert.equal(answer.status, 200, what);
      assert.equal(answer.headers['content-encoding'], expected, what);
      assert.equal(answer.headers.vary, 'Accept-Encoding', what);
      assert.equal(Number(answer.headers['content-length']), answer.body.length, what);
      assert.ok(unpack(answer).equals(original), what + ': the bytes are not the file');
    }
  }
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
  const js = path.join(copy, 'pondle.js');
  const copied = statSync(js + '.br').mtimeMs;
  utimesSync(js, new Date(copied + 900), new Date(copied + 900));
  assert.equal((await get(copyServer.url + 'pondle.js', 'br, gzip')).headers['content-encoding'], 'br');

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
  assert.equal((await get(copyServer.url + 'pondle.js', 'br, gzip')).headers['content-encoding'], undefined);
});
