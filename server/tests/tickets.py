#!/usr/bin/env python3
"""Black-box checks of the real pondle-server binary's server-issued games, daily game, account moves and names,
on loopback only, each bounded in time. Games are played by the play-testing bot through pondle-sim from the
tickets the server issues.

  rules     forged start level, budget and seed, another's or a used ticket, ticks faster than the clock, old
            documents, a daily game, a code moving a player, a name taken
  flood     forged replays of 648,000 ticks (and, with --long-ticks, genuine idle games that long) sent from many
            accounts as fast as they can while genuine games are uploaded and timed to their answer

Usage: tickets.py SERVER_BINARY SIM_BINARY DB_URL rules|flood [--seconds S] [--accounts N] [--genuine N]
                  [--long-ticks T] [--budget CPU_SECONDS]
(server/load/flood.sh runs the long flood.)
"""
import concurrent.futures
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blackbox import Server, call, check, key, upload_run  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def sign_in(server, label, name=None):
    body = {"device": key(label)}
    if name:
        body["name"] = name
    status, answer = call(server.base, "POST", "/v1/players", body)
    check(status in (200, 201), "sign-in %s: %s %s" % (label, status, answer))
    return answer["token"]


def play(sim, work, seed, ticket=None, frames=300, extra=(), content=None):
    """The bot plays a short game of that seed (the ticket's) and gives its replay."""
    record = os.path.join(work, "game-%d-%s.json" % (seed, ticket or "none"))
    args = [sys.executable, os.path.join(ROOT, "tools/bot/pondle_bot.py"), "--sim", sim, "--frames", str(frames),
            "--record", record, "--game-seed", str(seed)]
    if ticket:
        args += ["--ticket", ticket]
    if content:
        args += ["--content", content]
    subprocess.run(args + list(extra), check=True, stdout=subprocess.DEVNULL, timeout=120)
    with open(record) as f:
        return json.load(f)


def ticket(server, token, body=None):
    status, answer = call(server.base, "POST", "/v1/games", body, token)
    check(status == 201, "a ticket: %s %s" % (status, answer))
    return answer


def wait_playable(issued, replay):
    """Waits until the game could have been played since its ticket was issued (a server with no slack)."""
    time.sleep(max(0.0, issued + replay["result"]["ticks"] / 60 + 1 - time.time()))


def upload(server, token, replay):
    raw = replay if isinstance(replay, bytes) else json.dumps(replay).encode()
    return upload_run(server.base, raw, token)


