// Drawing only what changes: the page keeps the canvas between frames and redraws the regions where
// something came, went or moved. What those partial redraws leave must be the picture a whole redraw
// of the same frame makes, in the menu, while a finger draws a line, as monsters are caught and with a
// panel open; and a frame where nothing moves redraws next to nothing.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

// Compares the next frame's partial redraw with a whole one; the differing device pixels.
const check = (page) => page.evaluate(() => window.Module.pondleCheckDrawing());
const drawing = (page) => page.evaluate(() => window.Module.pondleDrawing());

function expectSame(result, where) {
  assert.ok(result.pixels > 0, where + ': nothing compared');
  assert.ok(result.differing === 0, `${where}: ${result.differing} of ${result.pixels} pixels differ (worst ${result.worst})`);
}

test('partial redraws leave the picture a whole redraw makes', async () => {
  const game = await h.openGame(browser, server.url);
  assert.ok(await h.waitForScene(game.page, 'Menu', 20000));
  await game.page.waitForTimeout(500);
  expectSame(await check(game.page), 'menu');

  assert.ok(await h.press(game, 'MenuController.play'));
  const q = await h.waitFor(game.page, (s) => h.visible(s, 'YesNoController.no') || s.scene === 'GamePlay');
  if (h.visible(q, 'YesNoController.no')) {
    expectSame(await check(game.page), 'sign-in question over the menu');
    await h.press(game, 'YesNoController.no');
  }
  const s = await h.waitFor(game.page, (n) => n.scene === 'GamePlay' && n.board?.dots?.length > 0, 8000);
  assert.ok(s);
  if (await h.waitFor(game.page, (n) => h.visible(n, 'TutorialController.close'), 1500)) {
    expectSame(await check(game.page), 'tutorial');
    await h.press(game, 'TutorialController.close');
  }
  await game.page.waitForTimeout(400);
  for (let i = 0; i < 3; i++) {
    expectSame(await check(game.page), 'play ' + i);
    await game.page.waitForTimeout(150);
  }

  // a line under the finger, checked while it is drawn, and the loops closed around monsters
  const dots = (await h.state(game.page)).board.dots;
  const at = (gx, gy) => dots.find((d) => d.gridX === gx && d.gridY === gy);
  const ring = [[1, 1], [2, 1], [3, 1], [3, 2], [3, 3], [2, 3], [1, 3], [1, 2], [1, 1]].map(([x, y]) => at(x, y));
  const checks = [];
  await h.touchPath(game, ring.map((d) => ({x: d.sx, y: d.sy})), 40, async () => checks.push(await check(game.page)));
  checks.forEach((c, i) => expectSame(c, 'line ' + i));
  await game.page.waitForTimeout(100);
  expectSame(await check(game.page), 'after the loop');

  // the settings panel over the board: the monsters move on behind it, and only their regions redraw
  assert.ok(await h.press(game, 'GameManager.settings'));
  await h.waitFor(game.page, (n) => h.visible(n, 'SettingController.done'), 3000);
  await game.page.waitForTimeout(500);
  expectSame(await check(game.page), 'settings panel');
  await drawing(game.page);
  await game.page.waitForTimeout(1000);
  const d = await drawing(game.page);
  const areaPixels = d.canvas[0] * d.canvas[1];
  assert.ok(d.frames > 5, 'no frames drawn');
  assert.ok(d.full <= 1, `${d.full} of ${d.frames} frames were drawn whole with the panel open`);
  assert.ok(d.pixels / d.frames < 0.5 * areaPixels,
            `each frame redrew ${Math.round(100 * d.pixels / d.frames / areaPixels)} % of the canvas`);
  assert.deepEqual(game.errors, []);
  await game.context.close();
});
