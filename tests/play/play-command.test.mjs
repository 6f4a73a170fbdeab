// The README's play command, run as a newcomer runs it: `bash scripts/play.sh` in a copy of the checkout's
// tracked files only (a path that exists only in a developer's tree fails here), on a free port. A phone
// opens the page, signs in through the site's /v1/, and the player is in the server's SQLite file. Then
// play.sh is stopped as a user stops it (Ctrl-C to its process group; SIGTERM to the script alone) and
// nothing it started may be left running or listening.
// The build trees of this checkout (PONDLE_PLAY_TREES, made by scripts/test.d/35-play.sh) are brought up to
// date by play.sh instead of building the copy from nothing.
import assert from 'node:assert/strict';
import {execFileSync, spawn} from 'node:child_process';
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {after, before, test} from 'node:test';
import * as h from '../web/harness.mjs';

const trees = process.env.PONDLE_PLAY_TREES || path.join(h.root, 'build');
const startSeconds = 300; // play.sh builds first: up to date here, but a busy machine re-checks slowly
let checkout, browser;
const started = []; // the process groups of every play.sh started, killed at the end whatever happened

// The checkout's tracked files, as they stand in the working tree, copied into a fresh folder.
function copyTrackedFiles() {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'pondle-play-'));
  const files = execFileSync('git', ['ls-files', '-z'], {cwd: h.root, encoding: 'utf8'})
                    .split('\0').filter((f) => f && existsSync(path.join(h.root, f)));
  execFileSync('bash', ['-c', 'tar -c --null -T - | tar -x -C "$1"', 'copy', dir],
               {cwd: h.root, input: files.join('\0')});
  return dir;
}

function portIsFree(port) {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.once('error', () => resolve(false));
    s.listen(port, '127.0.0.1', () => s.close(() => resolve(true)));
  });
}

// A free port outside the range the system hands out by itself, so nothing takes it in the meantime.
async function freePort() {
  for (;;) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    if (await portIsFree(port)) return port;
  }
}

function accepts(url) {
  const {hostname, port} = new URL(url);
  return new Promise((resolve) => {
    const s = net.connect(Number(port), hostname);
    s.once('connect', () => { s.destroy(); resolve(true); });
    s.once('error', () => resolve(false));
  });
}

// The processes of a process group, from /proc (pid and command line).
function groupMembers(group) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) === group && fields[0] !== 'Z')
        found.push(entry + ' ' + readFileSync(`/proc/${entry}/cmdline`, 'utf8').replaceAll('\0', ' '));
    } catch {
      // gone while listed
    }
  }
  return found;
}

// Starts `bash scripts/play.sh ARGS` in the copy, in a process group of its own as a terminal would; resolves
// once it says where the game is served.
function startPlay(args) {
  const child = spawn('bash', ['scripts/play.sh', ...args], {
    cwd: checkout, detached: true, stdio: ['ignore', 'pipe', 'pipe'],
    env: {...process.env, PONDLE_PLAY_TREES: trees, PONDLE_PLAY_SERVER_PRESET: 'debug'},
  });
  const play = {child, output: '', exited: new Promise((resolve) => child.on('exit', (code, signal) =>
                                                                            resolve({code, signal})))};
  child.stdout.on('data', (d) => { play.output += d; });
  child.stderr.on('data', (d) => { play.output += d; });
  started.push(child.pid);
  play.url = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('play.sh served nothing in time:\n' + play.output)),
                             startSeconds * 1000);
    child.stdout.on('data', () => {
      const m = play.output.match(/Pondle is served on (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    play.exited.then(({code}) => reject(new Error(`play.sh ended (${code}) before serving:\n` + play.output)));
  });
  return play;
}

// Stops play.sh with `signal` sent to `target` ('group' or 'script'); checks the status it ends with and that
// none of what it started is left running or listening.
async function stopPlay(play, signal, target, status, urls) {
  const group = play.child.pid;
  process.kill(target === 'group' ? -group : group, signal);
  const timeout = new Promise((resolve) => setTimeout(() => resolve(null), 20000));
  const ended = await Promise.race([play.exited, timeout]);
  assert.ok(ended, 'play.sh did not end within 20 s of ' + signal + ':\n' + play.output);
  assert.equal(ended.code, status, play.output);
  let left = groupMembers(group);
  for (let i = 0; i < 20 && left.length; i++) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    left = groupMembers(group);
  }
  assert.deepEqual(left, [], 'left running after play.sh ended');
  for (const url of urls) assert.equal(await accepts(url), false, url + ' still answers');
}

