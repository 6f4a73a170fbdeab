// The playable build in a real browser, held as a phone: start-up, the menu, the sign-in question, a
// line drawn around a monster by touch (and by mouse on a desktop), the settings panel, a preference
// that survives a reload, and an offline reload from the service worker. Screenshots of every scene
// are kept in build/web-test-artifacts/.
import assert from 'node:assert/strict';
import net from 'node:net';
import {test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

// Everything a test heard, across the snapshots it took (each snapshot hands out what is new).
function recorder() {
  const heard = [];
  return {heard, take: (s) => { if (s && s.sounds) heard.push(...s.sounds); return s; }};
}

async function toMenu(game) {
  const s = await h.waitForScene(game.page, 'Menu', 20000);
  assert.ok(s, 'start-up never reached the menu');
  await h.waitFor(game.page, (m) => h.visible(m, 'MenuController.play'));
  return s;
}

// Draws loops around monsters until one is caught; the snapshot after the catch and what was heard.
async function catchAMonster(game, drag, shotName = null) {
  const rec = recorder();
  for (let attempt = 0; attempt < 10; attempt++) {
    const s = rec.take(await h.state(game.page));
    if (s.scene !== 'GamePlay' || s.game?.isEnd) break;
    const score = s.game.myScore;
    const mobs = s.mobs.filter((m) => !m.isCaught);
    const mob = mobs[attempt % Math.max(mobs.length, 1)];
    const points = mob && h.ringAround(s, mob);
    if (!points) continue;
    // a picture of the line just short of closing, to see it drawn
    await drag(game, points, 34, attempt === 0 && shotName ? () => h.shot(game.page, shotName) : null);

    const caught = await h.waitFor(game.page, (n) => rec.take(n) && n.game && n.game.myScore > score, 1500);
    if (caught) {
      await game.page.waitForTimeout(300);
      rec.take(await h.state(game.page));
      return {before: score, after: caught.game.myScore, heard: rec.heard};
    }
    await game.page.waitForTimeout(400); // let a failed line clear
  }
  return null;
}

test('start-up reaches the menu with no console error', async () => {
  // the documents arrive a moment late, as on a slow network, so the start-up screen can be seen
  const context = await browser.newContext(h.phone);
  await context.route('**/config/*.json', async (route) => {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    await route.continue();
  });
  const game = await h.openGame(browser, server.url, h.phone, context);
  assert.equal((await h.waitForScene(game.page, 'Splash', 5000))?.scene, 'Splash');
  await game.page.waitForTimeout(300);
  await h.shot(game.page, 'splash');
  const s = await toMenu(game);
  await game.page.waitForTimeout(500);
  await h.shot(game.page, 'menu');
  assert.equal(s.scene, 'Menu');
  assert.ok(h.visible(s, 'MenuController.play'));
  assert.deepEqual(game.errors, []);
  assert.deepEqual(s.log.filter((l) => l.level === 'error'), []);
  await game.context.close();
});

test('a touch the browser cancels logs no console error and lets the finger go', async () => {
  const game = await h.openGame(browser, server.url);
  await toMenu(game);
  const at = [{x: 5, y: 5, id: 1, radiusX: 4, radiusY: 4, force: 1}];
  await game.cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: at});
  await game.page.waitForTimeout(50);
  await game.cdp.send('Input.dispatchTouchEvent', {type: 'touchCancel', touchPoints: []});
  await game.page.waitForTimeout(100);
  assert.deepEqual(game.errors, []);
  assert.ok(await h.press(game, 'MenuController.settings'), 'no settings button');
  assert.ok(await h.waitFor(game.page, (s) => h.visible(s, 'SettingController.done'), 3000),
            'the press after the cancel was not seen');
  await game.context.close();
});

