// One number for one game, on a phone: played to its end by touch, the game-over board shows the score the
// boards rank, with the points the steps left make beside it and why, and the leaderboard screen's row for
// the game holds the same number. Every text of the board and of that row is whole inside its box on a tall
// phone and on a 9:16 one (screenshots: scores-*.png).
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
