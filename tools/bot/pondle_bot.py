#!/usr/bin/env python3
"""A play-testing bot for Pondle: drives pondle-sim over its JSON-lines protocol and plays as a decent player,
or as a first-time player (--skill newcomer; see Skill).

Each turn it reads the snapshot, predicts where every monster will stand when a line would close, and picks
the closed line (at most 10 segments) that buys the most target progress, points and steps per step spent.
Lines never run through blocks, electrified dots or thorns, and stay clear of saws. It takes the bonus stage
when offered and the revive when the steps run out (unless told not to).

Usage as a program:
  pondle_bot.py [--sim PATH] [--content DIR] [--seed N] [--start-level N] [--frames N] [--pace N]
                [--skill decent|newcomer] [--stop-after-level] [--no-revive] [--record FILE]
                [--game-seed N [--ticket ID]]
  pondle_bot.py --soak FRAMES [--sim PATH] [--skill S]  games across the levels; fails on a crash or a
                                                         sanitizer report
  pondle_bot.py --self-check                   the bot's model of walls and covers against the game's
  pondle_bot.py --version
prints one JSON summary line; a long game or soak says how far it is on standard error every ten seconds. The
level report (tools/level-report) uses play() directly.
"""
import argparse
import json
import os
import random
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
DEFAULT_SIM = os.path.join(ROOT, 'build', 'debug', 'pondle-sim')
MAX_SEGMENTS = 10  # the game gives a line up at 10 steps without closing

# The eight neighbours in the board's own order: right, left, up, down, up-left, up-right, down-right, down-left.
NEIGHBOURS = [(1, 0), (-1, 0), (0, 1), (0, -1), (-1, 1), (1, 1), (1, -1), (-1, -1)]


class SimError(RuntimeError):
    pass


def game_version():
    """The game's version: the first line of the file VERSION at the repository's root."""
    with open(os.path.join(ROOT, 'VERSION')) as f:
        return f.readline().strip()


class Progress:
    """Progress lines on standard error for a long run, at most one every `every` seconds, so a short run prints
    none and standard output keeps only the result."""

    def __init__(self, name, every=10.0):
        self.name = name
        self.every = every
        self.next = time.monotonic() + every

    def due(self):
        now = time.monotonic()
        if now < self.next:
            return False
        self.next = now + self.every
        return True

    def line(self, text):
        print('%s: %s' % (self.name, text), file=sys.stderr, flush=True)


class Skill:
    """How well the bot plays.

    decent: sees where each monster will be when the line closes, plans loops of up to 10 segments for combos,
    keeps its lines clear of where the saws may walk, draws a segment every `pace` frames and starts the next
    line at once.

    newcomer: a first-time player, modelled on a play-test on a phone (first games over at levels 2 to 4, a
    missed loop costing 3 to 4 steps). After each line it takes a moment to look, then another to get its finger
    there, and draws around where it saw a target: it does not lead moving monsters, and one line in five lands
    a dot off (beside the monster: an empty loop unless the walls held the monster). It draws small loops (4
    segments; up to 6 when the level asks for a combo), slowly and unevenly, sees the saws where they stand but
    not where they are going, and now and then lifts its finger a dot short of closing. Its randomness is seeded
    by the game's seed, so a run can be repeated.
    """

    def __init__(self, name, lead, max_segments, pace, think=(0.0, 0.0), react=(0.0, 0.0), off_by_one=0.0,
                 unclosed=0.0, saw_reach=True, combo_segments=None):
        self.name = name
        self.lead = lead  # predicts where a monster walks to while the line is drawn
        self.max_segments = max_segments
        self.combo_segments = combo_segments or max_segments  # the longest loop while a combo is a target
        self.pace = pace  # (fewest, most) frames per segment
        self.think = think  # seconds, drawn per line, before the board is looked at again after a line
        self.react = react  # seconds, drawn per line, between choosing a loop and pressing
        self.off_by_one = off_by_one  # chance a line is drawn one dot off the loop chosen
        self.unclosed = unclosed  # chance the finger is lifted before the closing segment
        self.saw_reach = saw_reach  # keeps clear of where a saw may walk, not only of where it is

    @staticmethod
    def named(name, pace=10):
        pace = max(1, int(pace))
        if name == 'decent':
            return Skill('decent', lead=True, max_segments=MAX_SEGMENTS, pace=(pace, pace))
        if name == 'newcomer':
            return Skill('newcomer', lead=False, max_segments=4, combo_segments=6, pace=(pace + 6, pace + 14),
                         think=(0.6, 1.6), react=(0.3, 0.7), off_by_one=0.2, unclosed=0.08, saw_reach=False)
        raise ValueError('unknown skill %r (decent, newcomer)' % name)


SKILLS = ('decent', 'newcomer')


