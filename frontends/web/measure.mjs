// Measures the playable build in Debian's Chromium held as a phone:
//  - the site's files, raw and as prepared compressed copies (gzip, brotli);
//  - the first start from an empty cache: the time from navigation to the first drawn menu frame and the
//    bytes that crossed the network, on loopback and on emulated 4G and fast 3G links (medians of a few
//    runs), and which files the page and its offline cache fetched more than once;
//  - the frame rate at device scale 1 and 3 side by side in one run, during play (a finger drawing loops)
//    and with the settings panel open over the board, with the time each frame spends in the game's frame
//    function and in drawing.
// Usage: node frontends/web/measure.mjs [seconds per frame-rate case]   (after building the web preset)
import {spawn} from 'node:child_process';
import {existsSync, readdirSync, readFileSync, statSync} from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import * as h from '../../tests/web/harness.mjs';

const seconds = Number(process.argv[2] || 10);
const startRuns = Number(process.env.PONDLE_MEASURE_STARTS || 5);

// Link profiles: latency in ms, throughput in bits per second.
const links = [
  {name: 'loopback', latency: 0, down: 0, up: 0},
  {name: '4G', latency: 60, down: 9e6, up: 1.5e6},
  {name: 'fast 3G', latency: 150, down: 1.6e6, up: 0.75e6},
];

function median(values) {
  if (!values.length) return null;
  const s = [...values].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

function stats(values) {
  if (!values || !values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return {frames: values.length, p50: +median(values).toFixed(3), p95: +at(0.95).toFixed(3),
          max: +sorted[sorted.length - 1].toFixed(3)};
}

function sizes() {
  const out = {};
  const walk = (dir) => {
    for (const name of readdirSync(dir)) {
      const file = path.join(dir, name);
      if (statSync(file).isDirectory()) { walk(file); continue; }
      if (/\.(gz|br)$/.test(name) || name.startsWith('.')) continue;
      const rel = path.relative(h.site, file);
      const entry = {raw: statSync(file).size};
      for (const ext of ['gz', 'br']) if (existsSync(file + '.' + ext)) entry[ext] = statSync(file + '.' + ext).size;
      out[rel] = entry;
    }
  };
  walk(h.site);
  return out;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
    s.on('error', reject);
  });
}

// The site's own server with its request log, so the fetches of the offline cache count too.
async function loggedServer() {
  const port = await freePort();
  const child = spawn('python3', [path.join(h.root, 'frontends/web/serve.py'), h.site, '--port', String(port)],
                      {stdio: ['ignore', 'pipe', 'pipe']});
  const requests = [];
  child.stderr.on('data', (d) => {
    for (const m of String(d).matchAll(/"GET (\S+) HTTP[^"]*" (\d+)/g)) requests.push({path: m[1], status: +m[2]});
  });
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => { if (String(d).includes('served on')) resolve(); });
    child.on('exit', (code) => reject(new Error('server exited with ' + code)));
  });
  process.on('exit', () => child.kill());
  return {url: `http://127.0.0.1:${port}/`, requests, stop: () => child.kill()};
}

// One first visit from an empty cache over `link`: ms to the first drawn menu frame, bytes received.
async function firstStart(browser, url, link) {
  const context = await browser.newContext(h.phone);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
  if (link.latency || link.down)
    await cdp.send('Network.emulateNetworkConditions', {offline: false, latency: link.latency,
                                                        downloadThroughput: link.down / 8,
                                                        uploadThroughput: link.up / 8});
  let bytes = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  await page.goto(url);
  await page.waitForFunction(() => window.pondleMarks && window.pondleMarks['pondle-menu-drawn'], null,
                             {timeout: 60000, polling: 10});
  const marks = await page.evaluate(() => window.pondleMarks);
  const progress = await page.evaluate(() => window.pondleProgressSeen || null);
  await context.close();
  return {menuMs: marks['pondle-menu-drawn'], bytes, progress};
}

// Which files a first visit fetched, counting the offline cache's own fetches, once it is installed.
async function fetchesOfFirstVisit(browser) {
  const server = await loggedServer();
  const context = await browser.newContext(h.phone);
  const page = await context.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => window.pondleMarks && window.pondleMarks['pondle-menu-drawn'], null,
                             {timeout: 60000});
  await page.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller, null,
                             {timeout: 20000}).catch(() => null);
  await page.waitForTimeout(1000);
  await context.close();
  server.stop();
  const counts = {};
  for (const r of server.requests) counts[r.path] = (counts[r.path] || 0) + 1;
  return {requests: server.requests.length, twice: Object.keys(counts).filter((p) => counts[p] > 1)};
}

