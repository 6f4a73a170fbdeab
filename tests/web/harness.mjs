// Runs the built site in Debian's Chromium as a phone (or a desktop) would: a local server, a browser
// that downloads nothing, touch and mouse input through the DevTools protocol, and screenshots kept as
// test artefacts.
import {spawn} from 'node:child_process';
import {cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {after, before} from 'node:test';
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

// The site server; `extra` are more options of serve.py (such as --api URL); `dir` the site folder served.
export async function startServer(extra = [], dir = site) {
  const port = await freePort();
  const child = spawn('python3', [path.join(root, 'frontends/web/serve.py'), dir, '--port', String(port), '--quiet',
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

// A real pondle-server (the debug build's, or PONDLE_SERVER) on a free loopback port with a SQLite file in
// `dataDir`; stopped with this process at the latest.
export async function startGameServer(dataDir) {
  const binary = process.env.PONDLE_SERVER || path.join(root, 'build/debug/server/pondle-server');
  const child = spawn(binary, ['--db', 'sqlite:' + path.join(dataDir, 'server.sqlite'), '--port', '0',
                               '--content', path.join(root, 'content')],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  const url = await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (d) => {
      seen += String(d);
      const m = seen.match(/listening on (http:\/\/127\.0\.0\.1:\d+)/);
      if (m) resolve(m[1]);
    });
    child.on('exit', (code) => reject(new Error('pondle-server exited with ' + code)));
    setTimeout(() => reject(new Error('pondle-server did not start')), 20000);
  });
  process.on('exit', () => child.kill());
  return {url, stop: () => child.kill()};
}

// For a test file's before(): a real pondle-server on a SQLite file in a new temporary folder (named from
// `prefix`), the site served in front of it, and a browser; `stop`, for its after(), ends them all and removes
// the folder.
export async function startOnline(prefix) {
  const dataDir = mkdtempSync(path.join(os.tmpdir(), prefix));
  const online = {game: null, site: null, browser: null};
  online.stop = async () => {
    await online.browser?.close();
    online.site?.stop();
    online.game?.stop();
    rmSync(dataDir, {recursive: true, force: true});
  };
  try {
    online.game = await startGameServer(dataDir);
    online.site = await startServer(['--api', online.game.url]);
    online.browser = await launch();
  } catch (e) {
    await online.stop();
    throw e;
  }
  return online;
}

// `extra`: more command-line switches of Chromium
export async function launch(extra = []) {
  return chromium.launch({
    executablePath: process.env.PONDLE_CHROMIUM || '/usr/bin/chromium',
    // Chromium will not start as root with its sandbox; other users keep it.
    args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
           '--mute-audio', ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []), ...extra],
  });
}