test('play, decline the sign-in, and a touch drag around a monster catches it', async () => {
  const game = await h.openGame(browser, server.url);
  const shots = {signIn: 'menu-signin-question', tutorial: 'gameplay-tutorial', goalCard: 'gameplay-goal-card'};
  await h.startGame(game, {goalCard: 'close', shot: (what) => shots[what]});
  await h.shot(game.page, 'gameplay');
  const result = await catchAMonster(game, h.touchPath, 'gameplay-line');
  await h.shot(game.page, 'gameplay-after-catch');
  assert.ok(result, 'no loop caught a monster');
  assert.ok(result.after > result.before);
  assert.ok(result.heard.includes('DOT'), 'dragging over dots made no sound: ' + result.heard);
  assert.ok(result.heard.includes('CAUGHT') || result.heard.includes('BONUS'), 'no catch sound: ' + result.heard);
  // the touch unlocked the page's audio: the game tune plays and the effects were made into clips
  const audio = await game.page.evaluate(() => window.pondle.audio());
  assert.equal(audio.state, 'running');
  assert.match(audio.music, /^music:GAMEPLAY[123]$/);
  assert.ok(audio.clips.includes('sfx:DOT') && audio.clips.includes('sfx:CAUGHT'), audio.clips.join());
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('a mouse drag on a desktop catches a monster too', async () => {
  const game = await h.openGame(browser, server.url, h.desktop);
  await h.startGame(game, {goalCard: 'close'});
  const result = await catchAMonster(game, h.mousePath, 'desktop-line');
  await h.shot(game.page, 'desktop-gameplay');
  assert.ok(result, 'no loop caught a monster');
  assert.ok(result.heard.includes('CAUGHT') || result.heard.includes('BONUS'));
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('the settings panel switches the music off', async () => {
  const game = await h.openGame(browser, server.url);
  await toMenu(game);
  assert.equal((await h.state(game.page)).music.musicOn, true);
  assert.ok(await h.press(game, 'MenuController.settings'));
  assert.ok(await h.waitFor(game.page, (s) => h.visible(s, 'SettingController.music')), 'no settings panel');
  await h.shot(game.page, 'settings');
  assert.ok(await h.press(game, 'SettingController.music'));
  const off = await h.waitFor(game.page, (s) => s.music && s.music.musicOn === false, 3000);
  assert.ok(off, 'music stayed on');
  const audio = await game.page.evaluate(() => window.pondle.audio());
  assert.equal(audio.musicMuted, true);
  assert.equal(audio.effectsMuted, false);
  await h.shot(game.page, 'settings-music-off');
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('a reload keeps the Tips preference', async () => {
  const game = await h.openGame(browser, server.url);
  const openGuide = async () => {
    await toMenu(game);
    assert.ok(await h.press(game, 'MenuController.settings'));
    assert.ok(await h.waitFor(game.page, (s) => h.visible(s, 'SettingController.guide')));
    assert.ok(await h.press(game, 'SettingController.guide'));
    const s = await h.waitFor(game.page, (n) => h.visible(n, 'TutorialController.tick'));
    assert.ok(s, 'the guide button opened no tutorial');
    return s.ui['TutorialController.tick'].isOn;
  };
  const was = await openGuide();
  await h.shot(game.page, 'tutorial');
  assert.ok(await h.press(game, 'TutorialController.tick'));
  const flipped = await h.waitFor(game.page, (s) => h.visible(s, 'TutorialController.tick')?.isOn === !was);
  assert.ok(flipped, 'the tick did not flip');
  const stored = await game.page.evaluate(() => localStorage.getItem('pondle.pref.Tips'));
  assert.equal(stored, was ? '0' : '1');
  await game.page.reload();
  assert.equal(await openGuide(), !was, 'the tick forgot its state across the reload');
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('the game reloads offline from the service worker', async () => {
  const game = await h.openGame(browser, server.url);
  await toMenu(game);
  await game.page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller)
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve));
  });
  await game.context.setOffline(true);
  await game.page.reload();
  await game.page.waitForFunction(() => window.Module && Module.calledRun === true, null, {timeout: 20000});
  const s = await toMenu(game);
  await h.shot(game.page, 'offline-menu');
  assert.equal(s.scene, 'Menu');
  assert.deepEqual(s.log.filter((l) => l.level === 'error'), []);
  await game.context.close();
});

test('a network that takes connections and never answers: the offline copy starts the game after its time-out',
     {timeout: 60000}, async () => {
  const own = await h.startServer();
  const game = await h.openGame(browser, own.url);
  await toMenu(game);
  await game.page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller)
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve));
  });
  // the site's address now takes every connection and answers nothing, as a network in a tunnel does
  own.stop();
  const port = Number(new URL(own.url).port), held = [];
  const silent = net.createServer((socket) => held.push(socket));
  for (let tries = 0; ; tries++) {
    try {
      await new Promise((resolve, reject) => silent.once('error', reject).listen(port, '127.0.0.1', resolve));
      break;
    } catch (e) {
      if (tries > 50) throw e;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  try {
    const started = Date.now();
    await game.page.reload({timeout: 20000});
    await game.page.waitForFunction(() => window.Module && Module.calledRun === true, null, {timeout: 20000});
    const s = await toMenu(game);
    assert.equal(s.scene, 'Menu');
    assert.ok(held.length > 0, 'the page never asked the silent network');
    assert.ok(Date.now() - started < 20000);
  } finally {
    for (const socket of held) socket.destroy();
    silent.close();
    await game.context.close();
  }
});

