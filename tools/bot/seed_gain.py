#!/usr/bin/env python3
"""What a player gains by choosing among seeds: the play-testing bot plays one full game (no revive) on each of
a number of game seeds, and the script reports the scores and, for a player who holds k seeds, studies them and
sends only the best game, how far that best one lies on average above the median game and above a game on one
seed (the average score: what a player who cannot choose gets).

The average best of k is exact for the seeds played (every k of them equally likely: the expected largest of k
drawn without replacement), not one draw, so a lucky first seed does not decide the figure.

Usage: seed_gain.py [--sim PATH] [--seeds N] [--first N] [--jobs N] [--holds K,K,...]
prints one JSON line (scores, median, mean, the gains for each k, the load average before and after).
"""
import argparse
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BOT = os.path.join(HERE, 'pondle_bot.py')


def play(sim, seed, workdir):
    """The score of the bot's full game on game seed `seed`, as the game's replay records it."""
    record = os.path.join(workdir, 'game-%d.json' % seed)
    done = subprocess.run([sys.executable, BOT, '--sim', sim, '--no-revive', '--game-seed', str(seed), '--record',
                           record], capture_output=True, text=True, timeout=900)
    if done.returncode != 0:
        raise RuntimeError('the bot failed on seed %d: %s' % (seed, done.stderr[-400:]))
    with open(record) as f:
        return json.load(f)['result']['score']


def expected_best(scores, k):
    """The expected largest of k scores drawn without replacement from `scores`."""
    ordered = sorted(scores)
    n = len(ordered)
    ways = math.comb(n, k)
    # The i-th smallest (1-based) is the largest of the k when the other k - 1 come from the i - 1 below it.
    return sum(x * math.comb(i - 1, k - 1) for i, x in enumerate(ordered, start=1)) / ways


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--sim', default=os.path.join(ROOT, 'build', 'debug', 'pondle-sim'))
    ap.add_argument('--seeds', type=int, default=30)
    ap.add_argument('--first', type=int, default=1, help='the first game seed; the others follow it')
    ap.add_argument('--jobs', type=int, default=max(1, min(8, (os.cpu_count() or 2) // 2)))
    ap.add_argument('--holds', default='1,3,6,10', help='the numbers of seeds a player holds, compared')
    args = ap.parse_args()
    holds = [int(k) for k in args.holds.split(',') if 0 < int(k) <= args.seeds]
    load_before = os.getloadavg()
    seeds = list(range(args.first, args.first + args.seeds))
    with tempfile.TemporaryDirectory() as workdir, ThreadPoolExecutor(args.jobs) as pool:
        scores = list(pool.map(lambda s: play(args.sim, s, workdir), seeds))
    median, mean = statistics.median(scores), statistics.mean(scores)
    over_median = {str(k): round(expected_best(scores, k) / median - 1, 4) for k in holds}
    over_one = {str(k): round(expected_best(scores, k) / mean - 1, 4) for k in holds}
    print(json.dumps({'seeds': seeds, 'scores': scores, 'min': min(scores), 'max': max(scores), 'median': median,
                      'mean': round(mean, 1), 'gainOverMedian': over_median, 'gainOverOneSeed': over_one,
                      'loadBefore': [round(x, 2) for x in load_before],
                      'loadAfter': [round(x, 2) for x in os.getloadavg()]}))


if __name__ == '__main__':
    main()