def rules_test(binary, sim, db):
    work = tempfile.mkdtemp(prefix="pondle-tickets-")
    server = Server(binary, db, ["--set", "ticket_slack_seconds=0", "--set", "refusals_slowed=100",
                                 "--set", "refusals_stopped=100"])
    try:
        # The database may hold other tests' players: these two have names of their own.
        ann, bo = sign_in(server, "ann-phone", "Tia Rules"), sign_in(server, "bo-phone", "Rex Rules")
        t, issued = ticket(server, ann), time.time()
        honest = play(sim, work, t["seed"], t["ticket"])
        check(honest.get("ticket") == t["ticket"] and honest["seed"] == t["seed"], "the replay carries its ticket")
        forged_start = play(sim, work, t["seed"], t["ticket"], extra=["--start-level", "30"])
        wait_playable(issued, honest)

        budget = dict(honest, budget=100000)
        seed = dict(honest, seed=(honest["seed"] + 1) % 2**32)
        cases = [("a forged start level", forged_start, ann, 422), ("a forged budget", budget, ann, 422),
                 ("a forged seed", seed, ann, 422), ("another player's ticket", honest, bo, 403),
                 ("the genuine game", honest, ann, 200), ("the same text again: its answer again", honest, ann, 200),
                 ("the same game by another", honest, bo, 403)]
        for what, replay, token, expected in cases:
            status, answer = upload(server, token, replay)
            check(status == expected, "%s: %s %s" % (what, status, answer))
            if status == 200:
                ranked = answer["rankedScore"]
        status, board = call(server.base, "GET", "/v1/leaderboards/score?limit=100", token=ann)
        check(board["me"]["score"] == ranked and not [e for e in board["entries"] if e["name"] == "Rex Rules"],
              "only the genuine game is on the board: %s" % board)

        # Sent at once: the bot plays a minute of ticks in a few seconds.
        fast = ticket(server, ann)
        replay = play(sim, work, fast["seed"], fast["ticket"], frames=4000)
        status, answer = upload(server, ann, replay)
        check(status == 422 and "ticks" in answer["error"], "ticks faster than the clock: %s %s" % (status, answer))

        # A game without a ticket is kept, verified and ranks nowhere.
        status, answer = upload(server, ann, play(sim, work, 77))
        check(status == 200 and answer["ranked"] is False, "a game without a ticket: %s %s" % (status, answer))

        # The daily game: one seed for everybody, the first attempt ranks on its own board. Its tickets are
        # asked for the day the server names, which must still be today: not within seconds of midnight UTC.
        left = 86400 - time.time() % 86400
        if left < 20:
            time.sleep(left + 1)
        status, daily = call(server.base, "GET", "/v1/daily")
        first, issued = ticket(server, bo, {"daily": daily["day"]}), time.time()
        again = ticket(server, bo, {"daily": daily["day"]})
        check("seed" not in daily and first["ranked"] and again == first,
              "the day's seed only with the ticket, the unused ranked attempt asked for again: %s %s" % (daily, again))
        replay = play(sim, work, first["seed"], first["ticket"], frames=120)
        wait_playable(issued, replay)
        status, answer = upload(server, bo, replay)
        check(status == 200 and answer.get("daily", {}).get("rank") == 1, "the daily attempt: %s %s" % (status, answer))
        practice = ticket(server, bo, {"daily": daily["day"]})
        check(practice["seed"] == first["seed"] and not practice["ranked"], "daily practice: %s" % practice)
        # Bo's daily game re-labelled with Ann's own ranked ticket of the day (the same seed) is still Bo's.
        clone = dict(replay, ticket=ticket(server, ann, {"daily": daily["day"]})["ticket"])
        status, answer = upload(server, ann, clone)
        check(status == 403, "a daily game cloned under another player's ticket: %s %s" % (status, answer))
        status, board = call(server.base, "GET", "/v1/leaderboards/daily?day=" + daily["day"])
        check([e["name"] for e in board["entries"]] == ["Rex Rules"], "the daily board: %s" % board)

        # A code moves Ann to a new phone, with her saved game and her place.
        call(server.base, "PUT", "/v1/saves/game", {"baseVersion": 0, "bytes": "AAEC", "playedMinutes": 1}, ann)
        status, code = call(server.base, "POST", "/v1/players/me/transfer", None, ann)
        status, moved = call(server.base, "POST", "/v1/players/claim", {"code": code["code"], "device": key("new")})
        check(status == 200 and moved["name"] == "Tia Rules", "the code moves Ann: %s %s" % (status, moved))
        status, save = call(server.base, "GET", "/v1/saves/game", token=moved["token"])
        check(status == 200 and save["bytes"] == "AAEC", "her saved game on the new phone")
        status, mine = call(server.base, "GET", "/v1/leaderboards/score?around=me", token=moved["token"])
        check(mine["me"]["score"] == ranked, "her place on the board from the new phone: %s" % mine)

        # Names: taken ignoring case, invisible characters refused, a short new device key refused.
        status, answer = call(server.base, "PUT", "/v1/players/me", {"name": "tia RULES"}, bo)
        check(status == 409 and answer["error"] == "taken", "a taken name: %s %s" % (status, answer))
        status, answer = call(server.base, "PUT", "/v1/players/me", {"name": "Bo\u3164"}, bo)
        check(status == 400, "an invisible character: %s %s" % (status, answer))
        status, answer = call(server.base, "POST", "/v1/players", {"device": "short-key-12345678"})
        check(status == 400, "a short new device key: %s %s" % (status, answer))
    finally:
        server.stop()

    # Old documents: served once, then replaced. A ticket binds the documents served when it was issued.
    content = os.path.join(work, "content")
    shutil.copytree(os.path.join(ROOT, "content"), content)
    with open(os.path.join(content, "config.json"), "a") as f:
        f.write("\n")
    server = Server(binary, db, ["--content", content, "--set", "refusals_slowed=100", "--set", "refusals_stopped=100"])
    try:
        ann = sign_in(server, "ann-phone")
        t = ticket(server, ann)
        replay = play(sim, work, t["seed"], t["ticket"], frames=60)  # on the documents of before
        status, answer = upload(server, ann, replay)
        check(status == 422 and "documents" in answer["error"], "old documents: %s %s" % (status, answer))
        print("rules: forged start, budget and seed, foreign and used tickets, fast ticks and old documents refused; "
              "daily game, code and names as asked")
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


def idle_game(sim, work, seed, ticket_id, ticks):
    """A genuine game that lasts `ticks` with no input at all (the player looked away): it verifies, and
    costs its every tick to verify."""
    proc = subprocess.Popen([sim, "--game-seed", str(seed), "--ticket", ticket_id], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, text=True)

    def ask(command):
        proc.stdin.write(json.dumps(command) + "\n")
        proc.stdin.flush()
        return json.loads(proc.stdout.readline())

    try:
        ask({"cmd": "step", "frames": 30})
        ask({"cmd": "press", "button": "MenuController.play"})
        ask({"cmd": "step", "frames": 30})
        ask({"cmd": "press", "button": "YesNoController.no"})  # plays on without a sign-in
        for _ in range(60):
            if ask({"cmd": "state"})["scene"] == "GamePlay":
                break
            ask({"cmd": "step", "frames": 1})
        ask({"cmd": "step", "frames": ticks})
        return ask({"cmd": "replay"})["replay"]
    finally:
        ask({"cmd": "quit"})
        proc.wait(30)


