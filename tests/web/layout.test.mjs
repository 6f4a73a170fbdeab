// The layout on the emulated phone's real shapes: a tall phone, 9:16 and a tablet use the whole screen
// (the HUD along the top, the board in the band below, the background to every edge); a phone held
// sideways is asked to turn and its game waits; no text is drawn below 12 CSS px. Screenshots of each
// shape are kept in build/web-test-artifacts/.
import assert from 'node:assert/strict';
import {test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

const shapes = [
  {name: 'tall-phone', viewport: {width: 390, height: 844}, scale: 3},
  {name: 'phone-9x16', viewport: {width: 360, height: 640}, scale: 2},
  {name: 'tablet', viewport: {width: 768, height: 1024}, scale: 2},
];

async function intoGame(game) {
  assert.ok(await h.waitForScene(game.page, 'Menu', 20000), 'no menu');
  await h.waitFor(game.page, (s) => h.visible(s, 'MenuController.play'));
  await game.page.waitForTimeout(300);
  await h.shot(game.page, `layout-${game.shape}-menu`);
  await h.startGame(game, {shot: (what) => what === 'tutorial' ? `layout-${game.shape}-tutorial` : null});
  await game.page.waitForTimeout(300);
  return h.state(game.page);
}

// The sizes, in CSS px, of the texts the page drew since it started.
const textSizes = (page) => page.evaluate(() => window.pondleTextSizes ? [...window.pondleTextSizes] : []);

for (const shape of shapes) {
  test(`the game fills a ${shape.name} screen (${shape.viewport.width}x${shape.viewport.height})`, async () => {
    const device = {...h.phone, viewport: shape.viewport, deviceScaleFactor: shape.scale};
    const game = await h.openGame(browser, server.url, device);
    game.shape = shape.name;
    const s = await intoGame(game);
    await h.shot(game.page, `layout-${shape.name}-play`);
    const {width: W, height: H} = shape.viewport;
    // the whole screen is the game area (no margins); the top bar keeps to the top
    assert.deepEqual(s.area.slice(2), [W, H].map((v, i) => i === 0 ? Math.min(v, Math.floor(H * 0.75)) : v));
    const [ax, , aw] = s.area;
    const steps = h.visible(s, 'GameTopBar.stepTxt');
    assert.ok(steps && steps.rect[1] < H * 0.12, 'the steps badge is not at the top: ' + JSON.stringify(steps?.rect));
    // the board is centred across and lies in the band under the HUD, spanning most of it one way
    const xs = s.board.dots.map((d) => d.sx), ys = s.board.dots.map((d) => d.sy);
    const [left, right, top, bottom] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
    assert.ok(Math.abs((left + right) / 2 - (ax + aw / 2)) <= 1.5, `board not centred: ${left}..${right}`);
    assert.ok(top > steps.rect[1] + steps.rect[3] && bottom < H, `board outside its band: ${top}..${bottom}`);
    assert.ok(Math.max((right - left) / aw, (bottom - top) / (H * 0.6)) > 0.7, 'the board leaves its room unused');
    // every text drawn so far is at least 12 CSS px
    const small = (await textSizes(game.page)).filter((px) => px < 12);
    assert.deepEqual(small, []);
    assert.equal(s.turnPhone, false);
    // the start-up screen showed the module's download as it came in, up to the whole of it
    const progress = await game.page.evaluate(() => window.pondleProgressSeen || []);
    assert.ok(progress.length >= 2 && progress.at(-1) === 1, JSON.stringify(progress));
    assert.ok(progress.every((v, i) => i === 0 || v >= progress[i - 1]), JSON.stringify(progress));
    assert.deepEqual(game.errors, []);
    await game.context.close();
  });
}

test('a phone turned sideways is asked to turn back, and its game waits meanwhile', async () => {
  const game = await h.openGame(browser, server.url);
  game.shape = 'turned';
  const s = await intoGame(game);
  const frame = s.frame;
  await game.page.setViewportSize({width: 844, height: 390});
  const turned = await h.waitFor(game.page, (n) => n.turnPhone === true, 3000);
  assert.ok(turned, 'no turn screen');
  assert.ok(await game.page.isVisible('#turn'), 'the turn screen is not shown');
  await game.page.waitForTimeout(500);
  await h.shot(game.page, 'layout-landscape-turn');
  const waited = await h.state(game.page);
  assert.ok(waited.frame - turned.frame <= 1, `the game ran on behind the turn screen (${turned.frame} → ${waited.frame})`);
  await game.page.setViewportSize({width: 390, height: 844});
  const back = await h.waitFor(game.page, (n) => n.turnPhone === false && n.frame > waited.frame + 5, 3000);
  assert.ok(back, 'the game did not go on after turning back');
  assert.ok(back.frame > frame);
  assert.equal(await game.page.isVisible('#turn'), false);
  await h.shot(game.page, 'layout-landscape-back');
  // a desktop window, though wider than tall, is tall enough to play in: no turn screen there
  const desk = await h.openGame(browser, server.url, h.desktop);
  assert.ok(await h.waitForScene(desk.page, 'Menu', 20000));
  const d = await h.state(desk.page);
  assert.equal(d.turnPhone, false);
  assert.deepEqual(d.area.slice(1), [0, 600, 800]);
  await h.shot(desk.page, 'layout-desktop-menu');
  assert.deepEqual(game.errors, []);
  await desk.context.close();
  await game.context.close();
});
