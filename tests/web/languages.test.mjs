// Every screen in each of the game's languages on a small phone (360 x 640), against a real pondle-server: the
// menu, the sign-in question and the code panel, a first game (its rules, goal card, top bar and settings), the
// leaderboard and the account panels. The browser's language picks the game's; every text shown is drawn whole
// in its box (the page measures each laid-out line against its box) and inside the screen. Screenshots of the
// German and Japanese screens are kept in build/web-test-artifacts/.
import assert from 'node:assert/strict';
import {after, before, test} from 'node:test';
import * as h from './harness.mjs';

let site, browser, stop;
before(async () => ({site, browser, stop} = await h.startOnline('pondle-languages-')));
after(() => stop?.());

const small = {viewport: {width: 360, height: 640}, deviceScaleFactor: 2, isMobile: true, hasTouch: true};

// What keeps the texts on screen from being read whole: a text the page squeezed to its box's width or let run
// past its box, or one whose box leaves the screen.
async function cutTexts(page, s) {
  const fits = await page.evaluate(() => window.pondleTextFits || {});
  const [ax, ay, aw, ah] = s.area;
  const problems = [];
  for (const [name, e] of Object.entries(s.ui)) {
    if (!e.visible || !e.text || !e.text.trim()) continue;
    if (fits[e.text] === false) problems.push(`${name} "${e.text}" is cut or squeezed in its box`);
    const [x, y, w, hgt] = e.rect;
    if (x < ax - 0.5 || y < ay - 0.5 || x + w > ax + aw + 0.5 || y + hgt > ay + ah + 0.5)
      problems.push(`${name} "${e.text}" leaves the screen`);
  }
  return problems;
}

for (const tag of ['en', 'es', 'fr', 'de', 'pt-BR', 'ja']) {
  test(`every screen reads whole in ${tag} at 360 x 640`, async () => {
    const context = await browser.newContext({...small, locale: tag === 'ja' ? 'ja-JP' : tag});
    const game = await h.openGame(browser, site.url, small, context);
    const shots = tag === 'de' || tag === 'ja';
    const seen = [];
    // each screen: the texts drawn, then measured
    const look = async (screen, ready) => {
      const s = await h.waitFor(game.page, ready, 20000);
      assert.ok(s, `${tag}: no ${screen}`);
      await game.page.waitForTimeout(250);
      const now = await h.state(game.page);
      assert.equal(now.language.tag, tag);
      assert.deepEqual(await cutTexts(game.page, now), [], `${tag}, ${screen}`);
      if (shots) await h.shot(game.page, `language-${tag}-${screen}`);
      seen.push(screen);
      return now;
    };
    const press = async (name) => assert.ok(await h.press(game, name), `${tag}: no ${name}`);
    const shown = (name) => (s) => h.visible(s, name);

    const menu = await look('menu', (s) => s.scene === 'Menu' && h.visible(s, 'MenuController.play'));
    assert.notEqual(h.visible(menu, 'MenuController.dailyLabel').text, tag === 'en' ? '' : 'Daily game');
    await press('MenuController.play');
    await look('sign-in', shown('YesNoController.other'));
    await press('YesNoController.other');
    await look('code', shown('ClaimCodeController.back'));
    await press('ClaimCodeController.back');
    await h.waitFor(game.page, shown('YesNoController.yes'));
    await press('YesNoController.yes');
    assert.ok(await h.waitFor(game.page, (s) => s.services?.online?.player != null, 15000), `${tag}: no sign-in`);
    if (!(await h.waitFor(game.page, (s) => s.scene === 'GamePlay', 3000))) await press('MenuController.play');
    const rules = await h.waitFor(game.page, (s) => s.scene === 'GamePlay' &&
                                                   (h.visible(s, 'TutorialController.close') ||
                                                    h.visible(s, 'GameManager.goalCard')), 20000);
    assert.ok(rules, `${tag}: no game`);
    if (h.visible(rules, 'TutorialController.close')) {
      await look('rules', shown('TutorialController.close'));
      await press('TutorialController.close');
    }
    await look('goal', shown('GameManager.goalCard'));
    await press('GameManager.goalCard');
    await look('play', (s) => s.scene === 'GamePlay' && !h.visible(s, 'GameManager.goalCard'));
    await press('GameManager.settings');
    await look('game-settings', shown('SettingController.done'));
    await press('SettingController.done');
    await h.waitFor(game.page, (s) => !h.visible(s, 'SettingController.done'));
    await press('GameManager.quit');
    await look('leave', shown('YesNoController.yes'));
    await press('YesNoController.yes');
    await h.waitFor(game.page, (s) => s.scene === 'Menu' && h.visible(s, 'MenuController.leaderboard'), 20000);
    await press('MenuController.leaderboard');
    await look('leaderboard', (s) => h.visible(s, 'Leaderboard.close') && h.visible(s, 'Leaderboard.note'));
    await press('Leaderboard.board.daily');
    await look('daily-board', shown('Leaderboard.day'));
    await press('Leaderboard.close');
    await h.waitFor(game.page, (s) => !h.visible(s, 'Leaderboard.close'));
    await press('MenuController.settings');
    await look('settings', shown('SettingController.language'));
    await press('SettingController.move');
    await look('move', (s) => /\w{4}-\w{4}/.test(h.visible(s, 'MoveAccountController.codeLabel')?.text || ''));
    await press('MoveAccountController.close');
    await h.waitFor(game.page, (s) => !h.visible(s, 'MoveAccountController.close'));
    await press('SettingController.name');
    await look('name', shown('NameController.send'));
    await press('NameController.close');
    assert.equal(seen.length >= 13, true, seen.join(', '));
    // the day's board of a day no one has played yet is answered 404 by the server, which the page logs
    assert.deepEqual(game.errors.filter((e) => !/status of 404/.test(e)), []);
    await context.close();
  });
}

// The one line the page shows when the module does not come is said before the module (and its catalogue)
// is there: in the language chosen on this device, else the browser's, else English.
test('a module that cannot load is said in the player\'s language', async () => {
  const cases = [
    {locale: 'de-DE', chosen: null, says: /Spiel konnte nicht geladen werden/},
    {locale: 'pt-PT', chosen: null, says: /carregar o jogo/}, // a regional tag counts as its language
    {locale: 'de-DE', chosen: '6', says: /読み込めませんでした/}, // the choice made on the device wins
    {locale: 'ko-KR', chosen: null, says: /^Could not load the game/},
  ];
  for (const {locale, chosen, says} of cases) {
    const context = await browser.newContext({...small, locale});
    if (chosen) await context.addInitScript((v) => localStorage.setItem('pondle.pref.Language', v), chosen);
    await context.route(/pondle\.[0-9a-f]+\.wasm$/, (route) => route.fulfill({status: 404, body: ''}));
    const page = await context.newPage();
    await page.goto(site.url);
    const shown = await page.waitForFunction(
        (pattern) => new RegExp(pattern).test(document.getElementById('loading').textContent) &&
                     document.getElementById('loading').textContent,
        says.source, {timeout: 15000}).then((handle) => handle.jsonValue(), () => null);
    assert.ok(shown, `${locale}${chosen ? ', chosen ' + chosen : ''}: ` +
                         (await page.evaluate(() => document.getElementById('loading').textContent)));
    await context.close();
  }
});