def flood_test(binary, sim, db, seconds=15, accounts=8, genuine_count=4, long_ticks=0, budget=None):
    """Forgers (and, with `long_ticks`, senders of genuine games that long) send as fast as they can from
    `accounts` accounts, fresh ones whenever theirs is stopped; genuine ticketed games are uploaded meanwhile
    and timed from their upload to their answer."""
    work = tempfile.mkdtemp(prefix="pondle-flood-")
    settings = ["--set", "verify_workers=2", "--set", "verify_queue=8"]
    if budget is not None:
        settings += ["--set", "verify_budget_seconds=%d" % budget]
    server = Server(binary, db, settings + ["--set", "new_players_per_address_hour=1000000"])
    try:
        # Genuine games, each from its own player's ticket, recorded before the flood.
        def record(n):
            token = sign_in(server, "genuine-%d" % n)
            t = ticket(server, token)
            return token, play(sim, work, t["seed"], t["ticket"], frames=240)

        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as recorders:
            genuine = list(recorders.map(record, range(genuine_count)))
        # The forgery: a short genuine game claiming 648,000 ticks with made-up checkpoints, about 23 KB
        # of events and the documents; no ticket (so no clock to hold it to) and one with a fresh ticket.
        base = play(sim, work, 5, frames=240)
        forged = dict(base)
        forged["result"] = dict(base["result"], ticks=648000)
        forged["checkpoints"] = [[60 * (i + 1), "%016x" % (i * 2654435761)] for i in range(10800)]
        stop = threading.Event()
        forged_times, statuses, lock = [], {}, threading.Lock()

        def forger(n):
            token = sign_in(server, "forger-%d" % n)
            # Half the accounts first send a genuine idle game of `long_ticks` of their own (no ticket: no
            # clock holds it), which verifies at the cost of every tick; then forgeries like the others.
            long_game = idle_game(sim, work, 1000 + n, "flood-%d" % n, long_ticks) if long_ticks and n % 2 else None
            if long_game:
                long_game.pop("ticket", None)
            i = 0
            while not stop.is_set():
                i += 1
                if long_game:
                    body, long_game = long_game, None
                else:
                    body = dict(forged, events=forged["events"] + [n * 100000 + i, "@shown"])
                    if i % 2 == 0:
                        body["ticket"] = ticket(server, token)["ticket"]
                        body["seed"] = base["seed"]
                start = time.time()
                status, _ = upload(server, token, body)
                with lock:
                    statuses[status] = statuses.get(status, 0) + 1
                    if status == 422:
                        forged_times.append(time.time() - start)
                if status in (429, 503):
                    token = sign_in(server, "forger-%d-%d" % (n, i))  # a fresh account, as a flood would

        threads = [threading.Thread(target=forger, args=(n,)) for n in range(accounts)]
        for t in threads:
            t.start()
        time.sleep(2)
        genuine_times = []
        deadline = time.time() + seconds
        spacing = max(0.05, (seconds - 1) / max(1, len(genuine)))
        for token, replay in genuine:
            start = time.time()
            status, answer = upload(server, token, replay)
            genuine_times.append(time.time() - start)
            check(status == 200, "a genuine upload during the flood: %s %s" % (status, answer))
            time.sleep(max(0.0, spacing - (time.time() - start)))
        while time.time() < deadline:
            time.sleep(0.2)
        stop.set()
        for t in threads:
            t.join(120)
        check(max(genuine_times) < 5, "genuine uploads kept their pace: %s" % genuine_times)
        ordered = sorted(genuine_times)
        p99 = ordered[min(len(ordered) - 1, int(0.99 * len(ordered)))]
        print("flood: %d accounts, %d uploads by them (%s), forged refused in %.1f ms median; %d genuine uploads to "
              "their answer: %.0f ms median, %.0f ms p99, %.0f ms at most; load average %s"
              % (accounts, sum(statuses.values()), statuses,
                 1000 * statistics.median(forged_times) if forged_times else 0, len(genuine_times),
                 1000 * statistics.median(genuine_times), 1000 * p99, 1000 * max(genuine_times),
                 " ".join(open("/proc/loadavg").read().split()[:3])))
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) < 5:
        raise SystemExit(__doc__)
    binary, sim, db, what = sys.argv[1:5]
    if what == "rules":
        rules_test(binary, sim, db)
    elif what == "flood":
        options = {}
        for name in ("seconds", "accounts", "genuine", "long-ticks", "budget"):
            if "--" + name in sys.argv:
                options[name] = int(sys.argv[sys.argv.index("--" + name) + 1])
        flood_test(binary, sim, db, seconds=options.get("seconds", 15), accounts=options.get("accounts", 8),
                   genuine_count=options.get("genuine", 4), long_ticks=options.get("long-ticks", 0),
                   budget=options.get("budget"))
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
