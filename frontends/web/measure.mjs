// Measures the playable build: its download size, the time from navigation to the first drawn menu
// frame, and the time each frame spends in the game's frame function and in drawing during 20 s of
// play on a phone (device scale 3), without and with 4x CPU throttling.
// Usage: node frontends/web/measure.mjs [seconds]   (after building the web preset)
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {gzipSync} from 'node:zlib';
import * as h from '../../tests/web/harness.mjs';

const seconds = Number(process.argv[2] || 20);

function sizes() {
  const out = {};
  let raw = 0, gz = 0;
  for (const file of ['pondle.wasm', 'pondle.js']) {
    const bytes = readFileSync(path.join(h.site, file));
    const zipped = gzipSync(bytes, {level: 9}).length;
    out[file] = {raw: bytes.length, gzip: zipped};
    raw += bytes.length;
    gz += zipped;
  }
  out.total = {raw, gzip: gz};
  return out;
}

function stats(values) {
  if (!values.length) return null;
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = values.reduce((a, b) => a + b, 0) / values.length;
  return {frames: values.length, mean: +mean.toFixed(3), p50: +at(0.5).toFixed(3), p95: +at(0.95).toFixed(3),
          p99: +at(0.99).toFixed(3), max: +sorted[sorted.length - 1].toFixed(3)};
}

// Keeps a finger busy drawing loops over the board (or idles in the menu when there is no game yet).
async function play(game, ms) {
  const end = Date.now() + ms;
  let moves = 0;
  while (Date.now() < end) {
    const s = await h.state(game.page);
    if (s.scene === 'GamePlay' && s.board && s.board.dots?.length) {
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
    } else {
      await game.page.waitForTimeout(200);
    }
  }
}

async function enterGame(game) {
  await h.waitForScene(game.page, 'Menu', 20000);
  await h.waitFor(game.page, (s) => h.visible(s, 'MenuController.play'));
  await h.press(game, 'MenuController.play');
  const s = await h.waitFor(game.page, (n) => h.visible(n, 'YesNoController.no') || n.scene === 'GamePlay');
  if (s && h.visible(s, 'YesNoController.no')) await h.press(game, 'YesNoController.no');
  return h.waitForScene(game.page, 'GamePlay', 8000);
}

async function run(browser, url, throttle) {
  const game = await h.openGame(browser, url);
  if (throttle > 1) await game.cdp.send('Emulation.setCPUThrottlingRate', {rate: throttle});
  await game.page.reload();
  await game.page.waitForFunction(() => window.pondleMarks && window.pondleMarks['pondle-menu-drawn'], null,
                                  {timeout: 60000});
  const menuMs = await game.page.evaluate(() => window.pondleMarks['pondle-menu-drawn']);
  const inGame = !!(await enterGame(game));
  await game.page.evaluate(() => window.pondle.timings()); // forget the start-up frames
  await play(game, seconds * 1000);
  const t = await game.page.evaluate(() => window.pondle.timings());
  await game.context.close();
  return {throttle, scene: inGame ? 'GamePlay' : 'Menu', firstMenuFrameMs: Math.round(menuMs),
          frameFunctionMs: stats(t.frame), drawingMs: stats(t.draw),
          frameAndDrawingMs: stats(t.frame.map((f, i) => f + t.draw[i])), betweenFramesMs: stats(t.interval),
          textures: t.textures};
}

const server = await h.startServer();
const browser = await h.launch();
try {
  const report = {sizes: sizes(), runs: []};
  for (const throttle of [1, 4]) report.runs.push(await run(browser, server.url, throttle));
  console.log(JSON.stringify(report, null, 2));
} finally {
  await browser.close();
  server.stop();
}
