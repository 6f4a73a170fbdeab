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

// A closed ring one dot out around the monster, as page positions with a point between each pair of dots.
function ringAround(s, mob) {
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

async function play(game, continueAnswer) {
  assert.ok(await h.waitFor(game.page, (s) => h.visible(s, 'MenuController.play'), 20000), 'no menu');
  assert.ok(await h.press(game, 'MenuController.play'));
  if (continueAnswer) {
    const asked = await h.waitFor(game.page, (s) => JSON.stringify(s.ui).includes('Continue level'), 3000);
    assert.ok(asked, 'no question about the game cut short');
    assert.ok(await h.press(game, continueAnswer));
  }
  await h.waitFor(game.page, (s) => h.visible(s, 'YesNoController.no') || s.scene === 'GamePlay');
  await h.press(game, 'YesNoController.no');
  assert.ok(await h.waitFor(game.page, (s) => s.scene === 'GamePlay' && s.mobs && s.mobs.length > 2, 10000));
}

test('a reload in the middle of a level is continued with the same game', async () => {
  const game = await h.openGame(browser, server.url);
  await play(game, null);
  if (await h.waitFor(game.page, (s) => h.visible(s, 'TutorialController.close') || h.visible(s, 'GoalCard.close'), 1500))
    await h.press(game, 'TutorialController.close');
  let s = await h.state(game.page);
  const end = Date.now() + 60000;
  for (let attempt = 0; Date.now() < end && s.game.myScore === 0; attempt++) {
    const mobs = s.mobs.filter((m) => !m.isCaught);
    const points = mobs.length && ringAround(s, mobs[attempt % mobs.length]);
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

  await play(game, 'YesNoController.yes');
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
