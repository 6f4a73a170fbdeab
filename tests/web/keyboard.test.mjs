// The game for a keyboard and a screen reader, on a desktop: the canvas's controls are the page's own buttons
// with their names and roles, in reading order, and a keyboard alone goes from the menu into a game, leaves
// it and opens the leaderboard (screenshots: keyboard-*.png).
import assert from 'node:assert/strict';
import {test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

// The page's controls as a screen reader lists them: role, name and (for a switch) its state, in page order.
async function controls(page) {
  return page.evaluate(() => [...document.querySelectorAll('#controls button')].map((b) => ({
    role: b.getAttribute('role') || 'button', name: b.textContent,
    ...(b.hasAttribute('aria-checked') ? {checked: b.getAttribute('aria-checked') === 'true'} : {}),
    dialog: b.closest('[role=dialog]')?.getAttribute('aria-label') || null,
  })));
}

const focusedName = (page) => page.evaluate(() => document.activeElement?.textContent || null);

// Tabs (Shift-Tab with `back`) until the control named `name` has the focus; false after a round of the page.
async function tabTo(page, name, back = false) {
  for (let i = 0; i < 20; i++) {
    if (await focusedName(page) === name) return true;
    await page.keyboard.press(back ? 'Shift+Tab' : 'Tab');
  }
  return false;
}

test('the menu and a dialog name their controls with their roles, over what they name', async () => {
  const game = await h.openGame(browser, server.url, h.desktop);
  const s = await h.waitFor(game.page, (n) => h.visible(n, 'MenuController.play'), 20000);
  assert.ok(s, 'no menu');
  await h.waitFor(game.page, () => true, 300);
  const menu = await controls(game.page);
  // reading order: the gift box, play and the daily game down the middle, then the two corner buttons
  const names = menu.map((c) => c.name);
  for (const name of ['Gift', 'Play', 'Daily game', 'Settings', 'Leaderboards'])
    assert.ok(names.includes(name), `no control named ${name} in ${JSON.stringify(names)}`);
  assert.ok(names.indexOf('Gift') < names.indexOf('Play') && names.indexOf('Play') < names.indexOf('Daily game') &&
            names.indexOf('Settings') < names.indexOf('Leaderboards'), JSON.stringify(names));
  assert.ok(menu.every((c) => c.role === 'button' && c.dialog === null));
  // the accessibility tree a screen reader reads has them too
  await game.page.getByRole('button', {name: 'Play', exact: true}).waitFor({timeout: 2000});
  // each element lies over the control it names
  const play = await game.page.getByRole('button', {name: 'Play', exact: true}).boundingBox();
  const rect = h.visible(await h.state(game.page), 'MenuController.play').rect;
  for (const [got, want] of [[play.x, rect[0]], [play.y, rect[1]], [play.width, rect[2]], [play.height, rect[3]]])
    assert.ok(Math.abs(got - want) < 1.5, `Play's element at ${JSON.stringify(play)}, the control at ${rect}`);

  // The settings panel, opened by keyboard, is a dialog named by its title; the menu behind it is out of reach.
  assert.ok(await tabTo(game.page, 'Settings'), 'Tab never reached Settings');
  await game.page.keyboard.press('Enter');
  const dialog = game.page.getByRole('dialog', {name: 'Settings'});
  await dialog.waitFor({timeout: 5000});
  const panel = await controls(game.page);
  assert.deepEqual(panel.filter((c) => c.role === 'switch').map((c) => [c.name, c.checked]),
                   [['Music', true], ['Sound', true]]);
  for (const name of ['How to Play', 'Credits', 'Quit', 'Done'])
    assert.ok(panel.some((c) => c.name === name && c.role === 'button' && c.dialog === 'Settings'), name);
  assert.ok(!panel.some((c) => c.name === 'Play'), 'the menu behind the panel is still reachable');
  assert.equal(await focusedName(game.page), 'Music', 'the panel did not take the focus');
  await h.shot(game.page, 'keyboard-settings');
  // Space flips a switch, and its state is told
  await game.page.keyboard.press('Space');
  await h.waitFor(game.page, (n) => n.music?.musicOn === false, 3000);
  assert.deepEqual((await controls(game.page)).find((c) => c.name === 'Music').checked, false);
  assert.equal(await focusedName(game.page), 'Music', 'the switch lost the focus when pressed');
  // Escape closes the panel
  await game.page.keyboard.press('Escape');
  assert.ok(await h.waitFor(game.page, (n) => !h.visible(n, 'SettingController.done'), 3000), 'Escape left it open');
  await game.page.getByRole('dialog').waitFor({state: 'detached', timeout: 2000});
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('a keyboard alone plays from the menu into a game, leaves it and opens the leaderboard', async () => {
  const game = await h.openGame(browser, server.url, h.desktop);
  assert.ok(await h.waitFor(game.page, (n) => h.visible(n, 'MenuController.play'), 20000), 'no menu');
  assert.ok(await tabTo(game.page, 'Play'), 'Tab never reached Play');
  // a visible focus ring on the focused control
  const ring = await game.page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  assert.equal(ring, 'solid');
  await h.shot(game.page, 'keyboard-menu-focus');
  await game.page.keyboard.press('Enter');
  // the sign-in question: Escape answers no, and the game starts
  let s = await h.waitFor(game.page, (n) => h.visible(n, 'YesNoController.no') || n.scene === 'GamePlay');
  assert.ok(s, 'Play did nothing');
  if (h.visible(s, 'YesNoController.no')) {
    await game.page.getByRole('dialog').waitFor({timeout: 2000});
    await game.page.keyboard.press('Escape');
  }
  s = await h.waitFor(game.page, (n) => n.scene === 'GamePlay' && n.board?.dots?.length > 0, 10000);
  assert.ok(s, 'no game');
  // a first game's start panel and the level's goal card close with Escape too
  for (const cover of ['TutorialController.close', 'GameManager.goalCard'])
    if (await h.waitFor(game.page, (n) => h.visible(n, cover), 1500)) {
      await game.page.keyboard.press('Escape');
      assert.ok(await h.waitFor(game.page, (n) => !h.visible(n, cover), 3000), `Escape left ${cover}`);
    }
  // Escape in a game asks to leave it; the question's Yes, reached by Tab, leaves
  await game.page.keyboard.press('Escape');
  s = await h.waitFor(game.page, (n) => h.visible(n, 'YesNoController.yes'), 3000);
  assert.ok(s, 'Escape did not ask to leave the game');
  await h.shot(game.page, 'keyboard-leave-question');
  assert.ok(await tabTo(game.page, 'Yes'), 'Tab never reached Yes');
  assert.ok(await tabTo(game.page, 'No'), 'Tab never reached No');
  assert.ok(await tabTo(game.page, 'Yes', true), 'Shift-Tab never reached Yes');
  await game.page.keyboard.press('Enter');
  assert.ok(await h.waitFor(game.page, (n) => n.scene === 'Menu' && h.visible(n, 'MenuController.leaderboard'),
                            10000), 'Yes did not leave for the menu');
  assert.ok(await tabTo(game.page, 'Leaderboards'), 'Tab never reached Leaderboards');
  await game.page.keyboard.press('Space');
  // the boards need an account: the question that asks for one takes the focus, and Enter agrees
  s = await h.waitFor(game.page, (n) => h.visible(n, 'YesNoController.yes') || h.visible(n, 'Leaderboard.close'));
  if (h.visible(s, 'YesNoController.yes')) {
    await game.page.getByRole('dialog', {name: 'Sign in'}).waitFor({timeout: 2000});
    assert.equal(await focusedName(game.page), 'Yes');
    await game.page.keyboard.press('Enter');
  }
  s = await h.waitFor(game.page, (n) => h.visible(n, 'Leaderboard.close'), 5000);
  assert.ok(s, 'no leaderboard: ' + JSON.stringify(await controls(game.page)));
  await game.page.getByRole('dialog', {name: 'Leaderboards'}).waitFor({timeout: 2000});
  await h.shot(game.page, 'keyboard-leaderboard');
  await game.page.keyboard.press('Escape');
  assert.ok(await h.waitFor(game.page, (n) => !h.visible(n, 'Leaderboard.close'), 3000), 'Escape left it open');
  assert.deepEqual(game.errors, []);
  await game.context.close();
});
