// Less motion: a browser that asks for it (prefers-reduced-motion) starts the game with "Reduce motion" ticked
// and the loading screen's loops still; the player's own choice in the settings is kept on the device and wins;
// and a game played with less motion records the same game, which the native pondle-replay verifies.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, rmSync, writeFileSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import * as h from './harness.mjs';

const native = process.env.PONDLE_NATIVE || path.join(h.root, 'build/debug');
let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

const tick = (page) => page.evaluate(() => {
  const b = document.querySelector('#controls button[data-name="SettingController.motion"]');
  return b ? {role: b.getAttribute('role'), name: b.textContent, checked: b.getAttribute('aria-checked')} : null;
});
const loops = (page) => page.evaluate(() => ['.ripple', '.phone'].map((q) => getComputedStyle(document.querySelector(q)).animationName));

for (const [media, still] of [['reduce', true], ['no-preference', false]])
  test(`a browser with prefers-reduced-motion: ${media} starts with Reduce motion ${still ? 'on' : 'off'}`, async () => {
    const context = await browser.newContext({...h.desktop, reducedMotion: media});
    const game = await h.openGame(browser, server.url, h.desktop, context);
    const s = await h.waitFor(game.page, (n) => h.visible(n, 'MenuController.play'), 20000);
    assert.ok(s, 'no menu');
    assert.equal(s.reduceMotion, still);
    assert.deepEqual(await loops(game.page), still ? ['none', 'none'] : ['ripple', 'upright']);
    // The settings' tick box says so, and a keyboard's Space flips it: kept on the device, for the next launch.
    await game.page.keyboard.press('Tab');
    assert.ok(await h.press(game, 'MenuController.settings'));
    await game.page.getByRole('dialog', {name: 'Settings'}).waitFor({timeout: 5000});
    assert.deepEqual(await tick(game.page), {role: 'checkbox', name: 'Reduce motion', checked: String(still)});
    await game.page.locator('#controls button[data-name="SettingController.motion"]').focus();
    await game.page.keyboard.press('Space');
    assert.ok(await h.waitFor(game.page, (n) => n.reduceMotion === !still, 3000), 'Space did not flip it');
    assert.equal((await tick(game.page)).checked, String(!still));
    assert.deepEqual(await loops(game.page), !still ? ['none', 'none'] : ['ripple', 'upright']);
    await game.page.reload();
    await game.page.waitForFunction(() => window.Module && Module.calledRun === true, null, {timeout: 20000});
    assert.ok(await h.waitFor(game.page, (n) => h.visible(n, 'MenuController.play') && n.reduceMotion === !still),
              'the choice was not kept over the browser\'s setting');
    assert.deepEqual(game.errors, []);
    await context.close();
  });

test('a game played with less motion records the same game: its replay verifies natively', async () => {
  const context = await browser.newContext({...h.phone, reducedMotion: 'reduce'});
  const game = await h.openGame(browser, server.url, h.phone, context);
  await h.startGame(game, {mobs: 1});
  assert.equal((await h.state(game.page)).reduceMotion, true);
  const score = await h.playUntilScored(game); // a burst, a flying text
  await h.leaveTheGame(game);
  const replay = await game.page.evaluate(() => window.pondle.lastReplay());
  assert.ok(replay && replay.result.score >= score, 'no replay of the game');
  const dir = mkdtempSync(path.join(os.tmpdir(), 'pondle-motion-'));
  try {
    const file = path.join(dir, 'still.json');
    writeFileSync(file, JSON.stringify(replay));
    // the native player has no less motion: the same checkpoints mean the same game
    const run = spawnSync(path.join(native, 'pondle-replay'), [file, '--verify'], {encoding: 'utf8'});
    assert.equal(run.status, 0, 'native verification failed: ' + run.stderr + run.stdout);
    const verdict = JSON.parse(run.stdout);
    assert.equal(verdict.checkpointsAgreeing, replay.checkpoints.length);
    assert.equal(verdict.score, replay.result.score);
  } finally {
    rmSync(dir, {recursive: true, force: true});
  }
  assert.deepEqual(game.errors, []);
  await context.close();
});
