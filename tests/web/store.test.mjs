// The browser's game-services store under damage: an entry that does not read is kept before anything
// overwrites it, and a write the browser refuses (a full quota) fails the commit that asked for it.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

// A page whose localStorage holds `entry` as the services entry, and a device that signed in before (so
// start-up signs in and loads the record). The entry is put there once, before the game's first start.
async function openWithEntry(entry) {
  const context = await browser.newContext(h.phone);
  await context.addInitScript((text) => {
    if (sessionStorage.getItem('pondle.test.seeded')) return;
    localStorage.setItem('pondle.services', text);
    localStorage.setItem('pondle.pref.Login', '1');
    sessionStorage.setItem('pondle.test.seeded', '1');
  }, entry);
  return h.openGame(browser, server.url, h.phone, context);
}

// Waits as h.waitFor does, keeping every log line the snapshots handed out on the way.
async function waitLogging(page, lines, ready, timeout) {
  return h.waitFor(page, (s) => {
    lines.push(...(s.log || []));
    return ready(s);
  }, timeout);
}

test('an unreadable services entry is kept under a second key before the game starts afresh', async () => {
  const cut = '{"profile":true,"saves":{"tervik.pondle":{"bytes":"eyJsYXN0UmV3YXJkIjo2Mz';
  const game = await openWithEntry(cut);
  const lines = [];
  const s = await waitLogging(game.page, lines,
                              (n) => n.scene === 'Menu' && n.services?.signedIn && n.data?.gameData, 20000);
  assert.ok(s, 'start-up did not sign in and make a record');
  const [kept, entry] = await game.page.evaluate(
      () => [localStorage.getItem('pondle.services.unreadable'), localStorage.getItem('pondle.services')]);
  assert.equal(kept, cut, 'the unreadable text was not kept');
  assert.equal(JSON.parse(entry).profile, true); // the fresh entry reads
  const errors = lines.filter((l) => l.level === 'error' && l.text.includes('pondle.services.unreadable'));
  assert.equal(errors.length, 1, JSON.stringify(lines));
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('a write the browser refuses fails the commit: the gift grants nothing and says so', async () => {
  const record = Buffer.from('{"lastReward":637134336000000000}').toString('base64'); // 1 January 2020
  const entry = JSON.stringify({profile: true, saves: {'tervik.pondle': {bytes: record, modified: 1, playedMs: 60000}},
                                boards: {}});
  const game = await openWithEntry(entry);
  const {page} = game;
  assert.ok(await h.waitFor(page, (n) => n.scene === 'Menu' && n.menu?.Redeemable === true, 20000),
            'the stored record did not make the gift due');
  // the browser's store is full from now on
  await page.evaluate(() => {
    const setItem = Storage.prototype.setItem;
    Storage.prototype.setItem = function (key, value) {
      if (key === 'pondle.services') throw new DOMException('the quota is full', 'QuotaExceededError');
      return setItem.call(this, key, value);
    };
  });
  assert.ok(await h.press(game, 'MenuController.gift'));
  const failed = await h.waitFor(page, (n) => h.visible(n, 'GiftPopController.claim')?.text === 'Close', 5000);
  assert.ok(failed, 'the refused write did not fail the gift');
  await h.shot(page, 'gift-not-saved');
  assert.match(failed.ui['GiftPopController.reward'].text, /no steps were given/);
  assert.equal(failed.scene, 'Menu');
  assert.equal(failed.data.extraStep, 0);
  assert.equal(await page.evaluate(() => localStorage.getItem('pondle.services')), entry, 'the stored entry changed');
  assert.ok(await h.press(game, 'GiftPopController.claim'));
  const due = await h.waitFor(page, (n) => !h.visible(n, 'GiftPopController.claim') && n.menu?.Redeemable === true,
                              5000);
  assert.ok(due, 'the gift is not due again');
  assert.equal(due.scene, 'Menu');
  assert.deepEqual(game.errors, []);
  await game.context.close();
});
