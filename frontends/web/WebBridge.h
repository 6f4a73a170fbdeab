#pragma once
// The JavaScript side of the web front-end (library.js). Each function is implemented there under the
// same name; the comments above each one in library.js repeat these signatures.
#include <cstdint>

extern "C" {

// page
double pondle_js_now_local_ms();  // local wall-clock time, ms since 1970 as if the local zone were UTC
double pondle_js_utc_offset_ms(); // the local zone's offset now: local time minus UTC, ms
double pondle_js_seed();          // 32 random bits from the browser's crypto
void pondle_js_log(int error, const char* text);
// the canvas area: CSS size, device pixel ratio and the safe-area insets (top, right, bottom, left)
void pondle_js_viewport(float* out8);
void pondle_js_open_url(const char* url);
void pondle_js_goodbye();
// the game stopped and cannot go on: the page shows `message` (and logs it) in place of the game
void pondle_js_stopped(const char* message);
void pondle_js_vibrate(int milliseconds); // navigator.vibrate where the browser has it
void pondle_js_mark(const char* name);    // a named moment for the page's measurements
void pondle_js_show_turn(int on);         // shows or hides the page's "turn your phone" screen
void pondle_js_start_screen(int on);      // 0: the page's start-up screen goes, the game's frames show
// the controls a press reaches now, over the canvas as focusable elements: a JSON array of
// {"name", "label", "role": "button"|"switch"|"checkbox", "on", "rect": [x, y, w, h] (CSS pixels of the page),
//  "dialog": title, "inDialog"} in reading order
void pondle_js_controls(const char* json);
int pondle_js_reduced_motion(); // 1 when the browser asks for less motion (prefers-reduced-motion: reduce)
// the page's own animations (its loading screen) follow the game's choice of less motion
void pondle_js_set_reduced_motion(int on);
// a message for the page's polite live region, which a screen reader reads out when it is free
void pondle_js_announce(const char* text);
// a bar offering to load the page again: the game's server plays another version of the game (named)
void pondle_js_offer_update(const char* serverVersion);
// the browser's preferred languages, first first, comma-separated (navigator.languages; the caller frees it)
char* pondle_js_languages();
// the page's own texts in the player's language: a JSON object of "page.*" text ids and their texts
void pondle_js_page_texts(const char* json);
// The catalogue of the player's language, which the page fetched while the module loaded (texts/TAG.json): its
// tag and text as a malloc'd "TAG\nTEXT" (the caller frees it); null when the page fetched none or none came.
char* pondle_js_early_catalogue();
// fetches texts/TAG.json; the page answers with pondle_web_catalogue(tag, text), the text null when none came
void pondle_js_fetch_catalogue(const char* tag);

// the text field over the canvas (an HTML input): one at a time, by id; `code` turns the device's capitals
// and corrections off. Take gives its text as a malloc'd copy (the caller frees it), or null when `id` is not
// open, and sets `keys` to 1 for Enter, 2 for Escape pressed since the last take.
void pondle_js_text_open(int id, const char* text, const char* placeholder, int maxCharacters, int code);
void pondle_js_text_place(int id, float x, float y, float w, float h, float fontPixels);
void pondle_js_text_close(int id);
char* pondle_js_text_take(int id, int* keys);

// local storage; Get writes the value's length and returns a malloc'd copy (or null when absent)
char* pondle_js_storage_get(const char* key);
int pondle_js_storage_set(const char* key, const char* value); // 1 when kept, 0 when the browser refused
void pondle_js_storage_remove(const char* key);
// Set, reporting whether the browser kept the value (1) or refused it (0: storage full, private mode)
int pondle_js_storage_try_set(const char* key, const char* value);

// game services: the server's base URL found when the page loaded ("" for none; the caller frees it)
char* pondle_js_services_url();
// a request to the server, with more headers as "name: value" lines; pondle_web_http_done(request, status, body,
// retryAfter header text) follows, with status 0 when no answer came within timeoutMs
void pondle_js_http(int request, const char* method, const char* url, const char* token, const char* body,
                    const char* headers, int timeoutMs);

// remote configuration: fetches config/<key>.json for each key of a comma-separated list, then calls
// pondle_web_config_text for each document found and pondle_web_config_done(request, anyOk)
void pondle_js_fetch_config(int request, const char* keys, int noCache);

// audio
int pondle_js_audio_has(const char* key);
void pondle_js_audio_upload(const char* key, const float* samples, int count, int sampleRate);
void pondle_js_audio_play_music(const char* key);
void pondle_js_audio_stop_music();
void pondle_js_audio_play_effect(const char* key);
void pondle_js_audio_mute(int music, int mute);

// canvas: coordinates are CSS pixels of the game area
// a frame: the whole canvas is cleared, the margins around the game area may show a blurred backdrop,
// then drawing is clipped to the game area, which is filled with the camera's colour
void pondle_js_frame_begin(float areaX, float areaY, float areaW, float areaH);
void pondle_js_draw_bleed(int id);
void pondle_js_area_begin(float r, float g, float b);
void pondle_js_frame_end();
void pondle_js_texture_upload(int id, const std::uint8_t* rgba, int width, int height);
void pondle_js_texture_release(int id);
void pondle_js_draw_texture(int id, float x, float y, float w, float h, float alpha, int flip);
// nine-slice: the picture's border `slice` (picture pixels) drawn `border` CSS pixels wide
void pondle_js_draw_nine(int id, float x, float y, float w, float h, float slice, float border, float alpha);
// `cover`: fills the rectangle keeping the picture's aspect, cropping what overflows
void pondle_js_draw_cover(int id, float x, float y, float w, float h, float alpha);
void pondle_js_draw_rect(float x, float y, float w, float h, float radius, float r, float g, float b, float a);
// a polyline through `count` points (x, y pairs), its colour running from the first to the second colour
void pondle_js_draw_line(const float* xy, int count, float width, const float* colours8);
// a text laid out in the rectangle at `size`, the whole then drawn `scale` times as large (the rectangle
// is already scaled)
void pondle_js_draw_text(const char* text, float x, float y, float w, float h, float size, float scale, int align,
                         int bold, float r, float g, float b, float a);
void pondle_js_clip_push(float x, float y, float w, float h);
void pondle_js_clip_pop();
}
