/*
 * Runs one operator command on an existing database and turns its outcome into JSON lines and an
 * exit status. The command line is parsed into variables that the subcommands share, then the
 * storage is opened once, together with the rank index if one is named, and a chain of branches
 * runs the one subcommand given. Results go to stdout and errors to stderr, so a script can tell
 * them apart. Past the parsing, the status is 0 for success, 1 for a refusal or failure, 2 for a
 * missing database or an unusable blocklist, and 3 when reverify found failing runs.
 */
#include "Admin.h"
#include "AccountRules.h"
#include "Api.h"
#include "OpenStorage.h"
#include "ReplayCompression.h"
#include "ReplayVerifier.h"
#include "Settings.h"
#include "Validation.h"
#include "cli/CommandLine.h"
#include <CLI/CLI.hpp>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

namespace pondle::server {

namespace {

using nlohmann::json;

// Without an indent the dump stays on one line, which keeps the output one object a line. The
// replace handler swaps bytes that are not UTF-8 for the replacement character, where the default
// would throw in the middle of a listing.
void Print(const json& line) { std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n'; }

// Shared by `player` and `reverify`; the "run" member is the key that `remove-run` takes.
json RunJson(const StoredRun& run) {
  return json{{"run", run.replayKey},
              {"player", run.player},
              {"score", run.score},
              {"level", run.level},
              {"ticks", run.ticks},
              {"time", utc::Iso8601(run.created)},
              {"replayBytes", run.replayBytes}};
}

json PlayerJson(const PlayerSummary& p) {
  return json{{"player", p.id}, {"name", p.name}, {"created", utc::Iso8601(p.created)}, {"banned", p.banned}};
}

// Hands the status back so that a branch can report and leave in one statement.
int Fail(const std::string& message, int status = 1) {
  std::cerr << json{{"error", message}}.dump() << '\n';
  return status;
}

// The SQLite file a sqlite:PATH names, or none for another engine.
std::optional<std::string> SqlitePath(const std::string& db) {
  const std::string scheme = "sqlite:";
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test: "sqlite:data/p.db" gives "data/p.db".
  if (db.rfind(scheme, 0) != 0) return std::nullopt;
  return db.substr(scheme.size());
}

} // namespace

int RunAdmin(int argc, char** argv) {
  CLI::App app{"pondle-server admin: the operator's commands on a database; each prints JSON lines."};
  cli::UseToolConventions(app, "pondle-server admin");
  // Exactly one subcommand must be given, which is what lets the branches below be an else-if
  // chain.
  app.require_subcommand(1);
  std::string db;
  app.add_option("--db", db, "storage: sqlite:PATH or postgresql://user@host:port/db of an existing database")
      ->envname("PONDLE_DB")
      ->required();
  // The servers' rank index, so a ban, a removed run or recomputed bests reach it too.
  std::string ranks, ranksPrefix = "pondle";
  app.add_option("--ranks", ranks, "redis://HOST:PORT: the rank index the servers use, if any")
      ->envname("PONDLE_RANKS");
  app.add_option("--ranks-prefix", ranksPrefix, "start of the rank index's keys")
      ->envname("PONDLE_RANKS_PREFIX")
      ->capture_default_str();

  // Several subcommands bind the same variables (`id` serves five of them). They cannot clash,
  // because one run parses one subcommand.
  std::string name, runKey, since, file;
  std::int64_t id = 0, limit = 100;
  auto* players = app.add_subcommand("players", "lists players, oldest first");
  players->add_option("--name", name, "only names containing this text (any case)");
  players->add_option("--limit", limit, "at most this many")->check(CLI::Range(1, 1000000))->capture_default_str();
  auto* player = app.add_subcommand("player", "one player: its runs, bests and saved games' sizes");
  player->add_option("ID", id)->required();
  std::string blocklistPath;
  bool force = false;
  auto* rename = app.add_subcommand("rename", "renames a player by the rules a player's own choice meets: its "
                                              "characters, no lookalike of another player's name, the names "
                                              "blocklist, not the generated form");
  rename->add_option("ID", id)->required();
  rename->add_option("NAME", name)->required();
  CLI::Option* renameBlocklist =
      rename->add_option("--names-blocklist", blocklistPath, "the names blocklist the servers use")
          ->envname("PONDLE_NAMES_BLOCKLIST");
  rename
      ->add_flag("--force", force,
                 "set NAME as given, skipping every name rule and the check that no other player holds it or a "
                 "lookalike; the name then holds no key, so it keeps no other player from a name like it")
      ->excludes(renameBlocklist);
  auto* ban = app.add_subcommand("ban", "bans a player: its runs leave every board, its tokens stop working, its "
                                        "sign-ins and uploads are refused (403)");
  ban->add_option("ID", id)->required();
  auto* unban = app.add_subcommand("unban", "lifts a ban; the player's bests come back from its runs");
  unban->add_option("ID", id)->required();
  auto* removeRun = app.add_subcommand("remove-run", "deletes a run; its player's bests are recomputed");
  removeRun->add_option("RUN", runKey, "the run's key (as `player ID` lists it)")->required();
  auto* recompute = app.add_subcommand("recompute-bests", "rebuilds every board from the runs");
  auto* reverify = app.add_subcommand("reverify", "plays the kept replays again with this build's game and "
                                                  "reports every run that no longer verifies");
  reverify->add_option("--since", since, "only runs from this UTC day on (YYYY-MM-DD)");
  auto* backup = app.add_subcommand("backup", "copies a SQLite database, safely while servers use it");
  backup->add_option("FILE", file, "the new file (must not exist)")->required();

  // A status of 0 or more means the parser has finished the run, for example after an error; a
  // negative one means go on.
  if (int status = cli::ParseToolCommandLine(app, argc, argv); status >= 0) return status;
  // Opening a SQLite path creates the file: a mistyped path would give an empty database that answers nothing.
  std::optional<std::string> sqlite = SqlitePath(db);
  if (sqlite && !std::filesystem::exists(*sqlite))
    return Fail("no database at " + *sqlite + " (a server makes one as it starts; admin opens existing ones)", 2);

  try {
    Settings settings;
    // Everything but the pool size stays as a default Settings has it, including the
    // replay_body_limit that reverify unpacks under.
    settings.pool_size = 2;
    std::unique_ptr<Storage> storage = OpenStorage(db, settings, ranks, ranksPrefix);
    if (players->parsed()) {
      for (const PlayerSummary& p : storage->Players(name, limit)) Print(PlayerJson(p));
    } else if (player->parsed()) {
      std::optional<PlayerDetail> detail = storage->Player(id);
      if (!detail) return Fail("no player " + std::to_string(id));
      // Made as arrays from the start, so a player without runs, bests or saves prints [] and not
      // null.
      json runs = json::array(), bests = json::array(), saves = json::array();
      for (const StoredRun& run : detail->runs) runs.push_back(RunJson(run));
      for (const StoredBest& b : detail->bests)
        bests.push_back({{"board", b.board}, {"period", b.period}, {"value", b.value}, {"time", utc::Iso8601(b.time)}});
      for (const StoredSave& s : detail->saves)
        saves.push_back(
            {{"name", s.name}, {"version", s.version}, {"bytes", s.bytes}, {"modified", utc::Iso8601(s.modified)}});
      json line = PlayerJson(detail->player);
      line["runs"] = runs;
      line["bests"] = bests;
      line["saves"] = saves;
      Print(line);
    } else if (rename->parsed()) {
      if (force) {
        // The forced path returns before any name check and stores the text exactly as typed.
        if (!storage->Rename(id, name)) return Fail("no player " + std::to_string(id));
        Print({{"player", id}, {"name", name}, {"forced", true}});
        return 0;
      }
      // Asked for rather than skipped, so a rename cannot quietly pass without the blocked words.
      if (blocklistPath.empty()) return Fail("rename: --names-blocklist FILE (the servers' list) or --force", 2);
      account::Blocklist blocklist;
      std::string error;
      if (!blocklist.Load(blocklistPath, error)) return Fail(error, 2);
      account::CheckedName checked = account::CheckName(name);
      // The name's own rules come first because they need no storage; only an acceptable name
      // leads to the player lookup and the writes after it.
      if (std::string refusal = account::RefusalOf(checked, blocklist); !refusal.empty()) return Fail(refusal);
      if (!storage->Player(id)) return Fail("no player " + std::to_string(id));
      // Names held without a lookalike key must get one before ChooseName compares, or a name that
      // passes for one of them would go unnoticed.
      storage->FillLookalikeKeys([](const std::string& held) { return account::LookalikeKey(held); });
      if (!storage->ChooseName(id, checked.name, checked.key, checked.lookalikeKey))
        return Fail("name: taken (by another player, or one that passes for it)");
      Print({{"player", id}, {"name", checked.name}});
    } else if (ban->parsed() || unban->parsed()) {
      // One branch serves both commands: the flag is true for `ban` and false for `unban`.
      bool banned = ban->parsed();
      if (!storage->SetBanned(id, banned, Api::SystemMillis())) return Fail("no player " + std::to_string(id));
      Print({{"player", id}, {"banned", banned}});
    } else if (removeRun->parsed()) {
      std::optional<std::int64_t> owner = storage->RemoveRun(runKey);
      if (!owner) return Fail("no run " + runKey);
      Print({{"removed", runKey}, {"player", *owner}});
    } else if (recompute->parsed()) {
      Print({{"recomputed", storage->RecomputeBests()}});
    } else if (reverify->parsed()) {
      // Without --since the start stays at 0, the epoch, so the runs of every later day are
      // included.
      std::int64_t from = 0;
      if (!since.empty()) {
        std::optional<std::int64_t> day = utc::DayStart(since);
        if (!day) return Fail("--since: a day as YYYY-MM-DD");
        from = *day;
      }
      ReplayVerifier verifier;
      std::int64_t checked = 0, failed = 0;
      std::string after;
      // Reads pages of 100 until an empty one comes back. With 250 kept replays that is four
      // reads: 100, 100, 50 and none.
      for (;;) {
        std::vector<KeptReplay> page = storage->Replays(from, after, 100);
        if (page.empty()) break;
        for (const KeptReplay& kept : page) {
          // The cursor moves before the replay is checked, so a failing one is passed over as well
          // and the next page starts after the last key seen.
          after = kept.run.replayKey;
          ++checked;
          // Stays empty while the replay passes; the first stage to fail (unpack, read, play,
          // compare) fills it, and the later stages are not tried.
          std::string why;
          std::optional<std::string> text = Uncompressed(kept.compressed, std::size_t(settings.replay_body_limit));
          if (!text) {
            why = "the kept replay does not unpack";
          } else {
            std::variant<ReadRun, std::string> read = verifier.Read(*text);
            if (auto* error = std::get_if<std::string>(&read)) {
              why = "unreadable: " + *error;
            } else {
              std::variant<PlayedRun, std::string> played = verifier.Play(std::get<ReadRun>(read));
              if (auto* error = std::get_if<std::string>(&played)) {
                why = "does not verify: " + *error;
              } else {
                // A run keeps what the boards took from it: the score reported and the level set up.
                const PlayedRun& r = std::get<PlayedRun>(played);
                if (r.reportedScore != kept.run.score || r.levelSetUp != kept.run.level ||
                    r.result.ticks != kept.run.ticks)
                  why = "plays to score " + std::to_string(r.reportedScore) + ", level " +
                        std::to_string(r.levelSetUp) + " in " + std::to_string(r.result.ticks) + " ticks";
              }
            }
          }
          // Passing runs print nothing and show only in the final count.
          if (why.empty()) continue;
          ++failed;
          json line = RunJson(kept.run);
          line["verifies"] = false;
          line["reason"] = why;
          Print(line);
        }
      }
      // The totals come last, after the failing runs. Status 3 lets a script tell "some runs fail"
      // from status 1, where the command itself failed.
      Print({{"checked", checked}, {"failed", failed}});
      return failed == 0 ? 0 : 3;
    } else if (backup->parsed()) {
      std::string error;
      if (!storage->Backup(file, error)) return Fail(error);
      Print({{"backup", file}});
    }
    // Reached by the branches that succeeded without returning a status of their own.
    return 0;
  } catch (const std::exception& e) {
    // Whatever the storage or the verifier throws ends here, as an error line and status 1.
    return Fail(e.what());
  }
}

} // namespace pondle::server
