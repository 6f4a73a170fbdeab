// The same game in the browser and natively: a game played by touch on the emulated phone is recorded by
// the page, and the native pondle-replay verifies it checkpoint by checkpoint; a game recorded natively
// plays back in the page's own code to the same checkpoints.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import * as h from './harness.mjs';

const native = process.env.PONDLE_NATIVE || path.join(h.root, 'build/debug');
let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

async function pressIfShown(game, name) {
  return h.press(game, name);
}

test('a game played by touch in the browser verifies natively', async () => {
  const game = await h.openGame(browser, server.url);
  await h.startGame(game, {mobs: 2});
  let captures = 0, cleared = false, s = await h.state(game.page);
  const firstLevel = s.game.level;
  const end = Date.now() + 120000;
  for (let attempt = 0; Date.now() < end && !(cleared && captures >= 3); attempt++) {
    s = await h.state(game.page);
    if (s.scene !== 'GamePlay') break;
    // panels between levels: continue, or take the bonus stage
    if (await pressIfShown(game, 'ScoreBoardController.button') || await pressIfShown(game, 'ScoreBoardController.redeem') ||
        await pressIfShown(game, 'GameManager.revive')) {
      await game.page.waitForTimeout(300);
      continue;
    }
    if (s.game.isEnd) {
      await game.page.waitForTimeout(200);
      continue;
    }
    const mobs = s.mobs.filter((m) => !m.isCaught);
    const points = mobs.length && h.ringAround(s, mobs[attempt % mobs.length]);
    if (!points) continue;
    const score = s.game.myScore;
    await h.touchPath(game, points, 34);
    const after = await h.waitFor(game.page, (n) => n.game && (n.game.myScore > score || n.game.level !== firstLevel), 800);
    if (after && after.game.myScore > score) captures++;
    if (after && after.game.level !== firstLevel) cleared = true;
  }
  await h.shot(game.page, 'replay-browser-game');
  assert.ok(captures >= 3, `only ${captures} captures`);
  assert.ok(cleared, 'no level was cleared');

  // leave the game: its replay is kept
  assert.ok(await h.press(game, 'GameManager.quit'), 'no leave control');
  await h.waitFor(game.page, (n) => h.visible(n, 'YesNoController.yes') || n.scene !== 'GamePlay', 3000);
  await pressIfShown(game, 'YesNoController.yes');
  assert.ok(await h.waitFor(game.page, (n) => n.scene !== 'GamePlay', 5000), 'the game was not left');
  const replay = await game.page.evaluate(() => window.pondle.lastReplay());
  assert.ok(replay && replay.format === 'pondle-replay', 'the page kept no replay');
  assert.equal(replay.result.end, 'quit');
  assert.ok(replay.result.level > firstLevel);
  assert.ok(replay.checkpoints.length > 5);

  const dir = mkdtempSync(path.join(os.tmpdir(), 'pondle-replay-'));
  const file = path.join(dir, 'browser.json');
  writeFileSync(file, JSON.stringify(replay));
  const run = spawnSync(path.join(native, 'pondle-replay'), [file, '--verify'], {encoding: 'utf8'});
  assert.equal(run.status, 0, 'native verification failed: ' + run.stderr + run.stdout);
  const verdict = JSON.parse(run.stdout);
  assert.equal(verdict.checkpointsAgreeing, replay.checkpoints.length);
  assert.equal(verdict.score, replay.result.score);
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('a game recorded natively plays back in the page to the same checkpoints', async () => {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'pondle-replay-'));
  const file = path.join(dir, 'native.json');
  const bot = spawnSync('python3', [path.join(h.root, 'tools/bot/pondle_bot.py'), '--sim', path.join(native, 'pondle-sim'),
                                    '--frames', '2400', '--seed', '4', '--record', file], {encoding: 'utf8'});
  assert.equal(bot.status, 0, bot.stderr);
  const text = readFileSync(file, 'utf8');
  const recorded = JSON.parse(text);
  assert.ok(recorded.checkpoints.length >= 30);
  const game = await h.openGame(browser, server.url);
  const outcome = await game.page.evaluate((t) => window.pondle.verifyReplay(t), text);
  assert.equal(outcome.error, '');
  assert.deepEqual(outcome.checkpoints, recorded.checkpoints);
  assert.equal(outcome.score, recorded.result.score);
  assert.equal(outcome.verified, true);
  await game.context.close();

  // a tester watches it on screen, fast: the page plays it to the same checkpoints
  writeFileSync(path.join(h.site, 'watch-test.json'), text);
  try {
    const watch = await h.openGame(browser, server.url + '?replay=watch-test.json&speed=15');
    assert.ok(await watch.page.waitForFunction(() => window.pondle.watching, null, {timeout: 10000}));
    assert.equal(await watch.page.evaluate(() => window.pondle.watching), true);
    await watch.page.waitForFunction((n) => (window.pondle.watchedReplay()?.result.ticks || 0) >= n,
                                     recorded.result.ticks, {timeout: 60000});
    await h.shot(watch.page, 'replay-watched');
    const watched = await watch.page.evaluate(() => window.pondle.watchedReplay());
    assert.deepEqual(watched.checkpoints, recorded.checkpoints);
    assert.deepEqual(watch.errors, []);
    await watch.context.close();
  } finally {
    rmSync(path.join(h.site, 'watch-test.json'), {force: true});
  }
});
