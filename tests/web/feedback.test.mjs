// The play screen as a phone player meets it: the goal card that opens a level, the question before
// leaving, play that waits behind a panel, and a dropped line that says why. Screenshots in
// build/web-test-artifacts/ (feedback-*.png).
import assert from 'node:assert/strict';
import {test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

const positions = (s) => JSON.stringify((s.mobs || []).map((m) => [m.x, m.y]));

// A picture of what shows now: the page is hidden for the shot, so the game (and the card's or the
// notice's time) waits while a slow machine takes it.
async function still(game, name) {
  const setHidden = (hidden) => game.page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', {value: value ? 'hidden' : 'visible', configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await h.shot(game.page, name);
  await setHidden(false);
}

test('a goal card opens the level, holds play and goes at a tap', async () => {
  const game = await h.openGame(browser, server.url);
  await h.startGame(game); // the goal card is left showing
  const s = await h.state(game.page);
  assert.ok(h.visible(s, 'GameManager.goalCard'), 'no goal card after the tutorial');
  assert.equal(s.ui['GoalCard.title'].text, 'Level 1');
  assert.match(s.ui['GoalCard.targets[0].count'].text, /^x \d+$/);
  assert.equal(s.game.playHeld, true);
  await still(game, 'feedback-goal-card');
  assert.ok(await h.press(game, 'GameManager.goalCard'));
  const gone = await h.waitFor(game.page, (n) => !h.visible(n, 'GameManager.goalCard') && !n.game.playHeld, 3000);
  assert.ok(gone, 'the tap left the card');
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('the goal card goes by itself after its time', async () => {
  const game = await h.openGame(browser, server.url);
  await h.startGame(game); // the goal card is left showing
  const gone = await h.waitFor(game.page, (n) => !h.visible(n, 'GameManager.goalCard'), 4000);
  assert.ok(gone, 'the card stayed');
  await game.context.close();
});

test('play waits behind the settings panel and the quit question; leaving asks first', async () => {
  const game = await h.openGame(browser, server.url);
  await h.startGame(game); // the goal card is left showing
  assert.ok(await h.press(game, 'GameManager.goalCard'));
  await game.page.waitForTimeout(1200); // the monsters start walking
  // settings: monsters stand while it is open
  assert.ok(await h.press(game, 'GameManager.settings'));
  const open = await h.waitFor(game.page, (s) => h.visible(s, 'SettingController.done') && s.game.playHeld);
  assert.ok(open, 'no settings panel, or play went on');
  const standing = positions(open);
  await game.page.waitForTimeout(800);
  const later = await h.state(game.page);
  assert.equal(positions(later), standing, 'monsters walked behind the settings panel');
  assert.ok(later.frame > open.frame + 10, 'the page stopped drawing');
  await still(game, 'feedback-settings-pause');
  assert.ok(await h.press(game, 'SettingController.done'));
  assert.ok(await h.waitFor(game.page, (s) => !s.game.playHeld));
  await game.page.waitForTimeout(600);
  assert.notEqual(positions(await h.state(game.page)), standing, 'monsters stayed after the panel closed');

  // the power icon asks; "No" keeps the game, "Yes" leaves it
  assert.ok(await h.press(game, 'GameManager.quit'));
  const asked = await h.waitFor(game.page, (s) => h.visible(s, 'YesNoController.no'));
  assert.ok(asked, 'leaving did not ask');
  assert.equal(asked.ui['YesNoController.titleLabel'].text, 'Leave this game?');
  assert.equal(asked.scene, 'GamePlay');
  assert.equal(asked.game.playHeld, true);
  await still(game, 'feedback-quit-question');
  assert.ok(await h.press(game, 'YesNoController.no'));
  assert.ok(await h.waitFor(game.page, (s) => !h.visible(s, 'YesNoController.no') && s.scene === 'GamePlay'));
  assert.ok(await h.press(game, 'GameManager.quit'));
  assert.ok(await h.waitFor(game.page, (s) => h.visible(s, 'YesNoController.yes')));
  assert.ok(await h.press(game, 'YesNoController.yes'));
  assert.ok(await h.waitFor(game.page, (s) => s.scene !== 'GamePlay', 5000), 'yes did not leave the game');
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('a line dragged past its cap is dropped with a sound and a reason', async () => {
  const game = await h.openGame(browser, server.url);
  await h.startGame(game); // the goal card is left showing
  assert.ok(await h.press(game, 'GameManager.goalCard'));
  const s = await h.waitFor(game.page, (n) => !n.game.playHeld);
  const byGrid = new Map(s.board.dots.map((d) => [d.gridX + ',' + d.gridY, d]));
  // a snake along the two bottom rows: eleven dots, ten segments, never closing
  const snake = [];
  for (let x = 0; x < s.board.col; x++) snake.push(byGrid.get(x + ',0'));
  for (let x = s.board.col - 1; x >= 0; x--) snake.push(byGrid.get(x + ',1'));
  const points = snake.slice(0, 11).filter((d) => d && !d.isLight).map((d) => ({x: d.sx, y: d.sy}));
  assert.equal(points.length, 11, 'the board has no clear snake of eleven dots');
  const heard = [];
  let reason = null;
  // a picture of the line with its first dot marked, just before the drag that gives it up
  await h.touchPath(game, points, 40, () => still(game, 'feedback-line-open'));
  const seen = await h.waitFor(game.page, (n) => {
    heard.push(...(n.sounds || []));
    reason = n.ui['LineNotice.message']?.text || reason;
    return reason;
  }, 3000);
  assert.ok(seen, 'no reason shown');
  await still(game, 'feedback-line-too-long');
  assert.equal(reason, 'Line too long');
  assert.ok(heard.includes('LINE_DROPPED'), heard.join());
  assert.deepEqual(game.errors, []);
  await game.context.close();
});