// For a test file that plays the built site: serves it and starts Chromium before the file's tests and stops
// both after them. `use` gets {server, browser} once both run.
export function serveSiteToABrowser(use) {
  const started = {};
  before(async () => {
    started.server = await startServer();
    started.browser = await launch();
    use(started);
  });
  after(async () => {
    await started.browser?.close();
    started.server?.stop();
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
  return {context, page, errors, device, cdp: await context.newCDPSession(page)};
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

// Taps (or clicks, on a device without touch) the named control where the snapshot says it is; false when it
// is not showing.
export async function press(game, name, device = game.device || phone) {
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

// A closed ring one dot out around the monster, as page positions with a point between each pair of dots (as a
// finger slides); null when the ring would leave the board or cross a light dot.
export function ringAround(s, mob) {
  const {col, row} = s.board;
  const byGrid = new Map(s.board.dots.map((d) => [d.gridX + ',' + d.gridY, d]));
  let nearest = s.board.dots[0];
  for (const d of s.board.dots)
    if (Math.hypot(d.x - mob.x, d.y - mob.y) < Math.hypot(nearest.x - mob.x, nearest.y - mob.y)) nearest = d;
  const gx = Math.min(Math.max(nearest.gridX, 1), col - 2), gy = Math.min(Math.max(nearest.gridY, 1), row - 2);
  const ring = [[-1, -1], [0, -1], [1, -1], [1, 0], [1, 1], [0, 1], [-1, 1], [-1, 0], [-1, -1]];
  const dots = ring.map(([dx, dy]) => byGrid.get((gx + dx) + ',' + (gy + dy)));
  if (dots.some((d) => !d || d.isLight)) return null;
  const points = [];
  dots.forEach((d, i) => {
    if (i > 0) points.push({x: (dots[i - 1].sx + d.sx) / 2, y: (dots[i - 1].sy + d.sy) / 2});
    points.push({x: d.sx, y: d.sy});
  });
  return points;
}

// From the menu into a game, the sign-in declined (or given): the snapshot once the game-play scene has its board (and more
// than `mobs` monsters). The callers differ in what they leave on the board, so each says:
// - continueAnswer: the control that answers the question about a game cut short (the question must come);
// - tutorial: 'close' (the default) or 'leave';
// - goalCard: 'leave' (the default: the level's goal card holds play until it goes) or 'close';
// - signIn: the answer to the sign-in question, 'no' (the default) or 'yes';
// - shot(what): a picture's name for 'signIn', 'tutorial' and 'goalCard' as each shows, or nothing for none.
export async function startGame(game, {continueAnswer = null, tutorial = 'close', goalCard = 'leave', mobs = 0,
                                       signIn = 'no', shot: shotName = () => null} = {}) {
  const expect = (ok, why) => { if (!ok) throw new Error(why); };
  const picture = async (what) => { const name = shotName(what); if (name) await shot(game.page, name); };
  expect(await waitFor(game.page, (s) => visible(s, 'MenuController.play'), 20000), 'no menu');
  expect(await press(game, 'MenuController.play'), 'no play button');
  if (continueAnswer) {
    const asked = await waitFor(game.page, (s) => JSON.stringify(s.ui).includes('Continue level'), 3000);
    expect(asked, 'no question about the game cut short');
    expect(await press(game, continueAnswer), 'no ' + continueAnswer);
  }
  const question = await waitFor(game.page, (s) => visible(s, 'YesNoController.no') || s.scene === 'GamePlay');
  expect(question, 'play showed neither the sign-in question nor the game');
  if (visible(question, 'YesNoController.no')) {
    await picture('signIn');
    expect(await press(game, 'YesNoController.' + signIn), 'the sign-in question went');
  }
  const ready = await waitFor(game.page, (s) => s.scene === 'GamePlay' && s.board?.dots?.length > 0 &&
                                                (s.mobs?.length || 0) > mobs, 10000);
  expect(ready, 'no game with its board');
  if (tutorial === 'close' && await waitFor(game.page, (s) => visible(s, 'TutorialController.close'), 1500)) {
    await picture('tutorial');
    await press(game, 'TutorialController.close');
    await waitFor(game.page, (s) => !visible(s, 'TutorialController.close'));
  }
  if (goalCard === 'close' && visible(await state(game.page), 'GameManager.goalCard')) {
    await picture('goalCard');
    await press(game, 'GameManager.goalCard');
    await waitFor(game.page, (s) => !visible(s, 'GameManager.goalCard'));
  }
  return state(game.page);
}

// Closes whatever covers the board (a goal card, the tutorial) so the finger reaches it.
export async function clearTheBoard(phone) {
  for (const name of ['TutorialController.close', 'GoalCard.close']) {
    const s = await state(phone.page);
    if (visible(s, name)) await press(phone, name);
  }
}

// Signs in from the menu's play button (answering yes) and plays until the score moves; the score reached.
export async function signInAndPlay(phone) {
  const expect = (ok, why) => { if (!ok) throw new Error(why); };
  expect(await waitFor(phone.page, (s) => s.scene === 'Menu' && visible(s, 'MenuController.play'), 20000), 'no menu');
  expect(await press(phone, 'MenuController.play'), 'no play button');
  expect(await waitFor(phone.page, (s) => visible(s, 'YesNoController.yes')), 'no sign-in question');
  expect(await press(phone, 'YesNoController.yes'), 'no yes');
  expect(await waitFor(phone.page, (s) => s.services?.online?.player != null, 15000),
         'the sign-in did not reach the server');
  if ((await state(phone.page)).scene !== 'GamePlay') await press(phone, 'MenuController.play');
  return playUntilScored(phone);
}

// Waits for the game's board and plays until the score moves (a loop around a monster); the score reached.
export async function playUntilScored(phone) {
  const expect = (ok, why) => { if (!ok) throw new Error(why); };
  expect(await waitFor(phone.page, (s) => s.scene === 'GamePlay' && s.board?.dots?.length > 0 && s.mobs?.length > 0,
                       15000), 'no game');
  await phone.page.waitForTimeout(800);
  for (let attempt = 0; attempt < 12; attempt++) {
    await clearTheBoard(phone);
    const s = await state(phone.page);
    if (s.game?.myScore > 0) return s.game.myScore;
    const mobs = s.mobs.filter((m) => !m.isCaught);
    const points = mobs.length && ringAround(s, mobs[attempt % mobs.length]);
    if (points) await touchPath(phone, points);
    const caught = await waitFor(phone.page, (n) => n.game?.myScore > 0, 1500);
    if (caught) return caught.game.myScore;
  }
  throw new Error('no loop caught a monster');
}

// Leaves the game for the menu (answering a "leave?" question when there is one).
export async function leaveTheGame(phone) {
  const expect = (ok, why) => { if (!ok) throw new Error(why); };
  expect(await press(phone, 'GameManager.quit'), 'no leave control');
  const next = await waitFor(phone.page, (s) => visible(s, 'YesNoController.yes') || s.scene !== 'GamePlay');
  if (visible(next, 'YesNoController.yes')) expect(await press(phone, 'YesNoController.yes'), 'no yes');
  expect(await waitFor(phone.page, (s) => s.scene === 'Menu' && visible(s, 'MenuController.leaderboard'), 20000),
         'leaving did not reach the menu');
}

// A copy of the built site in a new temporary folder whose "config" document `edit` changes (a small budget,
// say); `remove()` deletes it.
export function siteWithConfig(edit) {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'pondle-site-'));
  cpSync(site, dir, {recursive: true});
  const file = path.join(dir, 'config/config.json');
  const config = JSON.parse(readFileSync(file, 'utf8'));
  edit(config);
  writeFileSync(file, JSON.stringify(config));
  return {dir, remove: () => rmSync(dir, {recursive: true, force: true})};
}

// What keeps the named texts from being read whole, as a list of sentences (empty when nothing does): a text
// the page had to squeeze or let out of its box, one outside `within` (a ui name: its panel) or the screen,
// and two whose boxes overlap.
export async function textProblems(page, s, names, within = null) {
  const fits = await page.evaluate(() => window.pondleTextFits || {});
  const problems = [];
  const [ax, ay, aw, ah] = s.area;
  const outer = within ? visible(s, within)?.rect : null;
  const inside = ([x, y, w, hgt], [bx, by, bw, bh]) => x >= bx - 0.5 && y >= by - 0.5 && x + w <= bx + bw + 0.5 &&
                                                         y + hgt <= by + bh + 0.5;
  const shown = names.map((name) => [name, visible(s, name)]).filter(([name, e]) => {
    if (!e) problems.push(name + ' is not shown');
    return e;
  });
  for (const [name, e] of shown) {
    if (e.text && fits[e.text] !== true) problems.push(`${name} "${e.text}" is not whole in its box (${fits[e.text]})`);
    if (!inside(e.rect, [ax, ay, aw, ah])) problems.push(name + ' leaves the screen');
    if (outer && !inside(e.rect, outer)) problems.push(name + ' leaves ' + within);
  }
  for (const [i, [a, ea]] of shown.entries())
    for (const [b, eb] of shown.slice(i + 1)) {
      const [ra, rb] = [ea.rect, eb.rect];
      const apart = ra[0] + ra[2] <= rb[0] + 0.5 || rb[0] + rb[2] <= ra[0] + 0.5 || ra[1] + ra[3] <= rb[1] + 0.5 ||
                    rb[1] + rb[3] <= ra[1] + 0.5;
      if (!apart) problems.push(`${a} overlaps ${b}`);
    }
  return problems;
}

// A loop of three segments round half a square in the board's lower left corner: it costs 3 steps and
// seldom catches anything. Page positions, with a point between each pair of dots.
export function cornerTriangle(s) {
  const at = (x, y) => s.board.dots.find((d) => d.gridX === x && d.gridY === y);
  const dots = [at(0, 0), at(1, 0), at(1, 1), at(0, 0)];
  const points = [];
  dots.forEach((d, i) => {
    if (i > 0) points.push({x: (dots[i - 1].sx + d.sx) / 2, y: (dots[i - 1].sy + d.sy) / 2});
    points.push({x: d.sx, y: d.sy});
  });
  return points;
}

// From a game in play to its game-over board: a catch first (up to `rings` tries round a monster), then loops
// round the corner until the steps run out. The snapshot with the board up.
export async function playToGameOver(game, rings = 2) {
  const over = (n) => visible(n, 'GameManager.gameOverBoard');
  for (let attempt = 0; attempt < rings; attempt++) {
    await clearTheBoard(game);
    const s = await state(game.page);
    if (over(s) || s.game.rankedScore > 0) break;
    const mobs = s.mobs.filter((m) => !m.isCaught);
    const points = mobs.length && ringAround(s, mobs[attempt % mobs.length]);
    if (points) await touchPath(game, points);
    await waitFor(game.page, (n) => n.game?.rankedScore > 0 || over(n), 1200);
  }
  for (let loop = 0; loop < 40; loop++) {
    // a level won meanwhile goes on to the next one first
    const s = await waitFor(game.page, (n) => over(n) || (!n.game.isEnd && !visible(n, 'GameManager.goalCard')), 8000);
    if (!s) {
      const card = await state(game.page);
      if (visible(card, 'GameManager.goalCard')) await press(game, 'GameManager.goalCard');
      continue;
    }
    if (over(s)) return s;
    await touchPath(game, cornerTriangle(s));
    await game.page.waitForTimeout(150);
  }
  throw new Error('the game did not end');
}
