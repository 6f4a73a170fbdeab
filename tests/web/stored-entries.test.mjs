// What the online client keeps in the page's localStorage, read as input from outside: entries that once stopped
// the game in the browser at every launch (a commit waiting to go without its bytes, a device key that is no
// URL-safe base64, a kept daily game whose flags are not true or false) are set aside with one error line, the
// player signs in with a real pondle-server, and the page runs on.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import * as h from './harness.mjs';

let site, browser, stop;
before(async () => ({site, browser, stop} = await h.startOnline('pondle-stored-')));
after(() => stop?.());

// A page whose localStorage holds `value` under pondle.net.`key`, put there once before the game's first start,
// on a device that signed in before (start-up signs in).
async function openWith(key, value) {
  const context = await browser.newContext(h.phone);
  await context.addInitScript(([key, value]) => {
    if (sessionStorage.getItem('pondle.test.seeded')) return;
    localStorage.setItem('pondle.net.' + key, value);
    localStorage.setItem('pondle.pref.Login', '1');
    sessionStorage.setItem('pondle.test.seeded', '1');
  }, [key, value]);
  return h.openGame(browser, site.url, h.phone, context);
}

const cases = [
  {key: 'outbox.saves', value: '{"tervik.pondle":{}}', said: 'cannot be sent',
   check: (s) => assert.equal(s.services.online.pendingSaves, 0)},
  {key: 'outbox.saves', value: '{"tervik.pondle":"x"}', said: 'cannot be sent',
   check: (s) => assert.equal(s.services.online.pendingSaves, 0)},
  {key: 'device', value: 'abcdefghijklmnop\u00ff', said: 'transfer code',
   check: async (s, page) => {
     assert.ok(Number.isInteger(s.services.online.player), JSON.stringify(s.services.online));
     const key = await page.evaluate(() => localStorage.getItem('pondle.net.device'));
     assert.match(key, /^[A-Za-z0-9_-]{16,128}$/);
   }},
  {key: 'daily',
   value: JSON.stringify({day: '2026-12-26', closes: '2999-01-01T00:00:00Z', ticket: 't1', seed: 7, played: 1}),
   said: '"played" is not true or false',
   check: async (s, page) => {
     const aside = await page.evaluate(() => localStorage.getItem('pondle.net.daily.unreadable'));
     assert.match(aside, /"played":1/);
   }},
];

for (const c of cases) {
  test(`a stored ${c.key} of ${c.value} is set aside and the player signs in`, async () => {
    const game = await openWith(c.key, c.value);
    const lines = [];
    const s = await h.waitFor(game.page, (n) => {
      lines.push(...(n.log || []));
      return n.scene === 'Menu' && n.services?.signedIn && n.services.online?.player != null &&
             n.services.online.pendingSaves === 0 && n.services.save != null;
    }, 30000);
    assert.ok(s, 'start-up did not sign in: ' + JSON.stringify((await h.state(game.page))?.services));
    // the page still runs its frames
    const frame = (await h.state(game.page)).frame;
    assert.ok(await h.waitFor(game.page, (n) => n.frame > frame + 10), 'the frames stopped');
    lines.push(...((await h.state(game.page)).log || []));
    const said = lines.filter((l) => l.level === 'error' && l.text.includes(c.said));
    assert.equal(said.length, 1, JSON.stringify(lines));
    await c.check(s, game.page);
    // no exception reached the page and the game never stopped (a saved game not there yet is a 404 the browser notes)
    assert.deepEqual(game.errors.filter((e) => !e.includes('status of 404')), []);
    await game.context.close();
  });
}
