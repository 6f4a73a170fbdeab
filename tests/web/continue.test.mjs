// A game cut short by a reload on the emulated phone is offered back at the next Play and continues where
// it stopped: the same score, steps and level, the same monsters, and the replay goes on as one game.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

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

test('a gift claimed while a game cut short waits is kept for the next new game, across reloads', async () => {
  // a device that signed in before, with a record whose gift is due (stamped 1 January 2020)
  const record = Buffer.from('{"lastReward":637134336000000000}').toString('base64');
  const entry = JSON.stringify({profile: true, saves: {'tervik.pondle': {bytes: record, modified: 1, playedMs: 60000}},
                                boards: {}});
  const context = await browser.newContext(h.phone);
  await context.addInitScript((text) => {
    if (sessionStorage.getItem('pondle.test.seeded')) return;
    localStorage.setItem('pondle.services', text);
    localStorage.setItem('pondle.pref.Login', '1');
    sessionStorage.setItem('pondle.test.seeded', '1');
  }, entry);
  const game = await h.openGame(browser, server.url, h.phone, context);
  const reload = async () => {
    await game.page.reload();
    await game.page.waitForFunction(() => window.Module && Module.calledRun === true, null, {timeout: 20000});
  };
  const asked = (s) => /^Continue level \d+\?$/.test(h.visible(s, 'YesNoController.descLabel')?.text ?? '');
  await h.startGame(game, {mobs: 0});
  await game.page.waitForTimeout(1000);
  await reload(); // cut short

  let s = await h.waitFor(game.page, (n) => n.scene === 'Menu' && n.menu?.Redeemable === true, 20000);
  assert.ok(s, 'the gift is not due');
  assert.ok(await h.press(game, 'MenuController.gift'));
  s = await h.waitFor(game.page, (n) => h.visible(n, 'GiftPopController.claim')?.text === 'Claim', 5000) ??
      await h.state(game.page);
  const gift = Number.parseInt(s.ui['GiftPopController.reward'].text, 10);
  assert.ok(gift > 0, JSON.stringify(s.ui['GiftPopController.reward']));
  assert.ok(await h.press(game, 'GiftPopController.claim'));
  assert.ok(await h.waitFor(game.page, asked, 5000), 'the claim did not ask about the game cut short');
  assert.ok(await h.press(game, 'YesNoController.yes'));
  s = await h.waitFor(game.page, (n) => n.scene === 'GamePlay' && n.game, 10000);
  assert.ok(s, 'the game cut short was not continued');
  assert.equal(s.data.gameData.gift, gift); // waiting with the stored stamp
  await reload(); // closed during the continued game

  s = await h.waitFor(game.page, (n) => n.scene === 'Menu' && n.data?.gameData, 20000);
  assert.equal(s.data.gameData.gift, gift);
  assert.ok(await h.press(game, 'MenuController.play'));
  assert.ok(await h.waitFor(game.page, asked, 5000));
  assert.ok(await h.press(game, 'YesNoController.no'));
  s = await h.waitFor(game.page, (n) => n.scene === 'GamePlay' && n.game, 10000);
  assert.ok(s, 'no new game');
  assert.equal(s.game.myStep, 60 + gift);
  s = await h.waitFor(game.page, (n) => n.data?.gameData?.gift === 0, 3000);
  assert.ok(s, 'the gift still waits after the game took it');
  assert.deepEqual(game.errors, []);
  await context.close();
});
