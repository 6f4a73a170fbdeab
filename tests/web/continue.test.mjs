// A game cut short by a reload on the emulated phone is offered back at the next Play and continues where
// it stopped: the same score, steps and level, the same monsters, and the replay goes on as one game.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
before(async () => {
  server = await h.startServer();
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
  server?.stop();
});

test('a reload in the middle of a level is continued with the same game', async () => {
  const game = await h.openGame(browser, server.url);
  await h.startGame(game, {mobs: 2});
  let s = await h.state(game.page);
  const end = Date.now() + 60000;
  for (let attempt = 0; Date.now() < end && s.game.myScore === 0; attempt++) {
    const mobs = s.mobs.filter((m) => !m.isCaught);
    const points = mobs.length && h.ringAround(s, mobs[attempt % mobs.length]);
    if (points) await h.touchPath(game, points, 34);
    await game.page.waitForTimeout(400);
    s = await h.state(game.page);
  }
  assert.ok(s.game.myScore > 0, 'no catch');
  // The page hides (the game stops and keeps itself), then reloads.
  await game.page.evaluate(() => {
    Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  });
  const atCut = await h.state(game.page);
  const kept = await game.page.evaluate(() => window.pondle.openReplay());
  assert.equal(kept.result.end, 'open');
  assert.equal(kept.result.score, atCut.game.myScore);
  await game.page.reload();
  await game.page.waitForFunction(() => window.Module && Module.calledRun === true, null, {timeout: 20000});

  // the game goes on where it was cut: nothing is pressed on its board
  await h.startGame(game, {continueAnswer: 'YesNoController.yes', tutorial: 'leave', mobs: 2});
  const restored = await h.state(game.page);
  await h.shot(game.page, 'continue-restored');
  assert.equal(restored.game.myScore, atCut.game.myScore);
  assert.equal(restored.game.myStep, atCut.game.myStep);
  assert.equal(restored.game.level, atCut.game.level);
  assert.deepEqual(restored.mobs.map((m) => [m.kind, m.route, m.isCaught]), atCut.mobs.map((m) => [m.kind, m.route, m.isCaught]));
  // every monster where it was: the checkpoints (which hash their positions) up to the cut are the kept ones
  const now = await game.page.evaluate(() => window.pondle.currentReplay());
  assert.ok(now.result.ticks >= kept.result.ticks);
  assert.deepEqual(now.checkpoints.slice(0, kept.checkpoints.length), kept.checkpoints);
  assert.deepEqual(game.errors, []);
  await game.context.close();
});
