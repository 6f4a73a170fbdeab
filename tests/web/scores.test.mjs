// One number for one game, on a phone: played to its end by touch, the game-over board shows the score the
// boards rank, with the points the steps left make beside it and why, and the leaderboard screen's row for
// the game holds the same number. Every text of the board and of that row is whole inside its box on a tall
// phone and on a 9:16 one. A press that needs an account asks before one is made, the game-over board's RANKS
// of a player who declined included, and does what it shows once the player agrees (screenshots: scores-*.png).
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import * as h from './harness.mjs';

let server, browser, copy;
before(async () => {
  // a small budget, so that a game ends in a few lines
  copy = h.siteWithConfig((config) => { config.initial_step = 24; });
  server = await h.startServer([], copy.dir);
  browser = await h.launch();
});
after(async () => {
  await browser?.close();
  server?.stop();
  copy?.remove();
});

const boardTexts = ['GameManager.gameOverTitleMsg', 'GameManager.gameOverMessage', 'GameManager.gameOverCredit',
                    'GameManager.revive', 'GameManager.leaderButton', 'GameManager.quit'];
const rowTexts = ['Leaderboard.gap', 'Leaderboard.own.rank', 'Leaderboard.own.name', 'Leaderboard.own.score',
                  'Leaderboard.own.when'];

for (const shape of [{name: 'tall', viewport: {width: 390, height: 844}, scale: 3},
                     {name: '9x16', viewport: {width: 360, height: 640}, scale: 2}]) {
  test(`the game-over board and the board's row show the ranked score, the steps left apart (${shape.name})`,
       async () => {
    const phone = await h.openGame(browser, server.url, {...h.phone, viewport: shape.viewport,
                                                         deviceScaleFactor: shape.scale});
    await h.startGame(phone, {signIn: 'yes'});
    let s = await h.playToGameOver(phone);
    await phone.page.waitForTimeout(400); // the board's texts are drawn
    s = await h.state(phone.page);
    const {rankedScore: ranked, myScore: total} = s.game;
    assert.ok(total > ranked, `no steps were left at the end (${total} = ${ranked})`);
    const text = (name) => h.visible(s, name)?.text;
    assert.equal(text('GameManager.gameOverMessage'), `Your Score: ${ranked}`);
    assert.equal(text('GameManager.gameOverCredit'), `+${total - ranked} for steps left, not ranked`);
    await h.shot(phone.page, `scores-${shape.name}-game-over`);
    assert.deepEqual(await h.textProblems(phone.page, s, boardTexts, 'GameManager.gameOverBoard.panel'), []);

    assert.ok(await h.press(phone, 'GameManager.leaderButton'));
    s = await h.waitFor(phone.page, (n) => h.visible(n, 'Leaderboard.own'), 5000);
    assert.ok(s, 'no leaderboard screen with the game on it');
    await phone.page.waitForTimeout(300);
    s = await h.state(phone.page);
    assert.equal(text('Leaderboard.own.name'), 'This game');
    assert.equal(text('Leaderboard.own.score'), String(ranked));
    assert.equal(text('Leaderboard.gap'), `This game: ${ranked} +${total - ranked} for steps left`);
    await h.shot(phone.page, `scores-${shape.name}-leaderboard`);
    assert.deepEqual(await h.textProblems(phone.page, s, rowTexts, 'Leaderboard.body'), []);
    assert.deepEqual(phone.errors, []);
    await phone.context.close();
  });
}

test('the leaderboard and RANKS ask before an account is made, then open the board', async () => {
  const phone = await h.openGame(browser, server.url, h.phone);
  let s = await h.waitFor(phone.page, (n) => n.scene === 'Menu' && h.visible(n, 'MenuController.leaderboard'), 20000);
  assert.ok(s, 'no menu');
  assert.ok(await h.press(phone, 'MenuController.leaderboard'));
  s = await h.waitFor(phone.page, (n) => h.visible(n, 'YesNoController.no'), 3000);
  assert.ok(s, 'the leaderboard did not ask');
  assert.match(h.visible(s, 'YesNoController.descLabel').text, /^Sign in to see the leaderboards\?/);
  assert.ok(await h.press(phone, 'YesNoController.no'));
  await phone.page.waitForTimeout(300);
  s = await h.state(phone.page);
  assert.equal(s.services.signedIn, false);
  assert.equal(h.visible(s, 'Leaderboard.close'), null);
  const profile = await phone.page.evaluate(() => JSON.parse(localStorage.getItem('pondle.services') || '{}').profile);
  assert.notEqual(profile, true, 'an account was made without asking');

  // a game played signed out: its RANKS asks, and the board opens once agreed
  await h.startGame(phone);
  s = await h.playToGameOver(phone);
  assert.ok(await h.press(phone, 'GameManager.leaderButton'));
  s = await h.waitFor(phone.page, (n) => h.visible(n, 'YesNoController.yes'), 3000);
  assert.ok(s, 'RANKS neither asked nor said why');
  await phone.page.waitForTimeout(300);
  await h.shot(phone.page, 'scores-ranks-sign-in');
  assert.deepEqual(await h.textProblems(phone.page, await h.state(phone.page),
                                        ['YesNoController.titleLabel', 'YesNoController.descLabel',
                                         'YesNoController.yes', 'YesNoController.no']), []);
  assert.ok(await h.press(phone, 'YesNoController.yes'));
  s = await h.waitFor(phone.page, (n) => h.visible(n, 'Leaderboard.own'), 5000);
  assert.ok(s, 'no leaderboard after the sign-in');
  assert.equal(s.services.signedIn, true);
  assert.equal(h.visible(s, 'Leaderboard.own.name').text, 'This game');
  assert.deepEqual(phone.errors, []);
  await phone.context.close();
});
