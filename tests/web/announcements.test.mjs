// What a screen reader hears of a game on a phone: the page's polite live region tells the level's goal, a
// catch with its points and the targets left, why a line failed, the steps left once they run low, and the
// game over with its score, a message at a time.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import * as h from './harness.mjs';

let server, browser, copy;
before(async () => {
  // a small budget, so that the steps run low and the game ends in a few lines
  copy = h.siteWithConfig((config) => { config.initial_step = 24; });
  server = await h.startServer([], copy.dir);
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
  server?.stop();
  copy?.remove();
});

test('the live region tells a game from its goal to its score, politely and a message at a time', async () => {
  const phone = await h.openGame(browser, server.url);
  const region = await phone.page.evaluate(() => {
    const log = document.getElementById('announcements');
    window.heard = [];
    new MutationObserver((changes) => {
      for (const c of changes) for (const n of c.addedNodes) window.heard.push({text: n.textContent, at: performance.now()});
    }).observe(log, {childList: true});
    return {role: log.getAttribute('role'), live: log.getAttribute('aria-live')};
  });
  assert.deepEqual(region, {role: 'log', live: 'polite'});
  await h.startGame(phone);
  const s = await h.playToGameOver(phone);
  await phone.page.waitForTimeout(2000); // the last message may wait its turn
  const heard = await phone.page.evaluate(() => window.heard);
  const texts = heard.map((m) => m.text);
  const said = (pattern) => texts.some((t) => pattern.test(t));
  const all = JSON.stringify(texts);
  assert.ok(said(/^Level 1\. Catch green blob: 4\. 24 steps\./), 'no goal: ' + all);
  assert.ok(said(/Caught, plus \d+ points?\. Score \d+\. (Still to catch green blob: \d|Targets met)/), 'no catch: ' + all);
  assert.ok(said(/Nothing caught|Close the loop on its first dot|Line too long|Not enough steps/),
            'no failed line: ' + all);
  assert.ok(said(/\b\d+ steps? left\./), 'no steps running low: ' + all);
  assert.ok(said(new RegExp(`GAME OVER, RETRY\\? Your Score: ${s.game.rankedScore}$`)), 'no game over: ' + all);
  // the region is never flooded: messages come at least the announcer's gap apart
  for (let i = 1; i < heard.length; i++)
    assert.ok(heard[i].at - heard[i - 1].at > 1300, `two messages ${heard[i].at - heard[i - 1].at} ms apart: ${all}`);
  // only the last few stay in the page
  assert.ok(await phone.page.evaluate(() => document.getElementById('announcements').childElementCount) <= 5);
  assert.deepEqual(phone.errors, []);
  await phone.context.close();
});
