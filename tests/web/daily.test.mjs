// The menu's daily game in the browser against a real pondle-server: the entry asks before it signs the player
// in, then fetches the day's game, says it is the day's one ranked try before it starts ("Start", "Not now"),
// marks it while it runs and says leaving ranks it as it stands; once the server has ranked it shows the player's rank on the
// day's board, which the entry's line opens with the player on it. The entry keeps clear of the menu's other
// controls on a phone and on a desktop page (screenshots: daily-*.png).
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import * as h from './harness.mjs';

let game, site, browser, stop;
before(async () => ({game, site, browser, stop} = await h.startOnline('pondle-daily-')));
after(() => stop?.());

const menuControls = ['MenuController.gift', 'MenuController.rewardTime', 'MenuController.play', 'MenuController.daily', 'MenuController.dailyBoard',
                      'MenuController.dailyNext', 'MenuController.settings', 'MenuController.leaderboard'];

// No two of the menu's controls overlap, and each lies inside the game area.
function assertLaidOut(s) {
  const rects = menuControls.map((name) => {
    const e = h.visible(s, name);
    assert.ok(e, name + ' is not shown');
    return [name, e.rect];
  });
  const [ax, ay, aw, ah] = s.area;
  for (const [name, [x, y, w, hgt]] of rects)
    assert.ok(x >= ax && y >= ay && x + w <= ax + aw + 0.5 && y + hgt <= ay + ah + 0.5, `${name} leaves the screen`);
  for (const [i, [a, ra]] of rects.entries())
    for (const [b, rb] of rects.slice(i + 1)) {
      const apart = ra[0] + ra[2] <= rb[0] || rb[0] + rb[2] <= ra[0] || ra[1] + ra[3] <= rb[1] || rb[1] + rb[3] <= ra[1];
      assert.ok(apart, `${a} ${JSON.stringify(ra)} overlaps ${b} ${JSON.stringify(rb)}`);
    }
}

const text = (s, name) => h.visible(s, name)?.text;

// The server's day is the real UTC day: the test reads today's game back, so it must not cross midnight; one
// that would start within `marginMs` of it waits until the new day has begun.
async function startClearOfMidnight(marginMs = 4 * 60 * 1000) {
  const left = 86400000 - (Date.now() % 86400000);
  if (left < marginMs) await new Promise((resolve) => setTimeout(resolve, left + 2000));
}

