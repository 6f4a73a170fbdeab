/*
 * Runs start-up as two waits that end in one decision: a returning player's sign-in and the load
 * of the game data. Start begins both; the load's callbacks pass a shared record along and report
 * through its two atomic flags, while Update polls those flags on the engine's frames. A failed
 * load brings up a dialog whose button starts a fresh load. Once both waits are over, Update
 * compares the announced version with the running one and either shows the update notice or opens
 * the menu.
 */
#include "app/SplashInit.h"
#include "data/DataManager.h"
#include "data/Documents.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "services/PlayServiceController.h"
#include "services/SoundController.h"
#include "ui/MessageController.h"
#include <algorithm>
#include <cctype>
#include <vector>

namespace pondle {

// The callbacks hold this by shared_ptr, so a completion that comes after the scene is gone, or
// after a retry replaced load_, still writes to live flags.
struct SplashInit::Load {
  platform::RemoteConfig* config = nullptr;
  platform::Log* log = nullptr;
  std::atomic<bool> isLoadCompleted{false};
  std::atomic<bool> failed{false};

  // Worker side. Nothing here may touch a scene object: the scene may be gone by the time it runs.
  static void OnDependencies(const std::shared_ptr<Load>& load, int status) {
    if (status != 0) {
      load->log->Error("Not all dependencies of the remote configuration service could be resolved: " +
                       std::to_string(status));
      load->failed.store(true, std::memory_order_release);
      return;
    }
    load->config->Fetch(0, [load](bool) {
      // A failed fetch is not told apart: the documents the service holds decide below.
      load->config->Activate([load](bool) { ReadDocuments(load); });
    });
  }

  static void ReadDocuments(const std::shared_ptr<Load>& load) {
    DocumentsResult result =
        LoadDocuments([&](const std::string& key) { return load->config->GetString(key); }, *load->log);
    if (!result.ok) {
      // The document's own error line says why; this one only tells what start-up does about it.
      load->log->Info("Start-up: the game data could not be loaded (document \"" + result.failedKey +
                      "\"); offering a retry");
      load->failed.store(true, std::memory_order_release);
      return;
    }
    load->isLoadCompleted.store(true, std::memory_order_release);
  }
};

void SplashInit::Start() {
  isLoginCompleted = false;
  if (!SoundController::Instance && sound) engine().Instantiate(sound);

  PlayServiceController& services = PlayServiceController::GetInstance();
  platform::Prefs* prefs = engine().platform.prefs;
  // "Login" is only ever written with 1; any other value is treated like its absence rather than
  // leaving start-up waiting for a sign-in that never begins.
  if (prefs && prefs->HasKey("Login") && prefs->GetInt("Login") == 1) {
    // Sign-in may finish after this component is gone; the Ref is tested first, so a late
    // completion then does nothing.
    engine::Ref<SplashInit> self(this);
    services.CheckCredential([self] {
      if (self) self->OnLoadCompleted();
    });
  } else {
    isLoginCompleted = true;
  }

  StartLoad();
}

void SplashInit::StartLoad() {
  auto load = std::make_shared<Load>();
  load->config = engine().platform.remoteConfig;
  load->log = engine().platform.log;
  load_ = load;
  // Rearms the offer, so if this load fails too, Update shows the dialog again.
  retryOffered_ = false;
  if (!load->config) {
    load->log->Error("Start-up: no remote configuration service");
    load->failed.store(true, std::memory_order_release);
    return;
  }
  load->config->CheckDependencies([load](int status) { Load::OnDependencies(load, status); });
}

void SplashInit::OnLoadCompleted() { isLoginCompleted = true; }

bool SplashInit::LoadCompleted() const { return load_ && load_->isLoadCompleted.load(std::memory_order_acquire); }

bool SplashInit::LoadFailed() const { return load_ && load_->failed.load(std::memory_order_acquire); }

void SplashInit::Update() {
  if (!retryOffered_ && LoadFailed()) {
    // Set before the dialog opens: the failed flag stays true, and without this every frame would
    // add another dialog.
    retryOffered_ = true;
    engine().StartSequence(*this, RetryMessage());
  }
  if (!LoadCompleted() || !isLoginCompleted) return;
  // Clear both so that this acts once; the worker is done with this load.
  load_->isLoadCompleted.store(false, std::memory_order_relaxed);
  // After an update notice the load flag stays false, so later frames return above and the menu
  // does not open.
  isLoginCompleted = false;

  const std::string& latest = DataManager::GetInstance().config.android_version;
  // With no app service the running version is empty, and an announced "1.0" then counts as newer.
  std::string running = engine().platform.app ? engine().platform.app->Version() : std::string();
  if (!latest.empty() && CompareVersions(latest, running) > 0)
    engine().StartSequence(*this, UpdateMessage());
  else
    engine().OpenScene("Menu");
}

engine::Sequence SplashInit::UpdateMessage() {
  if (Message) {
    auto& dialog = engine().Instantiate(Message);
    if (auto* message = dialog.GetComponent<MessageController>())
      message->SetUp("splash.update.title", "splash.update.text", "splash.update.button", false,
                     [this] { OnUpdate(); });
  }
  co_await engine::WaitFrame();
}

engine::Sequence SplashInit::RetryMessage() {
  if (Message) {
    auto& dialog = engine().Instantiate(Message);
    if (auto* message = dialog.GetComponent<MessageController>())
      message->SetUp("common.notice", "splash.loadFailed", "splash.retry", true, [this] { StartLoad(); });
  }
  co_await engine::WaitFrame();
}

void SplashInit::OnUpdate() {
  engine().platform.log->Info("Pondle OpenURL-----------------------------------");
  if (engine().platform.app) engine().platform.app->OpenURL(StoreUrl);
}

namespace {

std::vector<std::string> SplitDots(const std::string& text) {
  // Starts with one empty part, so "" gives one part and "1..2" gives "1", "" and "2".
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == '.')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digit runs compare as numbers (of any length), the rest character by character without case.
int ComparePart(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && IsDigit(a[ei])) ++ei;
      while (ej < b.size() && IsDigit(b[ej])) ++ej;
      // Skips leading zeros but keeps the last digit: "007" compares as "7", "000" as "0".
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // With leading zeros gone the longer run is the larger number: "10" has two digits and beats
      // "9". Nothing is converted, so no length can overflow; runs of equal length order correctly
      // as text.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    // The cast matters: tolower is undefined for a negative char other than EOF.
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // Everything compared so far matched, so the text with characters left over sorts later: "1b"
  // after "1".
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::string Trim(const std::string& text) {
  std::size_t from = text.find_first_not_of(" \t\r\n");
  if (from == std::string::npos) return {};
  std::size_t to = text.find_last_not_of(" \t\r\n");
  return text.substr(from, to - from + 1);
}

} // namespace

int SplashInit::CompareVersions(const std::string& a, const std::string& b) {
  std::vector<std::string> pa = SplitDots(Trim(a)), pb = SplitDots(Trim(b));
  std::size_t n = std::max(pa.size(), pb.size());
  for (std::size_t k = 0; k < n; ++k) {
    // "1.2" against "1.2.0" compares its absent third part as "0", so the two are equal.
    std::string x = k < pa.size() ? pa[k] : "0";
    std::string y = k < pb.size() ? pb[k] : "0";
    if (int c = ComparePart(x, y); c != 0) return c;
  }
  return 0;
}

} // namespace pondle
