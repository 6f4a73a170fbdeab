// A player moves from one phone to another with a code, against a real pondle-server: the first phone signs
// in, plays a game the server ranks and shows a code in its settings panel; a second phone with storage of its
// own answers the sign-in question with "I have a code", types the code into the page's text field and then
// runs on the first player's saved record, with the same name and place on the boards. The account's panels
// keep clear of each other on a phone and on a desktop, and their text field is the page's own input, gone
// (focus and all) when its panel closes.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import * as h from './harness.mjs';

let game, site, browser, stop;
before(async () => ({game, site, browser, stop} = await h.startOnline('pondle-online-')));
after(() => stop?.());

const text = (s, name) => h.visible(s, name)?.text;

// No two of the named controls overlap, and each lies inside the game area.
function assertApart(s, names) {
  const rects = names.map((n) => {
    const e = h.visible(s, n);
    assert.ok(e, n + ' is not showing');
    return e.rect;
  });
  const [ax, ay, aw, ah] = s.area;
  rects.forEach((a, i) => {
    assert.ok(a[0] >= ax - 0.5 && a[1] >= ay - 0.5 && a[0] + a[2] <= ax + aw + 0.5 && a[1] + a[3] <= ay + ah + 0.5,
              names[i] + ' leaves the screen: ' + JSON.stringify(a));
    rects.slice(i + 1).forEach((b, k) => {
      const apart = a[0] + a[2] <= b[0] || b[0] + b[2] <= a[0] || a[1] + a[3] <= b[1] || b[1] + b[3] <= a[1];
      assert.ok(apart, `${names[i]} overlaps ${names[i + 1 + k]}`);
    });
  });
}

const settingsButtons = ['SettingController.music', 'SettingController.sound', 'SettingController.guide',
                         'SettingController.credits', 'SettingController.move', 'SettingController.name',
                         'SettingController.quit', 'SettingController.done'];

// What the page's input is: its box on the page, its attributes, whether it has the focus; null when there is none.
const inputOf = (page) => page.evaluate(() => {
  const input = document.getElementById('text-field');
  if (!input) return null;
  const r = input.getBoundingClientRect();
  return {rect: [r.x, r.y, r.width, r.height], value: input.value, maxLength: input.maxLength,
          autocapitalize: input.getAttribute('autocapitalize'), focused: document.activeElement === input};
});