test('the daily game plays from the menu and its player is found on the day\'s board', async () => {
  await startClearOfMidnight();
  const phone = await h.openGame(browser, site.url, h.phone);
  let s = await h.waitFor(phone.page, (n) => n.scene === 'Menu' && text(n, 'MenuController.dailyStatus'), 20000);
  assert.ok(s, 'no daily entry on the menu');
  assert.equal(text(s, 'MenuController.dailyStatus'), 'Sign in to play');
  assert.match(text(s, 'MenuController.dailyNext'), /^Next in (\d+ h )?\d+ min$|^Next in under a minute$/);
  assertLaidOut(s);

  // the entry asks before it signs in; agreed, it fetches the day's game and starts it
  const sent = [];
  phone.page.on('request', (r) => { if (r.method() === 'POST' && r.url().endsWith('/v1/runs')) sent.push(r.postData()); });
  assert.ok(await h.press(phone, 'MenuController.daily'));
  s = await h.waitFor(phone.page, (n) => h.visible(n, 'YesNoController.yes'), 5000);
  assert.match(text(s, 'YesNoController.descLabel'), /^Sign in to play the daily game\?/);
  assert.equal(s.services.signedIn, false);
  await h.shot(phone.page, 'daily-phone-sign-in');
  assert.ok(await h.press(phone, 'YesNoController.yes'));
  // before the day's one ranked try starts, the player is told, and may wait
  const warning = ['YesNoController.titleLabel', 'YesNoController.descLabel', 'YesNoController.yes',
                   'YesNoController.no'];
  s = await h.waitFor(phone.page, (n) => text(n, 'YesNoController.titleLabel') === "Today's game", 15000);
  assert.ok(s, 'no word of the ranked try: ' + JSON.stringify((await h.state(phone.page)).services?.online));
  assert.match(text(s, 'YesNoController.descLabel'), /^Today's game: one ranked try\./);
  assert.deepEqual([text(s, 'YesNoController.yes'), text(s, 'YesNoController.no')], ['Start', 'Not now']);
  await phone.page.waitForTimeout(300);
  await h.shot(phone.page, 'daily-warning');
  assert.deepEqual(await h.textProblems(phone.page, await h.state(phone.page), warning, 'YesNoController'), []);
  assert.ok(await h.press(phone, 'YesNoController.no'));
  s = await h.waitFor(phone.page, (n) => !h.visible(n, 'YesNoController.no') && n.menu?.daily?.state === 'ranked', 3000);
  assert.ok(s && s.scene === 'Menu', 'Not now did not keep the try');
  assert.ok(await h.press(phone, 'MenuController.daily'));
  assert.ok(await h.waitFor(phone.page, (n) => text(n, 'YesNoController.yes') === 'Start', 3000));
  assert.ok(await h.press(phone, 'YesNoController.yes'));
  s = await h.waitFor(phone.page, (n) => n.scene === 'GamePlay' && h.visible(n, 'GameManager.dailyMark'), 15000);
  assert.ok(s, 'the day\'s game did not start with its mark');
  assert.equal(text(s, 'GameManager.dailyMark'), "TODAY'S GAME · RANKED TRY");
  const day = s.services.online.daily.day;
  // the board writes the day as the player's language does: '4 Jan 2027' in English
  const months = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const [year, month, date] = day.split('-').map(Number);
  const dayRead = `${date} ${months[month - 1]} ${year}`;
  assert.match(day, /^\d{4}-\d{2}-\d{2}$/);
  await phone.page.waitForTimeout(200);
  assert.deepEqual(await h.textProblems(phone.page, await h.state(phone.page),
                                        ['GameManager.dailyMark', 'GameTopBar.stepTxt']), []);
  await h.playUntilScored(phone);
  // a first game's tips take the mark's place while they show; a picture of the board with the mark back
  if (await h.waitFor(phone.page, (n) => h.visible(n, 'GameManager.dailyMark'), 20000)) {
    await phone.page.waitForTimeout(200);
    await h.shot(phone.page, 'daily-hud');
  }
  // leaving says that it ranks as it stands
  assert.ok(await h.press(phone, 'GameManager.quit'));
  s = await h.waitFor(phone.page, (n) => h.visible(n, 'YesNoController.yes'), 3000);
  assert.equal(text(s, 'YesNoController.titleLabel'), "Leave today's game?");
  assert.match(text(s, 'YesNoController.descLabel'), /^Today's ranked game ends here and is ranked as it stands: score [\d,]+\./);
  await phone.page.waitForTimeout(300);
  await h.shot(phone.page, 'daily-leave');
  assert.ok(await h.press(phone, 'YesNoController.yes'));
  assert.ok(await h.waitFor(phone.page, (n) => n.scene === 'Menu' && h.visible(n, 'MenuController.leaderboard'), 20000));
  s = await h.waitFor(phone.page, (n) => n.services.online.lastRun?.daily?.rank === 1 &&
                                         text(n, 'MenuController.dailyStatus') === 'Rank 1 today', 30000);
  assert.ok(s, 'the daily game was not ranked on its board: ' +
               JSON.stringify((await h.state(phone.page)).services.online.lastRun));
  assert.equal(text(s, 'MenuController.dailyLabel'), 'Practice');
  assert.equal(JSON.parse(sent[0]).ticket.length > 0, true);
  assertLaidOut(s);
  await h.shot(phone.page, 'daily-phone-ranked');

  // the entry's line opens the day's board, the player on it, highlighted
  const name = s.services.online.name;
  assert.ok(await h.press(phone, 'MenuController.dailyBoard'));
  s = await h.waitFor(phone.page, (n) => h.visible(n, 'Leaderboard.rows[0].name'), 10000);
  assert.ok(s, 'the daily board shows no one');
  assert.equal(text(s, 'Leaderboard.day'), 'Daily game of ' + dayRead);
  assert.equal(text(s, 'Leaderboard.rows[0].name'), name);
  assert.match(text(s, 'Leaderboard.note'), /^Last game ranked: score [\d,]+, level \d+, daily #1$/);
  assert.equal(h.visible(s, 'Leaderboard.period.all'), null, 'a daily board has no periods');
  await h.shot(phone.page, 'daily-board');
  // the same board from the leaderboard screen's own tab
  assert.ok(await h.press(phone, 'Leaderboard.board.score'));
  assert.ok(await h.waitFor(phone.page, (n) => h.visible(n, 'Leaderboard.period.all'), 3000));
  assert.ok(await h.press(phone, 'Leaderboard.board.daily'));
  assert.ok(await h.waitFor(phone.page, (n) => text(n, 'Leaderboard.day') === 'Daily game of ' + dayRead &&
                                               text(n, 'Leaderboard.rows[0].name') === name, 3000));
  assert.ok(await h.press(phone, 'Leaderboard.close'));
  const board = await (await fetch(`${game.url}/v1/leaderboards/daily?day=${day}`)).json();
  assert.deepEqual(board.entries.map((e) => e.name), [name]);
  assert.deepEqual(phone.errors.filter((e) => !/status of 404/.test(e)), []);
  await phone.context.close();

  // a desktop page lays the entry out clear of the rest too
  const desk = await h.openGame(browser, site.url, h.desktop);
  s = await h.waitFor(desk.page, (n) => n.scene === 'Menu' && h.visible(n, 'MenuController.daily'), 20000);
  assert.ok(s);
  assertLaidOut(s);
  await h.shot(desk.page, 'daily-desktop-menu');
  await desk.context.close();
});

test('the daily entry asks about a game cut short first; continued, that game plays and the attempt waits', async () => {
  await startClearOfMidnight();
  const context = await browser.newContext(h.phone);
  const phone = await h.openGame(browser, site.url, h.phone, context);
  await h.signInAndPlay(phone);
  const cut = await phone.page.evaluate(() => window.pondle.currentReplay());
  await phone.page.reload(); // the game is cut short
  await phone.page.waitForFunction(() => window.Module && Module.calledRun === true, null, {timeout: 20000});
  let s = await h.waitFor(phone.page, (n) => n.scene === 'Menu' && n.menu?.daily?.state === 'ranked', 20000);
  assert.ok(s, 'no daily game on offer: ' + JSON.stringify((await h.state(phone.page)).menu?.daily));
  assert.ok(await h.press(phone, 'MenuController.daily'));
  s = await h.waitFor(phone.page, (n) => /^Continue level \d+\?$/.test(text(n, 'YesNoController.descLabel') ?? ''), 5000);
  assert.ok(s, 'the entry did not ask about the game cut short');
  assert.equal(s.scene, 'Menu');
  await h.shot(phone.page, 'daily-continue-question');
  assert.ok(await h.press(phone, 'YesNoController.yes'));
  s = await h.waitFor(phone.page, (n) => n.scene === 'GamePlay' && n.board?.dots?.length > 0, 15000);
  assert.ok(s, 'the game cut short did not start');
  const now = await phone.page.evaluate(() => window.pondle.currentReplay());
  assert.equal(now.seed, cut.seed);
  assert.equal(now.ticket, cut.ticket);
  assert.equal(s.services.online.daily.played, false); // the day's ranked attempt still waits
  assert.deepEqual(phone.errors.filter((e) => !/status of 404/.test(e)), []);
  await context.close();
});
