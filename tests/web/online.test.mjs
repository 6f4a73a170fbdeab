// Two players on two emulated phones against a real pondle-server (a SQLite file of its own, on a free
// loopback port, stopped after): each signs in, plays a game and leaves it, the server ranks what it
// computed from each game's replay, and each then sees the other on the leaderboard screen. Forged runs
// (an edited result, edited inputs, documents the server never served, a truncated body) change no board.
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {after, before, test} from 'node:test';
import * as h from './harness.mjs';

let game, site, browser, stop;
before(async () => ({game, site, browser, stop} = await h.startOnline('pondle-online-')));
after(() => stop?.());

const playAGame = h.signInAndPlay;
const leaveTheGame = h.leaveTheGame;

// The events with the first press on the board moved 200 world units sideways, and so every pointer
// position after it (each is a step from the one before): a well-formed game that did not happen.
function shiftFirstPress(events) {
  const out = [...events];
  for (let i = 0; i < out.length;) {
    if (typeof out[i + 1] === 'string') { i += 2; continue; }
    if (out[i + 1] === 0) { out[i + 2] += 200 * 64; return out; }
    i += 4;
  }
  assert.fail('the replay holds no press on the board');
}

async function board(url, name) {
  const response = await fetch(`${url}/v1/leaderboards/${name}?limit=100&period=all`);
  assert.equal(response.status, 200);
  return (await response.json()).entries;
}

test('two players on two phones each see the other on the board; forged runs change no board', async () => {
  const phones = [];
  const sent = []; // the replays the pages sent, as they sent them
  const named = []; // the headers that named them
  for (let i = 0; i < 2; i++) {
    const context = await browser.newContext(h.phone);
    const phone = await h.openGame(browser, site.url, h.phone, context);
    phone.page.on('request', (r) => { if (r.method() === 'POST' && r.url().endsWith('/v1/runs')) { sent.push(r.postData()); named.push(r.headers()); } });
    phones.push(phone);
  }
  const scores = [];
  for (const phone of phones) scores.push(await playAGame(phone));
  for (const phone of phones) await leaveTheGame(phone);

  // each game started from a game the server issued, reached the server and was ranked there; the phone
  // keeps more issued games for the games to come, offline too
  for (const phone of phones) {
    const s = await h.waitFor(phone.page, (n) => n.services.online.sentRuns >= 1 && n.services.online.pendingRuns === 0 &&
                                                 n.services.online.tickets === 3, 30000);
    assert.ok(s, 'a game was not ranked: ' + JSON.stringify((await h.state(phone.page)).services));
    assert.equal(s.services.online.lastRun.ranked, true, JSON.stringify(s.services.online.lastRun));
  }
  for (const replay of sent) assert.match(JSON.parse(replay).ticket ?? '', /^[A-Za-z0-9_-]+$/);
  const names = [];
  for (const phone of phones) names.push((await h.state(phone.page)).services.online.name);
  const ranked = await board(game.url, 'score');
  assert.deepEqual(ranked.map((e) => e.name).sort(), [...names].sort());

  // each phone's leaderboard screen shows both players, its own row highlighted
  for (const [i, phone] of phones.entries()) {
    assert.ok(await h.press(phone, 'MenuController.leaderboard'));
    const s = await h.waitFor(phone.page, (n) => h.visible(n, 'Leaderboard.rows[1].name'), 10000);
    assert.ok(s, 'the board does not show two players');
    const shown = [0, 1].map((r) => s.ui[`Leaderboard.rows[${r}].name`].text);
    assert.deepEqual([...shown].sort(), [...names].sort());
    assert.match(s.ui['Leaderboard.note'].text, /^Last game ranked: score [\d,]+, level \d+$/);
    await h.shot(phone.page, `online-leaderboard-${i + 1}`);
    assert.ok(await h.press(phone, 'Leaderboard.close'));
    // a new player's saved game is a 404 by the contract, which the browser reports on its console
    assert.deepEqual(phone.errors.filter((e) => !/status of 404/.test(e)), []);
  }

  // forged runs, sent by a third player with the real replay in hand, are refused and change no board
  assert.ok(sent.length >= 2, 'the pages sent no replays');
  const genuine = JSON.parse(sent[0]);
  const signInAs = async (device) => {
    const response = await fetch(`${game.url}/v1/players`, {method: 'POST', headers: {'Content-Type': 'application/json'},
                                                            body: JSON.stringify({device})});
    return (await response.json()).token;
  };
  const token = await signInAs('forger-device-key-Zk3q9TmxR2vLp8Wn4sYb7H');
  const before = {score: await board(game.url, 'score'), level: await board(game.url, 'level')};
  const forged = {
    'an edited result': {...genuine, result: {...genuine.result, score: genuine.result.score + 5000}},
    'edited inputs': {...genuine, events: shiftFirstPress(genuine.events)},
    'unknown documents': {...genuine, documents: {...genuine.documents,
                                                  config: genuine.documents.config.replace(/\d+/, (n) => String(+n + 1))}},
  };
  const bodies = Object.entries(forged).map(([why, r]) => [why, JSON.stringify(r)]);
  bodies.push(['a truncated body', sent[0].slice(0, Math.floor(sent[0].length / 2))]);
  for (const [why, body] of bodies) {
    const headers = {'Content-Type': 'application/json', Authorization: 'Bearer ' + token};
    let response = await fetch(`${game.url}/v1/runs`, {method: 'POST', body, headers});
    // queued (202) until the server has played it, then its answer
    for (let i = 0; response.status === 202 && i < 600; ++i) {
      const {result} = await response.json();
      await new Promise((resolve) => setTimeout(resolve, 50));
      response = await fetch(`${game.url}${result}`, {headers});
    }
    // refused as not verifying (422), unreadable (400), another player's game (403), or the forger
    // slowed down after his refused replays (429)
    assert.ok([400, 403, 422, 429].includes(response.status), `${why}: status ${response.status}`);
  }
  // the genuine replay itself counts once: the same game from another player is refused as another's
  const thief = await signInAs('thief-device-key-Zk3q9TmxR2vLp8Wn4sYb7H');
  const again = await fetch(`${game.url}/v1/runs`, {method: 'POST', body: sent[0],
                                                   headers: {'Content-Type': 'application/json',
                                                             Authorization: 'Bearer ' + thief}});
  assert.equal(again.status, 403);
  // each page named its upload by the digest of its text and its game's key, as the server computes them: another
  // player's upload named by that key is known as that game before its body, which is no replay, is read
  for (const [i, body] of sent.entries()) {
    assert.equal(named[i]['pondle-replay-digest'], createHash('sha256').update(body).digest('hex'));
    assert.match(named[i]['pondle-game-key'] ?? '', /^[0-9a-f]{64}$/);
  }
  const byKey = await fetch(`${game.url}/v1/runs`, {method: 'POST', body: 'not a replay',
                                                    headers: {'Content-Type': 'application/json',
                                                              'Pondle-Game-Key': named[0]['pondle-game-key'],
                                                              Authorization: 'Bearer ' + thief}});
  assert.equal(byKey.status, 403, await byKey.text());
  assert.deepEqual({score: await board(game.url, 'score'), level: await board(game.url, 'level')}, before);
  for (const phone of phones) await phone.context.close();
});