test('a code moves a player to another phone with the saved record, the name and the board place', async () => {
  const first = await h.openGame(browser, site.url, h.phone, await browser.newContext(h.phone));
  await h.signInAndPlay(first);
  await h.leaveTheGame(first);
  const ranked = await h.waitFor(first.page, (s) => s.services.online.sentRuns >= 1 &&
                                                    s.services.online.pendingRuns === 0 &&
                                                    s.services.online.pendingSaves === 0, 30000);
  assert.ok(ranked, 'the game was not ranked: ' + JSON.stringify((await h.state(first.page)).services));
  const {player, name} = ranked.services.online;
  const record = ranked.data.gameData;
  assert.ok(record && record.lastReward > 0, 'no saved record on the first phone');

  // the settings panel: its buttons apart, then a code with how long it holds
  assert.ok(await h.press(first, 'MenuController.settings'));
  let s = await h.waitFor(first.page, (n) => h.visible(n, 'SettingController.move'));
  assert.ok(s, 'no "Move to another phone" in the settings panel');
  assertApart(s, settingsButtons);
  await h.shot(first.page, 'account-settings-phone');
  assert.ok(await h.press(first, 'SettingController.move'));
  s = await h.waitFor(first.page, (n) => /^[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}$/.test(
      text(n, 'MoveAccountController.codeLabel') || ''));
  assert.ok(s, 'no code shown: ' + text(await h.state(first.page), 'MoveAccountController.descLabel'));
  const code = text(s, 'MoveAccountController.codeLabel');
  assert.match(text(s, 'MoveAccountController.expiryLabel'), /^Valid for 2[34] hours$/);
  assert.match(text(s, 'MoveAccountController.descLabel'), /I have a code/);
  assertApart(s, ['MoveAccountController.codeLabel', 'MoveAccountController.expiryLabel',
                  'MoveAccountController.descLabel', 'MoveAccountController.again', 'MoveAccountController.close']);
  await h.shot(first.page, 'account-code-phone');
  assert.ok(await h.press(first, 'MoveAccountController.close'));
  assert.ok(await h.press(first, 'SettingController.done'));

  // the second phone, storage of its own: "I have a code", a wrong code, then the right one
  const second = await h.openGame(browser, site.url, h.phone, await browser.newContext(h.phone));
  assert.ok(await h.waitFor(second.page, (n) => n.scene === 'Menu' && h.visible(n, 'MenuController.play'), 20000));
  assert.ok(await h.press(second, 'MenuController.play'));
  s = await h.waitFor(second.page, (n) => h.visible(n, 'YesNoController.other'));
  assert.ok(s, 'the sign-in question has no "I have a code"');
  assertApart(s, ['YesNoController.descLabel', 'YesNoController.yes', 'YesNoController.no', 'YesNoController.other']);
  await h.shot(second.page, 'account-sign-in-question');
  assert.ok(await h.press(second, 'YesNoController.other'));
  s = await h.waitFor(second.page, (n) => n.textField?.name === 'ClaimCodeController.field');
  assert.ok(s, 'no code field');
  let input = await inputOf(second.page);
  assert.ok(input, 'no input on the page for the code');
  assert.equal(input.autocapitalize, 'off');
  assert.equal(input.maxLength, s.textField.maxCharacters);
  // the input lies where the field is drawn
  const drawn = h.visible(s, 'ClaimCodeController.field').rect;
  input.rect.forEach((v, i) => assert.ok(Math.abs(v - drawn[i]) <= 1, `input ${input.rect} is not on ${drawn}`));
  const typeCode = async (typed) => {
    await second.page.locator('#text-field').fill('');
    await second.page.locator('#text-field').pressSequentially(typed);
    await second.page.keyboard.press('Enter');
  };
  await typeCode('ZZZZ-ZZZZ-ZZZZ-ZZZZ');
  s = await h.waitFor(second.page, (n) => /wrong, used or out of date/.test(text(n, 'ClaimCodeController.statusLabel')));
  assert.ok(s, 'a wrong code was not refused: ' + text(await h.state(second.page), 'ClaimCodeController.statusLabel'));
  await h.shot(second.page, 'account-claim-refused');
  await typeCode(code.toLowerCase());
  s = await h.waitFor(second.page, (n) => text(n, 'MessageController.titleLabel') === 'Welcome back', 15000);
  assert.ok(s, 'the code was not taken: ' + text(await h.state(second.page), 'ClaimCodeController.statusLabel'));
  assert.equal(await inputOf(second.page), null, 'the input stayed after its panel closed');
  assert.equal(s.textField, null);
  assert.ok(text(s, 'MessageController.descLabel').includes(name));
  assert.ok(await h.press(second, 'MessageController.button'));

  // the second phone is the first player: record, name and board place
  s = await h.waitFor(second.page, (n) => n.data?.gameData?.lastReward === record.lastReward, 15000);
  assert.ok(s, 'the saved record did not come along: ' + JSON.stringify((await h.state(second.page)).data));
  assert.equal(s.services.online.player, player);
  assert.equal(s.services.online.name, name);
  assert.equal(s.scene, 'Menu');
  await h.shot(second.page, 'account-claimed-menu');
  assert.ok(await h.press(second, 'MenuController.leaderboard'));
  s = await h.waitFor(second.page, (n) => h.visible(n, 'Leaderboard.rows[0].name'), 10000);
  assert.ok(s, 'no leaderboard on the second phone');
  const rows = Object.keys(s.ui).filter((k) => /^Leaderboard\.rows\[\d+\]\.name$/.test(k) && s.ui[k].visible);
  assert.ok(rows.some((k) => s.ui[k].text === name), 'the player is not on the board: ' + rows.map((k) => s.ui[k].text));
  await h.shot(second.page, 'account-claimed-board');
  const boards = await (await fetch(`${game.url}/v1/leaderboards/level?limit=100&period=all`)).json();
  assert.deepEqual(boards.entries.filter((e) => e.name === name).map((e) => e.player), [player]);
  for (const phone of [first, second]) {
    assert.deepEqual(phone.errors.filter((e) => !/status of 40[49]/.test(e)), []);
    await phone.context.close();
  }
});

