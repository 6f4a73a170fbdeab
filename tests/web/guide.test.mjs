// A newcomer's first game by touch on a phone: the hand that draws a loop round a monster while play waits,
// the player's own first line and loop with a line for each rule as it comes, and the rules' text once in the
// next game. Screenshots in build/web-test-artifacts/ (guide-*.png), one at each step of the guide.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

const dotAt = (s, gx, gy) => s.board.dots.find((d) => d.gridX === gx && d.gridY === gy);
const inside = (rect, p) => p.x >= rect[0] && p.x <= rect[0] + rect[2] && p.y >= rect[1] && p.y <= rect[1] + rect[3];
const below = (a, b) => a[1] >= b[1] + b[3]; // rectangle a starts under rectangle b
// The top bar's extent: from the screen's top to the lowest of its elements.
const topBarOf = (s) => {
  const bottom = Math.max(...Object.entries(s.ui).filter(([name, e]) => name.startsWith('GameTopBar.') && e.visible)
                                .map(([, e]) => e.rect[1] + e.rect[3]));
  return [0, 0, s.ui['GameManager.settings'].rect[0], bottom];
};

test('the first game teaches by playing on a phone', async () => {
  const game = await h.openGame(browser, server.url, h.phone);
  await h.startGame(game, {tutorial: 'leave'});

  // The hand draws its loop round a monster, in view between the top bar and the sheet, while play waits.
  let s = await h.waitFor(game.page, (n) => n.guide?.step === 'demo' && n.guide.demo?.drawn >= 3, 10000);
  assert.ok(s, 'no hand drawing a loop');
  await h.shot(game.page, 'guide-1-hand-draws');
  assert.equal(s.game.playHeld, true);
  assert.equal(h.visible(s, 'TutorialController.close').text, 'Try it');
  const sheet = h.visible(s, 'TutorialController.sheet').rect;
  const topBar = topBarOf(s);
  for (const [gx, gy] of s.guide.demo.dots) {
    const dot = dotAt(s, gx, gy);
    assert.ok(dot.sy < sheet[1] && dot.sy > topBar[1] + topBar[3], `dot ${gx},${gy} of the loop is hidden`);
  }
  const still = JSON.stringify(s.mobs.map((m) => [m.x, m.y]));
  s = await h.waitFor(game.page, (n) => n.guide?.demo?.drawn === n.guide.demo.dots.length - 1, 8000);
  assert.ok(s, 'the hand never closed its loop');
  await h.shot(game.page, 'guide-2-loop-closed');
  assert.equal(JSON.stringify(s.mobs.map((m) => [m.x, m.y])), still, 'monsters walked behind the start panel');

  // "Try it": the level's card, then the player's turn.
  assert.ok(await h.press(game, 'TutorialController.close'));
  s = await h.waitFor(game.page, (n) => h.visible(n, 'GameManager.goalCard') && !h.visible(n, 'TutorialController.close'));
  assert.ok(s, 'no goal card after the start panel');
  await h.shot(game.page, 'guide-3-goal-card');
  assert.ok(await h.press(game, 'GameManager.goalCard'));
  s = await h.waitFor(game.page, (n) => n.guide?.step === 'yourTurn' && h.visible(n, 'GuideController.tip'));
  assert.ok(s, 'no call for the player\'s own loop');
  assert.equal(s.ui['GuideController.tip'].text, 'Your turn: draw a loop around a monster');
  assert.ok(below(s.ui['GuideController.tip'].rect, topBar), 'the tip covers the top bar');
  assert.ok(s.ui['GuideController.tip'].rect[0] >= 0 &&
            s.ui['GuideController.tip'].rect[0] + s.ui['GuideController.tip'].rect[2] <= h.phone.viewport.width,
            'the tip runs off the screen');
  await h.shot(game.page, 'guide-4-your-turn');

  // A first segment says what it costs while the finger is down; lifted short, the line says how to close.
  const a = dotAt(s, 0, 0), b = dotAt(s, 1, 0);
  let held = null;
  await h.touchPath(game, [{x: a.sx, y: a.sy}, {x: (a.sx + b.sx) / 2, y: a.sy}, {x: b.sx, y: b.sy}, {x: b.sx, y: b.sy}],
                    60, async () => {
                      held = await h.waitFor(game.page, (n) => n.guide?.tip === 'segment', 2000);
                      await h.shot(game.page, 'guide-5-segment');
                    });
  assert.ok(held, 'the first segment said nothing');
  assert.equal(held.ui['GuideController.tip'].text, 'Each segment of the line costs 1 step');
  s = await h.waitFor(game.page, (n) => n.ui['LineNotice.message']?.text === 'Close the loop on its first dot', 2000);
  assert.ok(s, 'the lifted line vanished without a word');
  await game.page.waitForTimeout(300); // past the notice's shake
  await h.shot(game.page, 'guide-6-lifted');

  // The player's own loop round a monster.
  let caught = null;
  for (let attempt = 0; attempt < 12 && !caught; attempt++) {
    s = await h.state(game.page);
    const mobs = s.mobs.filter((m) => !m.isCaught);
    const points = mobs.length && h.ringAround(s, mobs[attempt % mobs.length]);
    if (points) await h.touchPath(game, points);
    caught = await h.waitFor(game.page, (n) => n.game.myScore > 0, 1500);
  }
  assert.ok(caught, 'no loop caught a monster');
  s = await h.waitFor(game.page, (n) => n.guide.tip === 'caught', 3000);
  assert.ok(s, 'the first catch said nothing');
  assert.equal(s.guide.step, 'done');
  await h.shot(game.page, 'guide-7-caught');

  // The next game on this phone shows the rules' text, once.
  await h.leaveTheGame(game);
  await h.startGame(game, {tutorial: 'leave'});
  s = await h.waitFor(game.page, (n) => h.visible(n, 'TutorialController.tick'), 3000);
  assert.ok(s, 'the second game did not show the rules');
  assert.equal(s.guide.step, 'off');
  assert.equal(s.ui['TutorialController.tick'].isOn, false);
  await h.shot(game.page, 'guide-8-text-once');
  assert.equal(await game.page.evaluate(() => localStorage.getItem('pondle.pref.Tips')), '0');
  assert.deepEqual(game.errors, []);
  await game.context.close();
});