test('a hidden page stops playing and the game goes on when it shows again', async () => {
  const game = await h.openGame(browser, server.url);
  await toMenu(game);
  const setHidden = (hidden) => game.page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', {value: value ? 'hidden' : 'visible', configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  const frozen = (await h.state(game.page)).frame;
  await game.page.waitForTimeout(600);
  assert.equal((await h.state(game.page)).frame, frozen, 'frames ran while the page was hidden');
  await setHidden(false);
  assert.ok(await h.waitFor(game.page, (s) => s.frame > frozen + 5, 3000), 'the game did not resume');
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('quitting from the menu shows the goodbye screen', async () => {
  const game = await h.openGame(browser, server.url);
  await toMenu(game);
  assert.ok(await h.press(game, 'MenuController.settings'));
  assert.ok(await h.waitFor(game.page, (s) => h.visible(s, 'SettingController.quit')));
  assert.ok(await h.press(game, 'SettingController.quit'));
  await game.page.waitForFunction(() => !document.getElementById('goodbye').hidden, null, {timeout: 3000});
  await h.shot(game.page, 'goodbye');
  // the goodbye page offers the way back: a tap on "Play again" starts the game anew
  await Promise.all([game.page.waitForNavigation(), game.page.tap('#play-again')]);
  assert.ok(await h.waitFor(game.page, (s) => s.scene === 'Menu', 20000), 'no menu after "Play again"');
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('a broken document is reported and offered again, as in the native build', async () => {
  const context = await browser.newContext(h.phone);
  await context.route('**/config/level.json', (route) => route.fulfill({status: 200, body: '{"data": [ {"level": '}));
  const game = await h.openGame(browser, server.url, h.phone, context);
  const s = await h.waitFor(game.page, (n) => h.visible(n, 'MessageController.button'), 15000);
  assert.ok(s, 'no notice about the broken document');
  await h.shot(game.page, 'splash-broken-document');
  const errors = s.log.filter((l) => l.level === 'error').map((l) => l.text);
  assert.ok(errors.some((t) => t.includes('"level"')), errors.join(' | '));
  assert.equal(s.scene, 'Splash');
  // the server mends the document; the retry reaches the menu
  await context.unroute('**/config/level.json');
  assert.ok(await h.press(game, 'MessageController.button'));
  assert.ok(await h.waitForScene(game.page, 'Menu', 15000), 'the retry did not reach the menu');
  assert.deepEqual(game.errors, []);
  await context.close();
});

test('a sign-in is remembered across a reload, and the leaderboard screen opens', async () => {
  const game = await h.openGame(browser, server.url);
  await toMenu(game);
  assert.ok(await h.press(game, 'MenuController.play'));
  assert.ok(await h.waitFor(game.page, (s) => h.visible(s, 'YesNoController.yes')), 'no sign-in question');
  assert.ok(await h.press(game, 'YesNoController.yes'));
  assert.ok(await h.waitFor(game.page, (s) => s.services && s.services.signedIn), 'the sign-in did not succeed');
  await game.page.reload();
  const s = await h.waitFor(game.page, (n) => n.scene === 'Menu' && n.services && n.services.signedIn, 20000);
  assert.ok(s, 'the start-up after the reload did not sign in again');
  const stored = await game.page.evaluate(() => [localStorage.getItem('pondle.pref.Login'),
                                                 JSON.parse(localStorage.getItem('pondle.services')).profile]);
  assert.deepEqual(stored, ['1', true]);
  // the local services' own leaderboard screen
  assert.ok(await h.press(game, 'MenuController.leaderboard'));
  assert.ok(await h.waitFor(game.page, (n) => h.visible(n, 'Leaderboard.close')), 'no leaderboard screen');
  await h.shot(game.page, 'leaderboard');
  assert.ok(await h.press(game, 'Leaderboard.close'));
  assert.ok(await h.waitFor(game.page, (n) => !h.visible(n, 'Leaderboard.close')));
  assert.deepEqual(game.errors, []);
  await game.context.close();
});