test('on a desktop the player types a name into the settings panel and the field goes with its panel', async () => {
  const desk = await h.openGame(browser, site.url, h.desktop, await browser.newContext(h.desktop));
  assert.ok(await h.waitFor(desk.page, (n) => n.scene === 'Menu' && h.visible(n, 'MenuController.play'), 20000));
  // the gift box signs a player in who has not signed in yet, once asked
  assert.ok(await h.press(desk, 'MenuController.gift'));
  assert.ok(await h.waitFor(desk.page, (n) => h.visible(n, 'YesNoController.yes')), 'the gift box did not ask');
  assert.ok(await h.press(desk, 'YesNoController.yes'));
  assert.ok(await h.waitFor(desk.page, (n) => n.services?.signedIn && n.services.online.name, 15000), 'no sign-in');
  assert.ok(await h.press(desk, 'MenuController.settings'));
  let s = await h.waitFor(desk.page, (n) => h.visible(n, 'SettingController.name'));
  assertApart(s, settingsButtons);
  await h.shot(desk.page, 'account-settings-desktop');
  assert.ok(await h.press(desk, 'SettingController.name'));
  s = await h.waitFor(desk.page, (n) => n.textField?.name === 'NameController.field');
  assert.ok(s, 'no name field');
  const input = await inputOf(desk.page);
  assert.ok(input?.focused, 'the name field does not have the keyboard');
  assert.equal(input.value, s.services.online.name);
  assertApart(s, ['NameController.currentLabel', 'NameController.field', 'NameController.statusLabel',
                  'NameController.send', 'NameController.close']);
  await desk.page.keyboard.press('Control+A');
  await desk.page.keyboard.type('Marsh Wren');
  await desk.page.keyboard.press('Enter');
  s = await h.waitFor(desk.page, (n) => /^Saved/.test(text(n, 'NameController.statusLabel') || ''), 15000);
  assert.ok(s, 'the name was not saved: ' + text(await h.state(desk.page), 'NameController.statusLabel'));
  assert.equal(s.services.online.name, 'Marsh Wren');
  assert.equal(text(s, 'NameController.currentLabel'), 'Now: Marsh Wren');
  await h.shot(desk.page, 'account-name-desktop');
  // A keyboard that shortens the window leaves the game's layout as it was while the field is open; once the
  // field has gone, the game fits the window as it is.
  const typingArea = s.area;
  await desk.page.setViewportSize({width: 1280, height: 500});
  await desk.page.waitForTimeout(500);
  assert.deepEqual((await h.state(desk.page)).area, typingArea, 'the layout moved under the keyboard');
  await desk.page.keyboard.press('Escape');
  s = await h.waitFor(desk.page, (n) => !h.visible(n, 'NameController.close') && n.area[1] + n.area[3] <= 500.5, 5000);
  assert.ok(s, 'Escape did not close the name panel, or the game did not fit the window after it: ' +
               JSON.stringify((await h.state(desk.page)).area));
  await desk.page.setViewportSize(h.desktop.viewport);
  assert.ok(await h.waitFor(desk.page, (n) => n.area[3] >= h.desktop.viewport.height - 0.5, 5000));
  assert.equal(await inputOf(desk.page), null, 'the input stayed after its panel closed');
  // the keyboard's focus left with the input, for the settings panel's own controls (a keyboard goes on there)
  assert.equal(await desk.page.evaluate(() => document.activeElement === document.body ||
                                              document.activeElement.closest('[role=dialog]')?.ariaLabel === 'Settings'),
               true);
  // a phone's back button goes back from the field's panel and leaves the page where it is
  assert.ok(await h.press(desk, 'SettingController.name'));
  assert.ok(await h.waitFor(desk.page, (n) => n.textField?.name === 'NameController.field'));
  const url = desk.page.url();
  await desk.page.evaluate(() => history.back());
  s = await h.waitFor(desk.page, (n) => !h.visible(n, 'NameController.close'));
  assert.ok(s, 'back did not close the name panel');
  assert.equal(await inputOf(desk.page), null);
  assert.equal(desk.page.url(), url);
  assert.ok(h.visible(s, 'SettingController.done'), 'back left the settings panel');
  assert.deepEqual(desk.errors.filter((e) => !/status of 40[49]/.test(e)), []);
  await desk.context.close();
});
