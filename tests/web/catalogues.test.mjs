// The module holds English's texts alone: the page fetches the player's catalogue while the module downloads,
// and only that one; a language chosen in the settings is fetched then; the offline copy keeps what was
// fetched; a catalogue that does not come or does not read leaves the game in English, with a line in the log.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import * as h from './harness.mjs';

let server, browser;
h.serveSiteToABrowser((started) => ({server, browser} = started));

const texts = (tag) => JSON.parse(readFileSync(path.join(h.root, 'texts', tag + '.json'), 'utf8')).texts;
const menu = (s) => s.scene === 'Menu' && h.visible(s, 'MenuController.play');

// a game in `locale`, with the addresses of the catalogues the page asked for (not its offline copy, which
// takes what it keeps from the browser's cache) and the game's log lines
async function open(locale, route = null) {
  const context = await browser.newContext({...h.phone, locale});
  const asked = [], logged = [];
  context.on('request', (r) => {
    if (/\/texts\//.test(r.url()) && !r.serviceWorker()) asked.push(new URL(r.url()).pathname);
  });
  context.on('console', (m) => { if (m.text().startsWith('[pondle]')) logged.push(m.text()); });
  if (route) await context.route('**/texts/*.json', route);
  const game = await h.openGame(browser, server.url, h.phone, context);
  return {...game, asked, logged};
}

async function settingsDone(game) {
  assert.ok(await h.press(game, 'MenuController.settings'));
  return (await h.waitFor(game.page, (s) => h.visible(s, 'SettingController.done'))) &&
         h.visible(await h.state(game.page), 'SettingController.done').text;
}

test('a German browser downloads the German catalogue alone, plays in German, and offline too', async () => {
  const game = await open('de-DE');
  assert.ok(await h.waitFor(game.page, menu, 20000));
  assert.equal(await settingsDone(game), texts('de')['settings.done']);
  assert.deepEqual(game.asked, ['/texts/de.json']);
  await game.page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (!navigator.serviceWorker.controller)
      await new Promise((resolve) => navigator.serviceWorker.addEventListener('controllerchange', resolve));
  });
  assert.deepEqual(game.errors, [], 'online');
  await game.context.setOffline(true);
  await game.page.reload();
  await game.page.waitForFunction(() => window.Module && Module.calledRun === true, null, {timeout: 20000});
  assert.ok(await h.waitFor(game.page, menu, 20000));
  assert.equal(await settingsDone(game), texts('de')['settings.done'], 'offline');
  // (offline, the page's console has the failed ask of services.json, which the game answers from memory)
  assert.deepEqual(game.logged.filter((line) => /texts/.test(line)), []);
  await game.context.close();
});

test('a language chosen in the settings is fetched then, and the settings panel opens again in it', async () => {
  const game = await open('en-GB');
  assert.ok(await h.waitFor(game.page, menu, 20000));
  assert.equal(await settingsDone(game), texts('en')['settings.done']);
  assert.deepEqual(game.asked, []);
  assert.ok(await h.press(game, 'SettingController.language'));
  // the languages go round in the settings' order: Spanish comes after English
  const s = await h.waitFor(game.page, (s) => s.language?.tag === 'es' &&
                                              h.visible(s, 'SettingController.done')?.text === texts('es')['settings.done']);
  assert.ok(s, 'the panel did not open again in Spanish');
  assert.deepEqual(game.asked, ['/texts/es.json']);
  assert.deepEqual(game.errors, []);
  await game.context.close();
});

test('a catalogue that does not come or does not read: the game plays in English and says why in the log',
     async () => {
  const french = readFileSync(path.join(h.root, 'texts/fr.json'), 'utf8');
  const cases = [
    // what the site answers for texts/de.json, what the log says
    [{status: 404, body: 'not here'}, /texts\/de\.json did not come/],
    [{status: 200, body: '{"language": {"tag": "de"'}, /texts\/de\.json does not read/],
    [{status: 200, body: french}, /texts\/de\.json does not read \(it is the catalogue of fr\)/],
    [{status: 200, body: french.replace('"tag": "fr"', '"tag": "de"')}, /its setting 3 is not de's 4/],
  ];
  for (const [answer, says] of cases) {
    const game = await open('de-DE', (route) => route.fulfill({...answer, contentType: 'application/json'}));
    assert.ok(await h.waitFor(game.page, menu, 20000), String(says));
    assert.equal(await settingsDone(game), texts('en')['settings.done'], String(says));
    assert.ok(game.logged.some((line) => says.test(line)), `${says}: ${game.logged.join(' | ')}`);
    await game.context.close();
  }
});