class Sim:
    """One pondle-sim process."""

    def __init__(self, sim, args):
        self.proc = subprocess.Popen([sim] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self.frame = 0

    def send(self, cmd):
        try:
            self.proc.stdin.write(json.dumps(cmd) + '\n')
            self.proc.stdin.flush()
            line = self.proc.stdout.readline()
        except BrokenPipeError:
            line = ''
        if not line:
            err = self.proc.stderr.read() if self.proc.poll() is not None else ''
            raise SimError('pondle-sim ended (status %s): %s' % (self.proc.poll(), err[-4000:]))
        reply = json.loads(line)
        return reply

    def step(self, frames=1):
        reply = self.send({'cmd': 'step', 'frames': int(frames)})
        self.frame = reply.get('frame', self.frame + frames)
        return reply

    def pointer(self, x, y, down):
        return self.send({'cmd': 'pointer', 'x': x, 'y': y, 'down': bool(down), 'space': 'world'})

    def press(self, name):
        return self.send({'cmd': 'press', 'button': name})

    def state(self):
        return self.send({'cmd': 'state'})

    def close(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(json.dumps({'cmd': 'quit'}) + '\n')
                self.proc.stdin.flush()
            except BrokenPipeError:
                pass
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        err = self.proc.stderr.read()
        for pipe in (self.proc.stdin, self.proc.stdout, self.proc.stderr):
            try:
                pipe.close()
            except (OSError, ValueError):
                pass
        return err


def load_documents(content):
    docs = {}
    for key in ('config', 'level', 'monster', 'path', 'obstacle'):
        with open(os.path.join(content, key + '.json')) as f:
            docs[key] = json.load(f)
    return docs


class Geometry:
    """The board's grids and the walls and covers a line marks, as the board computes them."""

    def __init__(self, col, row):
        self.col, self.row = col, row
        self.pc, self.pr = 2 * col - 3, 2 * row - 3

    def is_cell(self, x, y):
        return 0 <= x < self.pc and 0 <= y < self.pr and not (x % 2 == 1 and y % 2 == 1)

    def cell_id(self, x, y):
        return x * self.pr + y

    def crossed_cell(self, a, b):
        """The path cell a segment from dot a to neighbour b crosses (blocks and thorns sit there), or None."""
        (x, y), (dx, dy) = a, (b[0] - a[0], b[1] - a[1])
        if dx != 0 and dy != 0:
            return (2 * x + (0 if dx > 0 else -2), 2 * y + (0 if dy > 0 else -2))
        if dy == 0:  # right / left
            if y >= self.row - 1:
                return None
            return (2 * x if dx > 0 else 2 * x - 2, max(0, 2 * y - 1))
        if x >= self.col - 1:  # up / down
            return None
        return (max(0, 2 * x - 1), 2 * y if dy > 0 else 2 * y - 2)

    def wall_cell(self, a, b):
        m = (a[0] + b[0] - 1, a[1] + b[1] - 1)
        return m if 0 <= m[0] < self.pc and 0 <= m[1] < self.pr else None

    def cells(self, mask):
        return [(i // self.pr, i % self.pr) for i in range(self.pc * self.pr) if mask >> i & 1]

    def enclosed(self, dots):
        """Bit set of the cells a closed chain of dots encloses (covered on all four sides)."""
        return self._covered(dots, len(dots))

    def enclosed_open(self, dots):
        """The same for the chain before its closing segment."""
        return self._covered(dots, len(dots) - 1)

    def _covered(self, dots, segments):
        mask = 0
        for c, v in self.covers(dots, segments).items():
            if v == 15:
                mask |= 1 << self.cell_id(*c)
        return mask

    def covers(self, dots, segments):
        """Cell -> cover bits (1 above, 2 below, 4 right, 8 left of the cell) of the first `segments` segments."""
        cover = {}
        n = len(dots)
        for i in range(segments):
            a, b = dots[i], dots[(i + 1) % n]
            px, py = 2 * a[0] - 1, 2 * a[1] - 1
            qx, qy = 2 * b[0] - 1, 2 * b[1] - 1
            if px != qx:
                for cx in range(max(0, min(px, qx)), min(self.pc - 1, max(px, qx)) + 1):
                    sy = py + (qy - py) * (cx - px) / (qx - px)
                    for cy in range(self.pr):
                        if cx % 2 == 1 and cy % 2 == 1:
                            continue
                        if sy > cy:
                            cover[(cx, cy)] = cover.get((cx, cy), 0) | 1  # T
                        elif sy < cy:
                            cover[(cx, cy)] = cover.get((cx, cy), 0) | 2  # B
            if py != qy:
                for cy in range(max(0, min(py, qy)), min(self.pr - 1, max(py, qy)) + 1):
                    sx = px + (qx - px) * (cy - py) / (qy - py)
                    for cx in range(self.pc):
                        if cx % 2 == 1 and cy % 2 == 1:
                            continue
                        if sx > cx:
                            cover[(cx, cy)] = cover.get((cx, cy), 0) | 4  # R
                        elif sx < cx:
                            cover[(cx, cy)] = cover.get((cx, cy), 0) | 8  # L
        return cover


def shape_library(geo):
    """Closed chains of dots: every loop of 3 to 6 segments, and larger rectangles, diamonds and octagons."""
    shapes = set()

    def canon(seq):
        # A loop drawn from any of its dots in either direction is the same loop.
        forms = []
        for s in (seq, [(-dx, -dy) for dx, dy in reversed(seq)]):
            for i in range(len(s)):
                forms.append(tuple(s[i:] + s[:i]))
        return min(forms)

    def dfs(seq, pos, seen, limit):
        if len(seq) >= 3 and pos == (0, 0):
            shapes.add(canon(seq))
            return
        if len(seq) == limit:
            return
        left = limit - len(seq)
        for d in NEIGHBOURS:
            nxt = (pos[0] + d[0], pos[1] + d[1])
            if max(abs(nxt[0]), abs(nxt[1])) > left - 1:
                continue
            if nxt in seen and nxt != (0, 0):
                continue
            if nxt == (0, 0) and len(seq) < 2:
                continue
            seen.add(nxt)
            seq.append(d)
            dfs(seq, nxt, seen, limit)
            seq.pop()
            if nxt != (0, 0):
                seen.discard(nxt)

    dfs([], (0, 0), {(0, 0)}, 6)

    def run(d, k):
        return [d] * k

    for w in range(1, 5):
        for h in range(1, 5):
            if 2 * (w + h) <= MAX_SEGMENTS:
                shapes.add(canon(run((1, 0), w) + run((0, 1), h) + run((-1, 0), w) + run((0, -1), h)))
    for a in range(1, 3):
        for b in range(1, 3):
            if 2 * (a + b) <= MAX_SEGMENTS:  # diamonds and their stretched forms
                shapes.add(canon(run((1, 1), a) + run((1, -1), b) + run((-1, -1), a) + run((-1, 1), b)))
    for w in range(0, 3):
        for h in range(0, 3):
            seq = [(1, 1)] + run((1, 0), w) + [(1, -1)] + run((0, -1), h) + [(-1, -1)] + run((-1, 0), w) + \
                  [(-1, 1)] + run((0, 1), h)
            if len(seq) <= MAX_SEGMENTS:  # octagons: rectangles with their corners cut
                shapes.add(canon(seq))
    for w in range(1, 4):
        for h in range(1, 4):  # hexagons: rectangles with two opposite corners cut
            seq = run((1, 0), w) + [(1, 1)] + run((0, 1), h) + run((-1, 0), w) + [(-1, -1)] + run((0, -1), h)
            if len(seq) <= MAX_SEGMENTS:
                shapes.add(canon(seq))
            seq = [(1, 1)] + run((1, 0), w) + run((0, 1), h) + [(-1, -1)] + run((-1, 0), w) + run((0, -1), h)
            if len(seq) <= MAX_SEGMENTS:
                shapes.add(canon(seq))

    placed = {}
    for seq in shapes:
        pts = [(0, 0)]
        for d in seq[:-1]:
            pts.append((pts[-1][0] + d[0], pts[-1][1] + d[1]))
        minx = min(p[0] for p in pts)
        miny = min(p[1] for p in pts)
        maxx = max(p[0] for p in pts)
        maxy = max(p[1] for p in pts)
        for ox in range(-minx, geo.col - maxx):
            for oy in range(-miny, geo.row - maxy):
                dots = [(p[0] + ox, p[1] + oy) for p in pts]
                mask = geo.enclosed(dots)
                if not mask:
                    continue
                best = placed.get(mask)
                if best is None or len(dots) < len(best):
                    placed[mask] = dots
    return [Loop(geo, dots, mask) for mask, dots in placed.items()]


class Loop:
    __slots__ = ('dots', 'mask', 'segments', 'crossed', 'walls')

    def __init__(self, geo, dots, mask):
        self.dots = dots
        self.mask = mask
        self.segments = len(dots)
        n = len(dots)
        self.crossed = [geo.crossed_cell(dots[i], dots[(i + 1) % n]) for i in range(n)]
        self.walls = [geo.wall_cell(dots[i], dots[(i + 1) % n]) for i in range(n)]


class Bot:
    def __init__(self, sim, docs, skill=None, revive=True, seed=1):
        self.sim = sim
        self.docs = docs
        self.skill = skill or Skill.named('decent')
        self.pace = self.skill.pace[0]
        self.rng = random.Random(seed)
        self.revive = revive
        cfg = docs['config']
        self.geo = Geometry(cfg['column'], cfg['row'])
        self.loops = shape_library(self.geo)
        self.routes = [[(p['x'], p['y']) for p in r.get('path', [])] for r in docs['path']['data']]
        self.kinds = {m['id']: m for m in docs['monster']['data']}
        self.levels = {lv['level']: lv for lv in docs['level']['data']}
        # The smallest catch that makes a combo (a combo target's step, and the step-gift meter's).
        self.combo_min = min([c.get('min', 2) for c in cfg.get('combo', [])] or [99])
        self.band_min = {c.get('id'): c.get('min', 2) for c in cfg.get('combo', [])}
        self.events = []  # per level: dicts with the outcome (see play())
        self.cell_spacing = None

    # ---- reading the snapshot

    def targets_open(self, game, level):
        ach = level.get('achivement', {})
        caught = game.get('caughtTarget', {}) or {}
        need = {}
        for slot in ('first', 'second', 'third'):
            name = ach.get(slot, '')
            if name:
                left = ach.get(slot + '_count', 0) - caught.get(name, 0)
                if left > 0:
                    need[name] = left
        return need

    def predict_cells(self, mob, seconds, speed_factor):
        """Cells the monster may stand on now and when a line drawn now closes."""
        route = self.routes[mob['route']] if 0 <= mob.get('route', -1) < len(self.routes) else []
        if not route:
            return None, None
        cur = max(0, min(len(route) - 1, mob.get('current', 0)))
        pos = max(0, min(len(route) - 1, mob.get('position', cur)))
        kind = self.kinds.get(mob.get('kind') or '', {})
        speed = kind.get('speed', 8) * speed_factor * 0.1  # world units per second
        spacing = self.cell_spacing or 0.75
        cells = speed * seconds / spacing
        step = -1 if mob.get('isReverse') else 1
        frac = cells
        # Walk along the route, turning at its ends, as far as the monster gets in the time.
        i = cur
        while frac > 0.5 and len(route) > 1:
            nxt = i + step
            if nxt < 0 or nxt >= len(route):
                step = -step
                nxt = i + step
            i = nxt
            frac -= 1
        return route[pos], route[i]

    # ---- choosing a line

    def blocked(self, snap):
        cells = set()
        for c in snap.get('board', {}).get('cells', []):
            if c.get('IsBox') or c.get('IsThron'):
                cells.add((c['gridX'], c['gridY']))
        for t in snap.get('thorns', []) or []:
            cells.add((t['gridX'], t['gridY']))  # an inactive thorn will be active soon
        for o in snap.get('obstacles', []) or []:
            cells.add((o['gridX'], o['gridY']))
        lit = set()
        for d in snap.get('board', {}).get('dots', []):
            if d.get('isLight'):
                lit.add((d['gridX'], d['gridY']))
        return cells, lit

    def choose(self, snap, waited=0.0):
        """The best loop to draw now, or None to wait; `waited`: seconds since the last line, which makes the
        bot less choosy, as a player grows impatient."""
        game = snap.get('game', {})
        level = self.levels.get(game.get('level'), {})
        bonus = bool(game.get('isBonus'))
        steps = game.get('myStep', 0)
        need = {} if bonus else self.targets_open(game, level)
        speed_factor = (snap.get('data', {}) or {}).get('speedFactor', 1.0) or 1.0
        blocked, lit = self.blocked(snap)

        saws = []
        prey = []
        for m in snap.get('mobs', []) or []:
            if m.get('isCaught'):
                continue
            kind = m.get('kind') or ''
            rec = self.kinds.get(kind, {'score': 5, 'step_reward': 0})
            horizons = {}
            for k in (4, 6, 8, 10):
                now, later = self.predict_cells(m, (k + 1) * self.pace / 60.0, speed_factor)
                horizons[k] = later if self.skill.lead else now
            if now is None:
                continue
            later = horizons[6]
            if rec.get('score', 0) <= 0 and kind.startswith('A'):
                saws.append((m, rec))
                continue
            is_bonus_kind = kind in ('R01', 'R02', 'R03')
            value = rec.get('score', 0) / 10.0
            if not bonus:
                value += rec.get('step_reward', 0)
                if is_bonus_kind:
                    value += rec.get('step_reward', 0) * (1.5 if steps < 40 else 0.5)
                if kind in need:
                    value += 8.0
            bits_now = 1 << self.geo.cell_id(*now)
            bits_later = {k: 1 << self.geo.cell_id(*c) for k, c in horizons.items()}
            reward = 0 if bonus else rec.get('step_reward', 0)
            prey.append((bits_now, bits_later, value, kind, reward))
        if not prey:
            return None

        # Cells a saw may reach while a line is drawn, either way along its route: walls there get cut.
        saw_cells = set()
        spacing = self.cell_spacing or 0.75
        for m, rec in saws:
            route = self.routes[m['route']] if 0 <= m.get('route', -1) < len(self.routes) else []
            if not route:
                continue
            reach = int(rec.get('speed', 8) * speed_factor * 0.1 * (11 * self.pace / 60.0) / spacing) + 1
            if not self.skill.saw_reach:
                reach = 0
            cur = max(0, min(len(route) - 1, m.get('current', 0)))
            for i in range(max(0, cur - reach), min(len(route), cur + reach + 1)):
                c = route[i]
                for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
                    saw_cells.add((c[0] + dx, c[1] + dy))

        combo_need = need.get('Combo', 0)
        combo_at = max(1.0, self.combo_min - 0.4)
        step_weight = 0.0 if bonus else (1.0 if steps > 25 else 1.6)
        best, best_score = None, (0.0 if waited < 10 else -0.6 * MAX_SEGMENTS)
        last_gasp, last_gasp_score = None, -1e9
        longest = self.skill.combo_segments if combo_need else self.skill.max_segments
        for loop in self.loops:
            if loop.segments > longest:
                continue
            if not bonus and loop.segments > steps:
                continue
            if any(c is not None and c in blocked for c in loop.crossed):
                continue
            if any(d in lit for d in loop.dots):
                continue
            gain, expected, refund = 0.0, 0.0, 0.0
            taken = {}
            horizon = 4 if loop.segments <= 4 else 6 if loop.segments <= 6 else 8 if loop.segments <= 8 else 10
            for bn, blk, value, kind, reward in prey:
                bl = blk[horizon]
                inside_now = bool(loop.mask & bn)
                inside_later = bool(loop.mask & bl)
                if not (inside_now or inside_later):
                    continue
                p = 0.9 if inside_now and inside_later else 0.45
                if kind in need:
                    taken[kind] = taken.get(kind, 0) + 1
                    if taken[kind] > need[kind]:
                        value -= 8.0  # the target is full: this one counts only for points
                gain += p * value
                expected += p
                refund += p * reward
            if expected < 0.8:
                continue
            if combo_need and expected >= combo_at:
                gain += 6.0
            elif expected >= combo_at:
                gain += 0.5 * expected  # combos fill the step-gift meter
            risk = sum(1 for w in loop.walls if w is not None and w in saw_cells)
            score = gain - step_weight * loop.segments - 4.0 * risk
            if bonus:
                score = gain - 0.05 * loop.segments
            elif steps - loop.segments + refund <= 3:
                # This line would end the game: only worth it when nothing else is left to try.
                if score > last_gasp_score:
                    last_gasp, last_gasp_score = loop, score
                continue
            if score > best_score:
                best, best_score = loop, score
        if best is None and waited >= 20:
            return last_gasp
        return best

    # ---- drawing

    def dot_positions(self, snap):
        pos = {}
        for d in snap.get('board', {}).get('dots', []):
            pos[(d['gridX'], d['gridY'])] = (d['x'], d['y'])
        return pos

    def draw(self, loop, snap, close=True):
        """Draws the loop dot by dot; `close` False lifts the finger on its last dot instead of closing it."""
        pos = self.dot_positions(snap)
        if any(d not in pos for d in loop.dots):
            return None
        before = snap.get('game', {})
        x, y = pos[loop.dots[0]]
        self.sim.pointer(x, y, True)
        self.sim.step(1)
        for d in loop.dots[1:] + ([loop.dots[0]] if close else []):
            x, y = pos[d]
            self.sim.pointer(x, y, True)
            self.sim.step(self.segment_frames())
        self.sim.pointer(x, y, False)
        self.sim.step(1)
        return before

    def segment_frames(self):
        lo, hi = self.skill.pace
        return lo if lo >= hi else self.rng.randint(lo, hi)

    def seconds(self, span):
        lo, hi = span
        return lo if lo >= hi else self.rng.uniform(lo, hi)

    def as_drawn(self, loop, snap):
        """The loop the hand draws for the loop chosen: now and then the same shape one dot off, when that
        shape fits on the board and runs through no block, thorn or electrified dot the player can see."""
        if self.skill.off_by_one <= 0 or self.rng.random() >= self.skill.off_by_one:
            return loop
        dx, dy = self.rng.choice(NEIGHBOURS)
        dots = [(x + dx, y + dy) for x, y in loop.dots]
        if not all(0 <= x < self.geo.col and 0 <= y < self.geo.row for x, y in dots):
            return loop
        moved = Loop(self.geo, dots, self.geo.enclosed(dots))
        blocked, lit = self.blocked(snap)
        if any(c is not None and c in blocked for c in moved.crossed) or any(d in lit for d in dots):
            return loop
        return moved

    # ---- the end states of play

    def visible(self, snap, name):
        el = (snap.get('ui', {}) or {}).get(name)
        return bool(el and el.get('visible'))

    def try_press(self, name):
        reply = self.sim.press(name)
        return 'error' not in reply


HIT_SOUNDS = {'HIT_THORN': 'thorn', 'HIT_THUNDER': 'thunder', 'HIT_SAW': 'saw'}


class Game:
    """Plays one game in one pondle-sim and keeps a record per level: how it ended, the captures, the lines and
    the steps, and what cost steps besides the lines (thorns, thunder, break-throughs)."""

    def __init__(self, bot, stop_after_level, last_level, progress=None):
        self.bot = bot
        self.progress = progress  # called with the frame and the level at each turn
        self.sim = bot.sim
        self.stop_after_level = stop_after_level
        self.last_level = last_level
        self.levels = []
        self.current = None
        self.errors = []
        self.end = 'frames'
        self.last_line_frame = 0
        self.ready_frame = 0  # the player looks at the board again from this frame on

    def state(self):
        snap = self.sim.state()
        for line in snap.get('log', []) or []:
            if line.get('level') == 'error':
                self.errors.append(line.get('text'))
        if self.current is not None:
            for sound in snap.get('sounds', []) or []:
                if sound in HIT_SOUNDS:
                    hits = self.current['hits']
                    hits[HIT_SOUNDS[sound]] = hits.get(HIT_SOUNDS[sound], 0) + 1
        return snap

    def begin(self, level, steps):
        self.current = {'level': level, 'outcome': None, 'captures': 0, 'lines': 0, 'failed_lines': 0,
                        'bonus_captures': 0, 'steps_start': steps, 'steps_left': None, 'cause': None, 'hits': {},
                        'frames': 0, 'start_frame': self.sim.frame, 'revived': False, 'unclosed': 0,
                        'segments': 0}
        self.levels.append(self.current)
        self.last_line_frame = self.sim.frame
        self.pause()

    def pause(self):
        self.ready_frame = self.sim.frame + round(60 * self.bot.seconds(self.bot.skill.think))

    def finish(self, outcome, game):
        cur = self.current
        cur['outcome'] = outcome
        cur['steps_left'] = game.get('myStep')
        cur['frames'] = self.sim.frame - cur['start_frame']

    def cause(self):
        # What cost steps besides the lines; plain steps when the lines alone used them up.
        hits = self.current['hits']
        for name in ('thunder', 'saw', 'break-through', 'thorn'):
            if hits.get(name):
                return name
        return 'steps'

    def run(self, frames):
        bot, sim = self.bot, self.sim
        sim.step(2)
        snap = self.state()
        while sim.frame < frames:
            if self.progress:
                self.progress(sim.frame, self.current['level'] if self.current else None)
            if snap.get('scene') != 'GamePlay':
                sim.step(10)
                snap = self.state()
                continue
            board = snap.get('board', {})
            if bot.cell_spacing is None and board.get('width'):
                bot.cell_spacing = min(board['width'], board.get('height', board['width'])) / 2.0
            game = snap.get('game', {})
            lv = game.get('level')
            if self.current is None or (lv != self.current['level'] and not game.get('isBonus')):
                if self.current is not None and self.current['outcome'] in (None, 'revived'):
                    self.finish('cleared', game)
                self.begin(lv, game.get('myStep'))
            cur = self.current
            if bot.visible(snap, 'TutorialController.close'):
                bot.try_press('TutorialController.close')
                sim.step(2)
                snap = self.state()
                continue
            if bot.visible(snap, 'GameManager.goalCard'):
                # Each level opens with its goal card; a tap starts play as a player would.
                bot.try_press('GameManager.goalCard')
                sim.step(2)
                snap = self.state()
                continue
            if game.get('isEnd'):
                if bot.visible(snap, 'GameManager.revive') or (
                        bot.visible(snap, 'GameManager.gameOverBoard') and not is_level_clear(game, bot.levels.get(lv, {}))):
                    if bot.revive and bot.visible(snap, 'GameManager.revive') and not cur['revived']:
                        cur['revived'] = True
                        cur['cause'] = self.cause()
                        bot.try_press('GameManager.revive')
                    else:
                        cur['cause'] = cur['cause'] or self.cause()
                        self.finish('game over', game)
                        self.end = 'game over'
                        break
                elif cur['outcome'] in (None, 'revived') and not game.get('isBonus') and \
                        is_level_clear(game, bot.levels.get(lv, {})):
                    self.finish('cleared', game)
                    if self.stop_after_level:
                        self.end = 'level'
                        break
                    if lv == self.last_level:
                        self.end = 'won'
                        break
                elif bot.visible(snap, 'ScoreBoardController.redeem'):
                    bot.try_press('ScoreBoardController.redeem')
                elif bot.visible(snap, 'ScoreBoardController.button'):
                    bot.try_press('ScoreBoardController.button')
                sim.step(6)
                snap = self.state()
                continue
            if sim.frame < self.ready_frame:
                sim.step(min(6, self.ready_frame - sim.frame))
                snap = self.state()
                continue
            waited = (sim.frame - self.last_line_frame) / 60.0
            loop = bot.choose(snap, waited)
            if loop is None:
                sim.step(6)
                snap = self.state()
                continue
            react = round(60 * bot.seconds(bot.skill.react))
            if react:
                # The board moves on while the player gets the finger there; the plan stays as it was.
                sim.step(react)
                snap = self.state()
                game = snap.get('game', {})
                if snap.get('scene') != 'GamePlay' or game.get('isEnd'):
                    continue
            self.last_line_frame = sim.frame
            steps = game.get('myStep', 0)
            bonus = bool(game.get('isBonus'))
            loop = bot.as_drawn(loop, snap)
            close = not (bot.skill.unclosed and bot.rng.random() < bot.skill.unclosed)
            bot.draw(loop, snap, close)
            snap = self.state()
            self.pause()
            caught = count_captures(snap, bot.band_min)
            if bonus:
                cur['bonus_captures'] += caught
            elif not close:
                cur['unclosed'] += 1
            else:
                cur['lines'] += 1
                cur['segments'] += loop.segments
                cur['captures'] += caught
                change = snap.get('game', {}).get('myStep', 0) - steps
                if not caught and change == -loop.segments:
                    cur['failed_lines'] += 1
                elif not caught and -loop.segments < change < 0:
                    # The line never closed: a monster or a thorn cut it on the way.
                    cur['hits']['break-through'] = cur['hits'].get('break-through', 0) + 1
        if self.current is not None and self.current['outcome'] in (None, 'revived'):
            self.current['outcome'] = 'unfinished'
            self.current['cause'] = 'time'
            self.current['frames'] = sim.frame - self.current['start_frame']


def play(sim_path, content, seed=1, start_level=1, frames=216000, pace=10, stop_after_level=False, revive=True,
         extra_args=(), skill='decent', progress=None):
    """Plays one game at the named skill; returns a summary with one record per level played. `progress`, if
    given, is called with the frame and the level at each turn."""
    docs = load_documents(content)
    args = ['--content', content, '--seed', str(seed), '--scene', 'GamePlay']
    if start_level and start_level > 1:
        args += ['--start-level', str(start_level)]
    args += list(extra_args)
    sim = Sim(sim_path, args)
    bot = Bot(sim, docs, Skill.named(skill, pace), revive=revive, seed=seed)
    game = Game(bot, stop_after_level, max(bot.levels) if bot.levels else 0, progress)
    result = {'seed': seed, 'start_level': start_level, 'skill': skill, 'levels': game.levels, 'frames': 0,
              'end': 'frames', 'errors': game.errors}
    try:
        game.run(frames)
        result['end'] = game.end
    except SimError as e:
        result['end'] = 'crash'
        game.errors.append(str(e))
    finally:
        result['frames'] = sim.frame
        stderr = sim.close()
        if stderr and ('ERROR: AddressSanitizer' in stderr or 'runtime error' in stderr or
                       'LeakSanitizer' in stderr):
            result['end'] = 'sanitizer'
            game.errors.append(stderr[-4000:])
    return result


def is_level_clear(game, level):
    ach = level.get('achivement', {})
    caught = game.get('caughtTarget', {}) or {}
    for slot in ('first', 'second', 'third'):
        name = ach.get(slot, '')
        if name and caught.get(name, 0) < ach.get(slot + '_count', 0):
            return False
    return bool(ach.get('first'))


def count_captures(snap, band_min):
    """Monsters caught by the line just closed, read from its sounds: one capture sound, and the combo sound of
    the band the catch reached (COMBO2 .. COMBO5 for bands 1 .. 4; `band_min` gives each band's smallest
    catch). A catch below every band counts as one."""
    sounds = snap.get('sounds', []) or []
    if not any(s in ('CAUGHT', 'BONUS') for s in sounds):
        return 0
    for s in sounds:
        if s in ('COMBO2', 'COMBO3', 'COMBO4', 'COMBO5'):
            return band_min.get(int(s[-1]) - 1, 2)
    return 1




def soak(sim_path, content, frames, seed=1, pace=10, per_game=36000, skill='decent', progress=None):
    """Plays games one after another, each opened at the level after the last one reached, until `frames`
    frames have been played; returns the games' summaries. `progress`, if given, is a Progress."""
    docs = load_documents(content)
    last = max(lv['level'] for lv in docs['level']['data'])
    games, total, level = [], 0, 1

    def report(frame, at):
        if progress and progress.due():
            progress.line('soak: game %d%s, %d of %d frames' % (len(games) + 1, ', level %d' % at if at else '',
                                                                 total + frame, frames))

    while total < frames:
        r = play(sim_path, content, seed=seed + len(games), start_level=level,
                 frames=min(per_game, frames - total), pace=pace, revive=True, skill=skill, progress=report)
        games.append(r)
        total += max(1, r['frames'])
        if r['end'] in ('crash', 'sanitizer'):
            break
        reached = max([lv['level'] for lv in r['levels'] if lv['level']] or [level])
        level = reached + 1 if reached < last else 1
    return games


def self_check(sim_path, content):
    """Draws loops on an empty board and compares the cells the game marks as enclosed with the bot's own model;
    returns a list of differences."""
    docs = load_documents(content)
    sim = Sim(sim_path, ['--content', content, '--scene', 'GamePlay'])
    problems = []
    try:
        sim.step(2)
        snap = sim.state()
        bot = Bot(sim, docs)
        if bot.visible(snap, 'TutorialController.close'):
            bot.try_press('TutorialController.close')
            sim.step(2)
            snap = sim.state()
        if bot.visible(snap, 'GameManager.goalCard'):
            bot.try_press('GameManager.goalCard')
            sim.step(2)
            snap = sim.state()
        pos = bot.dot_positions(snap)
        # Loops of every kind of segment, at the edges and inside, chosen without the bot's own model.
        chains = [
            [(0, 0), (1, 0), (1, 1), (0, 1)], [(1, 1), (2, 1), (3, 1), (3, 2), (2, 2), (1, 2)], [(2, 3), (3, 4), (2, 5), (1, 4)],
            [(4, 6), (5, 7), (4, 8), (3, 7)], [(0, 6), (1, 7), (2, 7), (3, 6), (2, 5), (1, 5)],
            [(2, 1), (3, 0), (4, 1), (4, 2), (3, 3), (2, 2)], [(5, 0), (5, 1), (5, 2), (4, 2), (4, 1), (4, 0)],
            [(1, 2), (2, 2), (3, 3), (3, 4), (2, 5), (1, 5), (0, 4), (0, 3)], [(3, 6), (4, 7), (5, 8), (5, 7), (5, 6), (4, 6)],
        ]
        chains = [[(x, y) for x, y in c if x < bot.geo.col and y < bot.geo.row] for c in chains]
        picks = [Loop(bot.geo, c, 0) for c in chains if len(c) >= 3]
        picks += sorted(bot.loops, key=lambda l: (l.segments, l.dots))[::41][:30]
        for loop in picks:
            x, y = pos[loop.dots[0]]
            sim.pointer(x, y, True)
            sim.step(1)
            for d in loop.dots[1:]:
                x, y = pos[d]
                sim.pointer(x, y, True)
                sim.step(1)
            snap = sim.state()
            drawn = [tuple(d) for d in snap.get('line', {}).get('dots', [])]
            # Compared before the closing segment: closing scores the line and clears the marks.
            game_covers, game_walls = {}, set()
            for c in snap.get('board', {}).get('cells', []):
                bits = (1 if c.get('coverT') else 0) | (2 if c.get('coverB') else 0) | \
                       (4 if c.get('coverR') else 0) | (8 if c.get('coverL') else 0)
                if bits:
                    game_covers[(c['gridX'], c['gridY'])] = bits
                if c.get('IsObstacle'):
                    game_walls.add((c['gridX'], c['gridY']))
            n = len(loop.dots)
            bot_walls = {w for w in loop.walls[:n - 1] if w is not None}
            if drawn != loop.dots:
                problems.append('line %s drew as %s' % (loop.dots, drawn))
            elif game_covers != bot.geo.covers(loop.dots, n - 1) or game_walls != bot_walls:
                problems.append('line %s: the game marks other covers or walls than the bot expects' % loop.dots)
            elif not game_covers:
                problems.append('line %s: the game marks no covers' % loop.dots)
            sim.pointer(x, y, False)
            sim.step(2)
    finally:
        sim.close()
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--sim', default=DEFAULT_SIM)
    ap.add_argument('--content', default=os.path.join(ROOT, 'content'))
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--start-level', type=int, default=1)
    ap.add_argument('--frames', type=int, default=216000)
    ap.add_argument('--pace', type=int, default=10, help='frames per segment drawn (the newcomer draws slower)')
    ap.add_argument('--skill', choices=SKILLS, default='decent',
                    help='decent (the default): plays as a decent player; newcomer: as a first-time player')
    ap.add_argument('--stop-after-level', action='store_true')
    ap.add_argument('--no-revive', action='store_true')
    ap.add_argument('--record', metavar='FILE', help="pondle-sim writes the game's replay to FILE")
    ap.add_argument('--game-seed', type=int, metavar='N', help="the game's seed, as a ticket from the server gives it")
    ap.add_argument('--ticket', metavar='ID', help="the server's ticket the game was issued with, kept in its replay")
    ap.add_argument('--soak', type=int, default=0, metavar='FRAMES',
                    help='play games across the levels for FRAMES frames; fail on a crash or a sanitizer report')
    ap.add_argument('--self-check', action='store_true',
                    help="compare the bot's enclosure model with the game's on a few loops")
    ap.add_argument('--version', action='version', version='%(prog)s ' + game_version())
    a = ap.parse_args()
    # A long game or soak says how far it is on standard error (every ten seconds); the result stays on stdout.
    progress = Progress(ap.prog)
    if a.self_check:
        problems = self_check(a.sim, a.content)
        for p in problems:
            print(p)
        print('self-check: %d differences' % len(problems))
        return 1 if problems else 0
    if a.soak:
        games = soak(a.sim, a.content, a.soak, a.seed, a.pace, skill=a.skill, progress=progress)
        bad = [g for g in games if g['end'] in ('crash', 'sanitizer')]
        levels = sorted({lv['level'] for g in games for lv in g['levels'] if lv['level']})
        print(json.dumps({'games': len(games), 'frames': sum(g['frames'] for g in games), 'levels': levels,
                          'captures': sum(lv['captures'] for g in games for lv in g['levels']),
                          'failures': [{'seed': g['seed'], 'end': g['end'], 'errors': g['errors'][-3:]}
                                       for g in bad]}))
        return 1 if bad else 0
    extra = ['--record', a.record] if a.record else []
    if a.game_seed is not None:
        extra += ['--game-seed', str(a.game_seed)] + (['--ticket', a.ticket] if a.ticket else [])
    def report(frame, level):
        if progress.due():
            at = ', level %d' % level if level else ''
            progress.line('seed %d: frame %d of %d%s' % (a.seed, frame, a.frames, at))

    r = play(a.sim, a.content, a.seed, a.start_level, a.frames, a.pace, a.stop_after_level, not a.no_revive, extra,
             a.skill, report)
    print(json.dumps(r))
    return 1 if r['end'] in ('crash', 'sanitizer') else 0


if __name__ == '__main__':
    sys.exit(main())
