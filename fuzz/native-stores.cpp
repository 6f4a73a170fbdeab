// The files the native build keeps under --data, as a full disk, a crash, another program or a person may leave
// them: the device store's SQLite file (opened with its repair), the online client's folder of one file a key,
// and prefs.txt. Whatever the bytes, each opens, takes a write and gives it back; the SQLite store rebuilt from a
// damaged file opens sound the next time; prefs written back read back the same.
#include "FuzzSupport.h"
#include "headless/FileKeyValueStore.h"
#include "headless/SqliteKeyValueStore.h"
#include "online/DeviceGameServices.h"
#include "platform/memory/MainThreadQueue.h"
#include "platform/memory/ManualClock.h"
#include "platform/memory/MemoryPrefs.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace pondle;

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The store takes a write and gives it back, and forgets what is removed.
void RoundTrip(online::KeyValueStore& store) {
  if (!store.Set("fuzz.key", "value")) return; // a store that refuses writes says so; it must not lie
  if (store.Get("fuzz.key") != std::optional<std::string>("value")) std::abort();
  store.Remove("fuzz.key");
  if (store.Get("fuzz.key")) std::abort();
}

void SqliteStore(const std::string& dir, const std::string& bytes) {
  const std::string path = dir + "/services.sqlite";
  // The bytes are the file, or the file and a hot journal beside it (split at the first "\n--journal--\n").
  std::size_t cut = bytes.find("\n--journal--\n");
  WriteFile(path, bytes.substr(0, cut));
  if (cut != std::string::npos) WriteFile(path + "-journal", bytes.substr(cut + 13));
  platform::ManualClock clock;
  {
    fuzz::CountingLog log;
    headless::SqliteKeyValueStore store(path, clock, log);
    for (const char* key : {"services", "services.boards"}) store.Get(key);
    RoundTrip(store);
  }
  {
    // The device model over what the file held: it reads or sets aside every entry.
    fuzz::CountingLog log;
    platform::MainThreadQueue mainThread;
    online::DeviceGameServices services(std::make_unique<headless::SqliteKeyValueStore>(path, clock, log), mainThread,
                                        clock, log);
    services.Authenticate({});
    mainThread.Pump();
    services.View("tervik.pondle").dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  }
  // Whatever the first open found, it left a sound store behind.
  fuzz::CountingLog again;
  headless::SqliteKeyValueStore reopened(path, clock, again);
  for (const char* key : {"services", "services.boards"}) reopened.Get(key);
  if (again.errors > 0) std::abort();
}

void Folder(const std::string& dir, const std::string& bytes) {
  // Files NAME=CONTENT separated by "\0"; a name is what a directory may hold.
  const std::string folder = dir + "/online";
  std::filesystem::create_directories(folder);
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    std::string file = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    start = end == std::string::npos ? bytes.size() : end + 1;
    std::size_t eq = file.find('=');
    std::string name = file.substr(0, eq);
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) continue;
    std::string content = eq == std::string::npos ? std::string() : file.substr(eq + 1);
    if (!content.empty() && content[0] == '/') {
      std::error_code taken;                                           // a name given twice keeps its first kind
      std::filesystem::create_directories(folder + "/" + name, taken); // a folder where a value should be
    } else {
      WriteFile(folder + "/" + name, content);
    }
  }
  headless::FileKeyValueStore store(folder);
  for (const char* key : {"device", "player", "saves", "outbox.saves", "outbox.runs", "reports", "lastrun", "daily",
                          "tickets", "unfinished", "cutshort", "../x", ".hidden", ""})
    store.Get(key);
  RoundTrip(store);
}

void Prefs(const std::string& dir, const std::string& bytes) {
  const std::string path = dir + "/prefs.txt";
  WriteFile(path, bytes);
  fuzz::CountingLog log;
  platform::MemoryPrefs prefs(path, &log);
  for (const char* key : {"Music", "Sound", "Tips", "Login", "Guide"}) prefs.GetInt(key, 7);
  prefs.SetInt("Music", 1);
  fuzz::CountingLog again;
  platform::MemoryPrefs reread(path, &again);
  if (reread.Values() != prefs.Values() || again.errors > 0) std::abort();
}

} // namespace

// Input: a byte that picks the file (SQLite store, the online folder, prefs.txt), then its bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string dir = fuzz::ScratchDirectory("stores") + "/run";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::filesystem::create_directories(dir);
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
  case 0:
    SqliteStore(dir, bytes);
    break;
  case 1:
    Folder(dir, bytes);
    break;
  case 2:
    Prefs(dir, bytes);
    break;
  }
  return 0;
}
