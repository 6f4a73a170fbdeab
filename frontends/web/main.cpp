// The playable build: the game in a phone's browser, driven by the page's animation frames.
#include "web/WebGame.h"
#include <emscripten/html5.h>
#include <memory>
#include <string>

namespace {

std::unique_ptr<pondle::web::WebGame> game;
std::string reply; // the last text handed to the page; valid until the next call

EM_BOOL OnAnimationFrame(double nowMs, void*) {
  game->Frame(nowMs);
  return game->Quit() ? EM_FALSE : EM_TRUE;
}

} // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void pondle_web_pointer(int kind, float x, float y) {
  if (game) game->Pointer(kind, x, y);
}

EMSCRIPTEN_KEEPALIVE void pondle_web_visibility(int hidden) {
  if (game) game->SetHidden(hidden != 0);
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_state() {
  reply = game ? game->State() : "null";
  return reply.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_replay(int which) {
  reply = game ? game->Replay(which) : "null";
  return reply.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_watch(const char* text, int speed) {
  reply = game && text ? game->Watch(text, speed) : "no game";
  return reply.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_verify(const char* text) {
  reply = game && text ? game->Verify(text) : "null";
  return reply.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* pondle_web_timings() {
  reply = game ? game->Timings() : "null";
  return reply.c_str();
}

EMSCRIPTEN_KEEPALIVE void pondle_web_config_text(int request, const char* key, const char* text) {
  if (game && key && text) game->RemoteConfig().Arrived(request, key, text);
}

EMSCRIPTEN_KEEPALIVE void pondle_web_config_done(int request, int ok) {
  if (game) game->RemoteConfig().Finished(request, ok != 0);
}

EMSCRIPTEN_KEEPALIVE void pondle_web_http_done(int request, int status, const char* body, const char* retryAfter) {
  if (game && game->ServerTransport())
    game->ServerTransport()->Finished(request, status, body ? body : "", retryAfter ? retryAfter : "");
}
}

int main() {
  game = std::make_unique<pondle::web::WebGame>();
  emscripten_request_animation_frame_loop(OnAnimationFrame, nullptr);
  return 0;
}