const serverAddress = () =>
  readFileSync(path.join(checkout, 'build/play/server.address'), 'utf8').match(/http:\/\/[\d.:]+/)[0];

before(async () => {
  checkout = copyTrackedFiles();
  browser = await h.launch();
});
after(async () => {
  for (const group of started) {
    try { process.kill(-group, 'SIGKILL'); } catch {}
  }
  await browser?.close();
  if (checkout) rmSync(checkout, {recursive: true, force: true});
});

test('play.sh serves the game with its server; a phone signs in; Ctrl-C stops everything', async () => {
  const port = await freePort();
  const play = startPlay(['--port', String(port)]);
  const url = await play.url;
  assert.equal(url, `http://127.0.0.1:${port}/`);
  const context = await browser.newContext(h.phone);
  const failed = []; // answers of 400 and above, as "STATUS PATH"
  context.on('response', (r) => { if (r.status() >= 400) failed.push(r.status() + ' ' + new URL(r.url()).pathname); });
  const phone = await h.openGame(browser, url, h.phone, context);
  assert.ok(await h.waitFor(phone.page, (s) => s.scene === 'Menu' && h.visible(s, 'MenuController.play'), 30000),
            'no menu');
  assert.ok(await h.press(phone, 'MenuController.play'));
  assert.ok(await h.waitFor(phone.page, (s) => h.visible(s, 'YesNoController.yes')), 'no sign-in question');
  assert.ok(await h.press(phone, 'YesNoController.yes'));
  const signedIn = await h.waitFor(phone.page, (s) => s.services?.online?.player != null, 20000);
  assert.ok(signedIn, 'the sign-in did not reach the server: ' +
                          JSON.stringify((await h.state(phone.page)).services));
  await h.shot(phone.page, 'play-command-signed-in');
  const {player, name} = signedIn.services.online;

  // the server itself has the player, and answers on the site's own origin
  const rows = execFileSync('python3', ['-c', `import sqlite3, sys, json
db = sqlite3.connect(sys.argv[1])
print(json.dumps(db.execute("SELECT id, name FROM players").fetchall()))`,
                                        path.join(checkout, 'build/play/pondle.sqlite')], {encoding: 'utf8'});
  assert.deepEqual(JSON.parse(rows), [[player, name]]);
  const board = await fetch(url + 'v1/leaderboards/score?limit=5');
  assert.equal(board.status, 200);
  assert.equal((await board.json()).board, 'score');
  // a new player has no saved game yet: that 404 (which the browser also logs) is the only failure
  assert.deepEqual(failed.filter((f) => !/^404 \/v1\/saves\/[\w.-]+$/.test(f)), []);
  assert.deepEqual(phone.errors.filter((e) => !e.startsWith('Failed to load resource')), []);
  await phone.context.close();

  await stopPlay(play, 'SIGINT', 'group', 130, [url, serverAddress()]);
});

test('play.sh --port=0 picks a free port; SIGTERM to the script alone stops everything', async () => {
  const play = startPlay(['--port=0']);
  const url = await play.url;
  assert.equal((await fetch(url)).status, 200);
  const config = await fetch(url + 'v1/config/config.json');
  assert.equal(config.status, 200);
  assert.ok((await config.json()).column > 0);
  await stopPlay(play, 'SIGTERM', 'script', 143, [url, serverAddress()]);
});
