// The playable build: the game in a phone's browser, driven by the page's animation frames.
#include "web/WebBridge.h"
#include "web/WebGame.h"
#include <emscripten/html5.h>
#include <exception>
#include <memory>
#include <string>

namespace {

std::unique_ptr<pondle::web::WebGame> game;
std::string reply; // the last text handed to the page; valid until the next call

// The page's calls into the game: what throws is caught and logged by the game's guard, never left to the page.
template <class Work> void Guarded(Work work) {
  if (game) game->Guard().Event(work);
}

// The same for a call that answers with text: `fallback` when there is no game or the call threw.
template <class Work> const char* GuardedText(Work work, const char* fallback) {
  reply = fallback;
  Guarded([&] { reply = work(); });
  return reply.c_str();
}

EM_BOOL OnAnimationFrame(double nowMs, void*) {
  game->Guard().Frame([nowMs] { game->Frame(nowMs); });
  if (game->Guard().Stopped()) {
    pondle_js_stopped(game->StopMessage().c_str());
    return EM_FALSE;
  }
  return game->Quit() ? EM_FALSE : EM_TRUE;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void pondle_web_pointer(int kind, float x, float y) {
  Guarded([=] { game->Pointer(kind, x, y); });
}

EMSCRIPTEN_KEEPALIVE void pondle_web_press(const char* name) {
  if (name) Guarded([=] { game->Press(name); });
}

EMSCRIPTEN_KEEPALIVE void pondle_web_escape() {
  Guarded([] { game->Escape(); });
}

EMSCRIPTEN_KEEPALIVE void pondle_web_visibility(int hidden) {
  Guarded([=] { game->SetHidden(hidden != 0); });
}

EMSCRIPTEN_KEEPALIVE void pondle_web_page_leaving() {
  Guarded([] { game->KeepGame(); });
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_state() {
  return GuardedText([] { return game->State(); }, "null");
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_replay(int which) {
  return GuardedText([=] { return game->Replay(which); }, "null");
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_watch(const char* text, int speed) {
  return text ? GuardedText([=] { return game->Watch(text, speed); }, "no game") : "no game";
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_verify(const char* text) {
  return text ? GuardedText([=] { return game->Verify(text); }, "null") : "null";
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_timings() {
  return GuardedText([] { return game->Timings(); }, "null");
}

EMSCRIPTEN_KEEPALIVE void pondle_web_config_text(int request, const char* key, const char* text) {
  if (key && text) Guarded([=] { game->RemoteConfig().Arrived(request, key, text); });
}

EMSCRIPTEN_KEEPALIVE void pondle_web_catalogue(const char* tag, const char* text) {
  if (tag) Guarded([=] { game->CatalogueArrived(tag, text); });
}

EMSCRIPTEN_KEEPALIVE void pondle_web_config_done(int request, int ok) {
  Guarded([=] { game->RemoteConfig().Finished(request, ok != 0); });
}

EMSCRIPTEN_KEEPALIVE void pondle_web_http_done(int request, int status, const char* body, const char* retryAfter) {
  Guarded([=] {
    if (game->ServerTransport())
      game->ServerTransport()->Finished(request, status, body ? body : "", retryAfter ? retryAfter : "");
  });
}
}

int main() {
  try {
    game = std::make_unique<pondle::web::WebGame>();
  } catch (const std::exception& e) {
    // Nothing to run: the page says so instead of a game that never draws.
    std::string why = std::string("The game could not start (") + e.what() + "). Reload to try again.";
    pondle_js_stopped(why.c_str());
    return 0;
  }
  emscripten_request_animation_frame_loop(OnAnimationFrame, nullptr);
  return 0;
}