// Keeps a finger drawing loops over the board for `ms`.
async function play(game, ms) {
  const end = Date.now() + ms;
  let moves = 0;
  while (Date.now() < end) {
    const s = await h.state(game.page);
    if (s.scene !== 'GamePlay' || !s.board?.dots?.length) { await game.page.waitForTimeout(200); continue; }
    for (const name of ['TutorialController.close', 'MessageController.button', 'ScoreBoardController.redeem'])
      if (h.visible(s, name)) await h.press(game, name);
    const dots = s.board.dots;
    const pick = dots[(moves * 7) % dots.length];
    const ring = dots.filter((d) => Math.abs(d.gridX - pick.gridX) <= 1 && Math.abs(d.gridY - pick.gridY) <= 1);
    const order = [[-1, -1], [0, -1], [1, -1], [1, 0], [1, 1], [0, 1], [-1, 1], [-1, 0], [-1, -1]]
      .map(([dx, dy]) => ring.find((d) => d.gridX === pick.gridX + dx && d.gridY === pick.gridY + dy))
      .filter(Boolean);
    if (order.length >= 3) await h.touchPath(game, order.map((d) => ({x: d.sx, y: d.sy})), 40);
    moves++;
  }
}

async function enterGame(game) {
  await h.waitForScene(game.page, 'Menu', 20000);
  await h.waitFor(game.page, (s) => h.visible(s, 'MenuController.play'));
  await h.press(game, 'MenuController.play');
  const s = await h.waitFor(game.page, (n) => h.visible(n, 'YesNoController.no') || n.scene === 'GamePlay');
  if (s && h.visible(s, 'YesNoController.no')) await h.press(game, 'YesNoController.no');
  await h.waitFor(game.page, (n) => n.board?.dots?.length > 0, 8000);
  const tutorial = await h.waitFor(game.page, (n) => h.visible(n, 'TutorialController.close'), 1500);
  if (tutorial) await h.press(game, 'TutorialController.close');
}

function rate(t) {
  const busy = t.interval.reduce((a, b) => a + b, 0);
  return {fps: +(1000 * t.interval.length / Math.max(busy, 1)).toFixed(1), intervalMs: stats(t.interval),
          frameFunctionMs: stats(t.frame), drawingMs: stats(t.draw)};
}

// Frame rates at one device scale: during play, then with the settings panel open.
async function frameRates(browser, url, scale) {
  const game = await h.openGame(browser, url, {...h.phone, deviceScaleFactor: scale});
  await enterGame(game);
  await game.page.evaluate(() => window.pondle.timings()); // forget the start-up frames
  await play(game, seconds * 1000);
  const during = await game.page.evaluate(() => window.pondle.timings());
  await h.press(game, 'GameManager.settings');
  await h.waitFor(game.page, (s) => h.visible(s, 'SettingController.done'), 3000);
  await game.page.waitForTimeout(500);
  await game.page.evaluate(() => window.pondle.timings());
  await game.page.waitForTimeout(seconds * 1000);
  const panel = await game.page.evaluate(() => window.pondle.timings());
  const backing = await game.page.evaluate(() => {
    const c = document.getElementById('game');
    return [c.width, c.height];
  });
  await game.context.close();
  return {scale, backingStore: backing, play: rate(during), panel: rate(panel)};
}

const server = await h.startServer();
const browser = await h.launch();
try {
  const report = {sizes: sizes(), firstStart: {}, offlineCache: null, frameRates: []};
  for (const link of links) {
    const runs = [];
    for (let i = 0; i < (link.latency ? Math.max(3, Math.ceil(startRuns / 2)) : startRuns); i++)
      runs.push(await firstStart(browser, server.url, link));
    report.firstStart[link.name] = {menuMsMedian: Math.round(median(runs.map((r) => r.menuMs))),
                                    menuMs: runs.map((r) => Math.round(r.menuMs)),
                                    bytesMedian: median(runs.map((r) => r.bytes)),
                                    progressShown: runs[0].progress};
  }
  report.offlineCache = await fetchesOfFirstVisit(browser);
  // side by side: the two scales alternate, twice, so a slow moment of the machine falls on both
  const byScale = {1: [], 3: []};
  for (let round = 0; round < 2; round++)
    for (const scale of [1, 3]) byScale[scale].push(await frameRates(browser, server.url, scale));
  for (const scale of [1, 3]) report.frameRates.push(...byScale[scale]);
  const fps = (scale, what) => median(byScale[scale].map((r) => r[what].fps));
  report.ratio = {play: +(fps(3, 'play') / fps(1, 'play')).toFixed(3),
                  panel: +(fps(3, 'panel') / fps(1, 'panel')).toFixed(3),
                  fps: {play: {scale1: fps(1, 'play'), scale3: fps(3, 'play')},
                        panel: {scale1: fps(1, 'panel'), scale3: fps(3, 'panel')}}};
  console.log(JSON.stringify(report, null, 2));
} finally {
  await browser.close();
  server.stop();
}
