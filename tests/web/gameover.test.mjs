// A game played to its game-over board on an emulated phone and then closed, nothing pressed, is on the
// server's board after the page is opened again: the run is kept on the device from the moment the board shows.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import * as h from './harness.mjs';

let game, site, browser, stop;
before(async () => ({game, site, browser, stop} = await h.startOnline('pondle-gameover-')));
after(() => stop?.());

// Loops that catch nothing spend the steps until the game-over board shows; its snapshot. A line needs fewer
// dots than the steps left and 3 steps or fewer end the game, so a loop never leaves 4.
async function playToGameOver(phone) {
  const end = Date.now() + 90000;
  let s = await h.state(phone.page);
  while (!h.visible(s, 'GameManager.gameOverBoard') && Date.now() < end) {
    await h.clearTheBoard(phone);
    const steps = s.game.myStep;
    const small = (steps > 4 && steps - 4 <= 3) || steps - 6 === 4 || steps <= 6;
    const grid = small ? [[0, 0], [1, 0], [1, 1], [0, 1], [0, 0]] : [[0, 0], [1, 0], [2, 0], [2, 1], [1, 1], [0, 1], [0, 0]];
    const byGrid = new Map(s.board.dots.map((d) => [d.gridX + ',' + d.gridY, d]));
    const dots = grid.map(([x, y]) => byGrid.get(x + ',' + y));
    const points = [];
    dots.forEach((d, i) => {
      if (i > 0) points.push({x: (dots[i - 1].sx + d.sx) / 2, y: (dots[i - 1].sy + d.sy) / 2});
      points.push({x: d.sx, y: d.sy});
    });
    await h.touchPath(phone, points);
    await phone.page.waitForTimeout(300);
    s = await h.state(phone.page);
  }
  assert.ok(h.visible(s, 'GameManager.gameOverBoard'), 'no game over: ' + JSON.stringify(s.game));
  return s;
}

test('a game closed at its game-over board is on the board after the next launch', async () => {
  const context = await browser.newContext(h.phone);
  let phone = await h.openGame(browser, site.url, h.phone, context);
  await h.signInAndPlay(phone);
  // The server cannot be reached while the game ends: the run can only wait on the device.
  await context.route('**/v1/runs', (route) => route.abort());
  const over = await playToGameOver(phone);
  await h.shot(phone.page, 'gameover-board');
  assert.equal(over.services.online.pendingRuns, 1, JSON.stringify(over.services.online));
  const {name} = over.services.online;
  await phone.page.close(); // closed at the board, nothing pressed
  await context.unroute('**/v1/runs');

  phone = await h.openGame(browser, site.url, h.phone, context);
  const sent = await h.waitFor(phone.page, (s) => s.services.online.pendingRuns === 0 &&
                                                  s.services.online.lastRun?.ranked === true, 30000);
  assert.ok(sent, 'the run did not go out: ' + JSON.stringify((await h.state(phone.page)).services.online));
  const entries = (await (await fetch(`${game.url}/v1/leaderboards/score?limit=100`)).json()).entries;
  const mine = entries.find((e) => e.name === name);
  assert.ok(mine, 'the player is not on the board: ' + JSON.stringify(entries));
  assert.equal(mine.score, sent.services.online.lastRun.rankedScore);
  assert.ok(mine.score > 0);
  assert.deepEqual(phone.errors.filter((e) => !/status of 404|net::ERR_FAILED/.test(e)), []);
  await context.close();
});
