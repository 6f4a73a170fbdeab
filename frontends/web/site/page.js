// The page's own script, a file rather than inline so that the site's Content-Security-Policy can forbid
// inline scripts. The page's test and measurement hooks: the same snapshot as the headless driver, and frame
// times.
// The loading screen's loops stand still at once for a player who chose less motion on this device (the game
// says so again once it runs).
try {
  var motion = localStorage.getItem('pondle.pref.ReduceMotion');
  if (motion === '1') document.documentElement.classList.add('reduce-motion');
  if (motion === '0') document.documentElement.classList.add('full-motion');
} catch (e) {}

window.pondle = {
  state: function () {
    if (!Module.calledRun) return {scene: null, loading: true};
    return JSON.parse(Module.UTF8ToString(Module._pondle_web_state()));
  },
  timings: function () { return Module.calledRun ? JSON.parse(Module.UTF8ToString(Module._pondle_web_timings())) : null; },
  audio: function () { return Module.pondleAudio ? Module.pondleAudio() : null; },
  // replays: the last finished game's, the running game's as far as it went, the one kept when the page was
  // last hidden (null when there is none); and a replay played by this page's own code
  lastReplay: function () { return window.pondle.replay(0); },
  currentReplay: function () { return window.pondle.replay(1); },
  openReplay: function () { return window.pondle.replay(2); },
  replay: function (which) {
    return Module.calledRun ? JSON.parse(Module.UTF8ToString(Module._pondle_web_replay(which))) : null;
  },
  watchedReplay: function () { return window.pondle.replay(3); },
  // A tester's option: ?replay=last (the last game kept here) or ?replay=URL, &speed=N (1 to 15) plays a
  // replay on screen instead of the game. The outcome of starting it: '' or why it was refused.
  watch: function (text, speed) {
    return Module.UTF8ToString(Module.ccall('pondle_web_watch', 'number', ['string', 'number'], [text, speed || 1]));
  },
  verifyReplay: function (replay) {
    var text = typeof replay === 'string' ? replay : JSON.stringify(replay);
    return JSON.parse(Module.UTF8ToString(Module.ccall('pondle_web_verify', 'number', ['string'], [text])));
  },
  version: '@VERSION@'
};
// The language the game will speak, as it chooses: the one chosen on this device, else the browser's first
// that the game has (a regional tag counts as its language), else English.
var loadTexts = @PAGE_LOAD_TEXTS@;
function pageLanguage() {
  var tags = Object.keys(loadTexts), chosen = null;
  try {
    var setting = parseInt(localStorage.getItem('pondle.pref.Language'), 10);
    chosen = tags.filter(function (tag) { return loadTexts[tag].setting === setting; })[0] || null;
  } catch (e) {}
  var wanted = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ''];
  for (var i = 0; !chosen && i < wanted.length; ++i) {
    var base = String(wanted[i]).toLowerCase().split(/[-_]/)[0];
    chosen = tags.filter(function (tag) { return tag.toLowerCase() === String(wanted[i]).toLowerCase(); })[0] ||
             tags.filter(function (tag) { return tag.toLowerCase().split('-')[0] === base; })[0] || null;
  }
  return chosen || 'en';
}
// The line shown when the module cannot load, in that language.
function loadFailedText() {
  return (loadTexts[pageLanguage()] || loadTexts.en || {text: 'Could not load the game.'}).text;
}
// The module holds English's texts alone: the catalogue of another language is asked for now, while the module
// downloads, and the game takes it as it starts (library.js).
window.pondleCatalogue = (function () {
  var tag = pageLanguage();
  if (tag === 'en') return null;
  var text = fetch('texts/' + encodeURIComponent(tag) + '.json', {credentials: 'same-origin'})
    .then(function (response) { return response.ok ? response.text() : null; })
    .catch(function () { return null; });
  return {tag: tag, text: text};
})();
// The module is fetched here rather than by its script, so the start-up screen can show how much of it
// has arrived; it is still compiled while it streams in.
var wasmBytes = @WASM_BYTES@; // the module's size, uncompressed (what the stream below counts)
var progressBar = document.getElementById('progress');
function showProgress(share) {
  share = Math.max(0, Math.min(1, share));
  progressBar.style.transform = 'scaleX(' + share + ')';
  (window.pondleProgressSeen = window.pondleProgressSeen || []).push(+share.toFixed(3));
}
var Module = {
  instantiateWasm: function (imports, receive) {
    fetch('@MODULE_WASM@', {credentials: 'same-origin'}).then(function (response) {
      if (!response.ok) throw new Error('@MODULE_WASM@: ' + response.status);
      var reader = response.body.getReader(), seen = 0;
      var counted = new ReadableStream({
        pull: function (controller) {
          return reader.read().then(function (part) {
            if (part.done) { controller.close(); return; }
            seen += part.value.length;
            showProgress(0.95 * seen / wasmBytes);
            controller.enqueue(part.value);
          });
        }
      });
      return WebAssembly.instantiateStreaming(new Response(counted, {headers: {'Content-Type': 'application/wasm'}}), imports);
    }).then(function (result) {
      showProgress(1);
      receive(result.instance, result.module);
    }).catch(function (e) {
      console.error('[pondle] the game could not be loaded: ' + e);
      document.getElementById('loading').textContent = loadFailedText();
    });
    return {};
  },
  // the game hides the start-up screen with its first drawn frame; touches reach the game meanwhile
  onRuntimeInitialized: function () {
    document.getElementById('loading').style.pointerEvents = 'none';
    // A tester's option, off in the normal flow: watch a replay (after main has made the game).
    var params = new URLSearchParams(location.search), source = params.get('replay');
    if (!source) return;
    var speed = parseInt(params.get('speed') || '1', 10) || 1;
    var start = function (text) {
      var why = text ? window.pondle.watch(text, speed) : 'no replay to play';
      window.pondle.watching = why || true;
      if (why) console.warn('[pondle] replay not played: ' + why);
    };
    if (source === 'last') {
      setTimeout(function () {
        var last = window.pondle.lastReplay();
        start(last ? JSON.stringify(last) : null);
      }, 0);
    } else {
      fetch(source).then(function (r) { return r.ok ? r.text() : null; }).then(start, function () { start(null); });
    }
  },
  print: function (text) { console.info(text); },
  printErr: function (text) { console.warn(text); }
};
// the buttons of the update notice, the goodbye screen and the stopped game's screen
document.getElementById('update-now').addEventListener('click', function () { location.reload(); });
document.getElementById('update-later').addEventListener('click', function () {
  document.getElementById('update').hidden = true;
});
document.getElementById('play-again').addEventListener('click', function () { location.reload(); });
document.getElementById('reload').addEventListener('click', function () { location.reload(); });
// The configuration documents the game reads, asked for as soon as the game's server is known (while the
// module downloads), not once the module runs.
window.pondleDocuments = [@document_names@];
// The offline copy is made once the menu is drawn: by then the page has loaded every file the copy
// needs, and the worker takes them from the browser's cache instead of downloading them again.
if ('serviceWorker' in navigator && location.protocol !== 'file:') {
  window.addEventListener('pondle-menu-drawn', function () {
    navigator.serviceWorker.register('sw.js')
      .then(function () { return navigator.serviceWorker.ready; })
      .then(function (registration) {
        // the catalogue this page fetched, for the offline copy to keep
        var catalogue = window.pondleCatalogue;
        if (catalogue && registration.active) registration.active.postMessage({keep: 'texts/' + catalogue.tag + '.json'});
      })
      .catch(function (e) { console.info('[pondle] no offline play: ' + e); });
  });
}