test('with a server the page plays the server\'s documents, and the site\'s copies only when the server sends none',
     async () => {
  const cases = [
    // what is broken, the route that breaks it, where the documents must come from
    ["the site's copies", `${site.url}config/*.json`, (route) => route.fulfill({status: 200, body: '{"data": ['}), '/v1/config/'],
    ["the server's documents", '**/v1/config/*.json', (route) => route.fulfill({status: 404, body: '{}'}), '/config/'],
  ];
  for (const [broken, pattern, handler, source] of cases) {
    const context = await browser.newContext(h.phone);
    await context.route(pattern, handler);
    const asked = [], said = [];
    context.on('request', (r) => { if (/\/config\/[a-z]+\.json$/.test(r.url())) asked.push(new URL(r.url()).pathname); });
    context.on('console', (m) => said.push(m.text()));
    const phone = await h.openGame(browser, site.url, h.phone, context);
    const s = await h.waitFor(phone.page, (n) => n.scene === 'Menu' && h.visible(n, 'MenuController.play'), 20000);
    assert.ok(s, `${broken} broken: no menu`);
    assert.deepEqual(s.log.filter((l) => l.level === 'error'), [], broken);
    assert.ok(asked.some((a) => a.startsWith(source)), `${broken} broken: the documents came from ${asked}`);
    if (source === '/v1/config/') assert.ok(asked.every((a) => a.startsWith(source)), `${broken}: ${asked}`);
    else assert.ok(said.some((t) => t.includes('the game server sent no documents')), said.join(' | '));
    await context.close();
  }
});

test('a game the server cannot play, being of another version, brings an offer to update the page', async () => {
  const context = await browser.newContext(h.phone);
  const phone = await h.openGame(browser, site.url, h.phone, context);
  // the server of a newer release: it refuses this page's games as another version's
  await phone.page.route('**/v1/runs', (route) => route.fulfill({
    status: 422, contentType: 'application/json',
    body: JSON.stringify({error: 'replay of game version "old": this server plays version "9.9.9" only',
                          code: 'other_version', gameVersion: '9.9.9'}),
  }));
  assert.ok(await phone.page.isHidden('#update'));
  await playAGame(phone);
  await leaveTheGame(phone);
  const s = await h.waitFor(phone.page, (n) => n.services?.online?.serverGameVersion === '9.9.9', 30000);
  assert.ok(s, 'the refusal did not reach the game: ' + JSON.stringify((await h.state(phone.page)).services));
  assert.equal(s.services.online.pendingRuns, 0); // a game no server here will play is not sent again
  assert.ok(await phone.page.isVisible('#update'), 'no offer to update');
  assert.match(await phone.page.textContent('#update-text'), /9\.9\.9/);
  await h.shot(phone.page, 'online-update-offer');
  await Promise.all([phone.page.waitForEvent('load'), phone.page.click('#update-now')]);
  assert.ok(await h.waitFor(phone.page, (n) => n.scene === 'Menu', 20000), 'the page did not load again');
  assert.ok(await phone.page.isHidden('#update'));
  await context.close();
});
