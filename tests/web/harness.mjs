// Runs the built site in Debian's Chromium as a phone (or a desktop) would: a local server, a browser
// that downloads nothing, touch and mouse input through the DevTools protocol, and screenshots kept as
// test artefacts.
import {spawn} from 'node:child_process';
import {mkdirSync} from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const site = process.env.PONDLE_SITE || path.join(root, 'build/web/site');
export const artifacts = process.env.PONDLE_WEB_ARTIFACTS || path.join(root, 'build/web-test-artifacts');
mkdirSync(artifacts, {recursive: true});

export const phone = {viewport: {width: 390, height: 844}, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
export const desktop = {viewport: {width: 1280, height: 800}, deviceScaleFactor: 1, isMobile: false, hasTouch: false};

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

// The site server; `extra` are more options of serve.py (such as --api URL).
export async function startServer(extra = []) {
  const port = await freePort();
  const child = spawn('python3', [path.join(root, 'frontends/web/serve.py'), site, '--port', String(port), '--quiet',
                                  ...extra],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => { if (String(d).includes('served on')) resolve(); });
    child.on('exit', (code) => reject(new Error('server exited with ' + code)));
  });
  // the server goes with this process, however it ends
  process.on('exit', () => child.kill());
  return {url: `http://127.0.0.1:${port}/`, stop: () => child.kill()};
}

export async function launch() {
  return chromium.launch({
    executablePath: process.env.PONDLE_CHROMIUM || '/usr/bin/chromium',
    // Chromium will not start as root with its sandbox; other users keep it.
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           '--mute-audio', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
  });
}

// A page of the game with its console errors collected.
export async function openGame(browser, url, device = phone, context = null) {
  context = context || await browser.newContext(device);
  const page = await context.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.calledRun === true, null, {timeout: 20000});
  return {context, page, errors, cdp: await context.newCDPSession(page)};
}

export const state = (page) => page.evaluate(() => window.pondle.state());

// Waits until the snapshot satisfies `test`; the last snapshot, or null after `timeout` ms.
export async function waitFor(page, test, timeout = 15000) {
  const end = Date.now() + timeout;
  let last = null;
  while (Date.now() < end) {
    last = await state(page);
    if (test(last)) return last;
    await page.waitForTimeout(50);
  }
  return null;
}

export const waitForScene = (page, name, timeout) => waitFor(page, (s) => s.scene === name, timeout);

export function visible(s, name) {
  const e = s && s.ui && s.ui[name];
  return e && e.visible ? e : null;
}

export const centre = (rect) => ({x: rect[0] + rect[2] / 2, y: rect[1] + rect[3] / 2});

// a finger: start, moves, end, each in its own animation frame; `beforeLast` runs before the last move
export async function touchPath(game, points, stepMs = 34, beforeLast = null) {
  const {cdp, page} = game;
  const at = (p) => [{x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1}];
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: at(points[0])});
  await page.waitForTimeout(stepMs);
  for (const [i, p] of points.slice(1).entries()) {
    if (beforeLast && i === points.length - 2) await beforeLast();
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: at(p)});
    await page.waitForTimeout(stepMs);
  }
  await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
  await page.waitForTimeout(stepMs);
}

export async function mousePath(game, points, stepMs = 34, beforeLast = null) {
  const {page} = game;
  await page.mouse.move(points[0].x, points[0].y);
  await page.mouse.down();
  await page.waitForTimeout(stepMs);
  for (const [i, p] of points.slice(1).entries()) {
    if (beforeLast && i === points.length - 2) await beforeLast();
    await page.mouse.move(p.x, p.y, {steps: 2});
    await page.waitForTimeout(stepMs);
  }
  await page.mouse.up();
  await page.waitForTimeout(stepMs);
}

// Taps (or clicks) the named control where the snapshot says it is; false when it is not showing.
export async function press(game, name, device = phone) {
  const s = await state(game.page);
  const e = visible(s, name);
  if (!e) return false;
  const c = centre(e.rect);
  if (device.hasTouch) await touchPath(game, [c, c]);
  else await mousePath(game, [c, c]);
  return true;
}

export async function shot(page, name) {
  await page.screenshot({path: path.join(artifacts, name + '.png')});
}
