// The page side of the web front-end: canvas drawing, input, WebAudio, localStorage and fetch.
// Each function implements the C declaration of frontends/web/WebBridge.h written above it.

mergeInto(LibraryManager.library, {
  $Pondle__postset: 'Pondle.init();',
  $Pondle: {
    canvas: null,
    ctx: null,
    dpr: 1,
    area: [0, 0, 0, 0],
    textures: [],
    audio: null,       // AudioContext, made on the first touch
    clips: {},         // key -> {data: Float32Array, rate, buffer}
    musicGain: null,
    effectsGain: null,
    music: null,       // the playing music source node
    musicKey: null,
    muted: [false, false], // [effects, music]
    fonts: {},
    pageTexts: null, // the page's own texts in the game's language (pondle_js_page_texts)
    labels: null,  // drawn texts by text, size, box and colour (a Map, made by init)
    labelPixels: 0,
    fits: null,    // backdrops scaled to their drawn size (a Map, made by init)
    viewport: null, // the last reading of the window's size, pixel ratio and safe-area insets
    viewportStale: true,

    init: function () {
      Pondle.findServices();
      Pondle.awaitCatalogue();
      Pondle.labels = new Map();
      Pondle.fits = new Map();
      Pondle.nines = new Map();
      Pondle.controls = new Map();
      // what the page's audio is doing, for tests
      Module['pondleAudio'] = function () {
        return {state: Pondle.audio ? Pondle.audio.state : 'locked', music: Pondle.music ? Pondle.musicKey : null,
                musicMuted: Pondle.muted[1], effectsMuted: Pondle.muted[0], clips: Object.keys(Pondle.clips)};
      };
      // how the drawing went, and a check of the partial redraws against a whole one, for tests
      Module['pondleDrawing'] = function () {
        var st = Pondle.stats;
        Pondle.stats = {frames: 0, full: 0, pixels: 0};
        return {frames: st.frames, full: st.full, pixels: st.pixels, density: Pondle.dpr,
                canvas: Pondle.canvas ? [Pondle.canvas.width, Pondle.canvas.height] : null};
      };
      Module['pondleCheckDrawing'] = function () {
        return new Promise(function (resolve) { Pondle.checkNext = resolve; });
      };
      if (typeof document === 'undefined') return;
      var canvas = document.getElementById('game');
      Pondle.canvas = canvas;
      // opaque: the compositor need not blend the page under it
      Pondle.ctx = canvas.getContext('2d', {alpha: false});
      var unlock = function () { Pondle.unlockAudio(); };
      ['touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function (type) {
        window.addEventListener(type, unlock, {capture: true, passive: true});
      });
      Pondle.listenInput(canvas);
      Pondle.listenKeys();
      var stale = function () { Pondle.viewportStale = true; };
      window.addEventListener('resize', stale);
      window.addEventListener('orientationchange', stale);
      if (window.visualViewport) window.visualViewport.addEventListener('resize', stale);
      document.addEventListener('visibilitychange', function () {
        var hidden = document.visibilityState === 'hidden';
        if (Pondle.audio) {
          if (hidden) Pondle.audio.suspend(); else Pondle.audio.resume();
        }
        if (Module['_pondle_web_visibility']) Module['_pondle_web_visibility'](hidden ? 1 : 0);
      });
      // A page closed or left may be gone before it is ever hidden: the game in progress is kept first.
      window.addEventListener('pagehide', function () {
        if (Module['_pondle_web_page_leaving']) Module['_pondle_web_page_leaving']();
      });
    },

    // One pointer from touch and mouse: the first finger down is the pointer until it lifts; the
    // browser's own gestures (scroll, zoom, long-press menu) are switched off on the canvas.
    listenInput: function (canvas) {
      var touchId = null;
      var send = function (kind, x, y) {
        if (Module['_pondle_web_pointer']) Module['_pondle_web_pointer'](kind, x, y);
      };
      var find = function (list) {
        for (var i = 0; i < list.length; i++) if (list[i].identifier === touchId) return list[i];
        return null;
      };
      canvas.addEventListener('touchstart', function (e) {
        e.preventDefault();
        if (touchId !== null) return;
        var t = e.changedTouches[0];
        touchId = t.identifier;
        send(0, t.clientX, t.clientY);
      }, {passive: false});
      canvas.addEventListener('touchmove', function (e) {
        e.preventDefault();
        var t = find(e.changedTouches);
        if (t) send(1, t.clientX, t.clientY);
      }, {passive: false});
      var end = function (e) {
        // The browser's own cancel cannot be prevented; asking logs a console error.
        if (e.cancelable) e.preventDefault();
        var t = find(e.changedTouches);
        if (!t) return;
        touchId = null;
        send(2, t.clientX, t.clientY);
      };
      canvas.addEventListener('touchend', end, {passive: false});
      canvas.addEventListener('touchcancel', end, {passive: false});
      var mouseDown = false;
      canvas.addEventListener('mousedown', function (e) {
        if (e.button !== 0 || touchId !== null) return;
        mouseDown = true;
        send(0, e.clientX, e.clientY);
      });
      window.addEventListener('mousemove', function (e) {
        if (touchId === null) send(1, e.clientX, e.clientY);
      });
      window.addEventListener('mouseup', function (e) {
        if (e.button !== 0 || !mouseDown) return;
        mouseDown = false;
        send(2, e.clientX, e.clientY);
      });
      canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    },

    // The controls over the canvas as the page's own elements, for a keyboard and a screen reader: transparent
    // buttons placed over what they name, which a tap passes through to the canvas. Kept by the control's name
    // (and its place among controls of that name), so that focus stays on a control while it stays.
    controls: null, // a Map, made by init
    keyboardUsed: false, // the last input was a key, not a pointer: a dialog that opens takes the focus
    controlLayer: function () {
      var layer = document.getElementById('controls');
      if (!layer) {
        layer = document.createElement('div');
        layer.id = 'controls';
        document.body.appendChild(layer);
      }
      return layer;
    },
    pressControl: function (name) {
      Pondle.keyboardUsed = true;
      if (Module['ccall']) Module['ccall']('pondle_web_press', null, ['string'], [name]);
    },
    showControls: function (list) {
      var layer = Pondle.controlLayer();
      var focused = document.activeElement;
      var seen = new Map(), kept = new Map(), order = [];
      var dialogTitle = '';
      list.forEach(function (c) {
        var n = (seen.get(c.name) || 0) + 1;
        seen.set(c.name, n);
        var key = c.name + '#' + n;
        var button = Pondle.controls.get(key);
        if (!button) {
          button = document.createElement('button');
          button.type = 'button';
          button.className = 'control';
          button.addEventListener('click', function (e) {
            e.preventDefault();
            Pondle.pressControl(button.dataset.name);
          });
        }
        button.dataset.name = c.name;
        if (button.textContent !== c.label) button.textContent = c.label;
        if (c.role === 'button') {
          button.removeAttribute('role');
          button.removeAttribute('aria-checked');
        } else {
          button.setAttribute('role', c.role);
          button.setAttribute('aria-checked', c.on ? 'true' : 'false');
        }
        var st = button.style;
        st.left = c.rect[0] + 'px';
        st.top = c.rect[1] + 'px';
        st.width = c.rect[2] + 'px';
        st.height = c.rect[3] + 'px';
        if (c.inDialog && !dialogTitle) dialogTitle = c.dialog || ' ';
        button.dataset.dialog = c.inDialog ? '1' : '';
        kept.set(key, button);
        order.push(button);
      });
      Pondle.controls.forEach(function (button, key) { if (!kept.has(key)) button.remove(); });
      Pondle.controls = kept;
      // A dialog's controls stand in an element of their own named by its title; what lies behind it is
      // out of reach until it closes.
      var dialog = document.getElementById('controls-dialog');
      if (dialogTitle) {
        if (!dialog) {
          dialog = document.createElement('div');
          dialog.id = 'controls-dialog';
          dialog.setAttribute('role', 'dialog');
          dialog.setAttribute('aria-modal', 'true');
        }
        if (dialog.getAttribute('aria-label') !== dialogTitle.trim()) dialog.setAttribute('aria-label', dialogTitle.trim());
      } else if (dialog) {
        dialog.remove();
        dialog = null;
      }
      // In reading order; an element is moved only when it is out of place, so a focused one keeps its focus.
      var screenAt = 0, dialogAt = 0;
      order.forEach(function (button) {
        var parent = button.dataset.dialog && dialog ? dialog : layer;
        var index = parent === dialog ? dialogAt++ : screenAt++;
        if (parent.children[index] !== button) parent.insertBefore(button, parent.children[index] || null);
      });
      if (dialog) {
        while (dialog.children.length > dialogAt) dialog.lastChild.remove();
        if (dialog.parentNode !== layer || layer.lastChild !== dialog) layer.appendChild(dialog);
      }
      var elsewhere = focused && focused !== document.body && order.indexOf(focused) < 0 && focused.isConnected;
      if (Pondle.keyboardUsed && !elsewhere && order.indexOf(focused) < 0 && order.length) {
        // The control in focus went (a dialog opened or closed, a scene changed): the first control of what
        // shows now takes the focus, in the dialog when one is open.
        var first = dialog && dialog.firstChild ? dialog.firstChild : order[0];
        try { first.focus({preventScroll: true}); } catch (e) {}
      }
    },
    listenKeys: function () {
      window.addEventListener('keydown', function (e) {
        Pondle.keyboardUsed = true;
        // A text field takes its own Enter and Escape.
        if (e.key !== 'Escape' || e.defaultPrevented) return;
        e.preventDefault();
        if (Module['_pondle_web_escape']) Module['_pondle_web_escape']();
      });
      ['mousedown', 'touchstart'].forEach(function (type) {
        window.addEventListener(type, function () { Pondle.keyboardUsed = false; }, {capture: true, passive: true});
      });
    },

    // The text field over the canvas, while one is open: {id, input, keys}; whether the history entry that the
    // phone's back takes away is in place.
    text: null,
    textHistory: false,
    textBackHeard: false,
    textClose: function () {
      var field = Pondle.text;
      if (!field) return;
      Pondle.text = null;
      field.input.blur();
      field.input.remove();
      // The layout kept while the keyboard was up is read again: the game fits the window as it is now.
      Pondle.viewportStale = true;
    },

    // The catalogue of the player's language, which the page's script asks for while the module downloads
    // (window.pondleCatalogue: {tag, text: a promise of its text, or of null when it does not come}). The game
    // starts once it came, or after 3 s without it (it starts in English and takes the catalogue when it comes).
    catalogues: {},      // tag -> the page's promise of its text, until the game asks for it
    earlyCatalogue: null, // {tag, text} once the page's catalogue came before the game started
    awaitCatalogue: function () {
      var early = typeof window !== 'undefined' && window.pondleCatalogue;
      if (!early || !early.tag || !early.text || typeof early.text.then !== 'function') return;
      Pondle.catalogues[early.tag] = early.text;
      var pending = typeof addRunDependency === 'function';
      if (pending) addRunDependency('pondle-texts');
      var settled = false;
      var settle = function (text) {
        if (settled) return;
        settled = true;
        if (typeof text === 'string') {
          Pondle.earlyCatalogue = {tag: early.tag, text: text};
          delete Pondle.catalogues[early.tag];
        }
        if (pending) removeRunDependency('pondle-texts');
      };
      setTimeout(function () { settle(null); }, 3000);
      early.text.then(settle, function () { settle(null); });
    },

    // The game's server, when the page is served with one: the site says so in services.json
    // ({"server": base URL, relative to the page}); without that file the game keeps its local services.
    // The answer is remembered, so a page reloaded offline still knows it plays online. The game starts
    // once this is known (the lookup runs while the module downloads).
    services: '',
    findServices: function () {
      if (typeof window === 'undefined' || typeof fetch === 'undefined') return;
      var key = 'pondle.net.server', remembered = '';
      try { remembered = window.localStorage.getItem(key) || ''; } catch (e) {}
      var pending = typeof addRunDependency === 'function';
      if (pending) addRunDependency('pondle-services');
      var settled = false;
      var settle = function (url) {
        if (settled) return;
        settled = true;
        Pondle.services = url;
        Pondle.prefetchDocuments();
        if (pending) removeRunDependency('pondle-services');
      };
      var remember = function (url) {
        try { if (url) window.localStorage.setItem(key, url); else window.localStorage.removeItem(key); } catch (e) {}
        return url;
      };
      setTimeout(function () { settle(remembered); }, 3000);
      fetch('services.json', {cache: 'no-store'})
        .then(function (response) {
          if (response.status === 404) return remember('');
          if (!response.ok) return remembered;
          return response.json().then(function (page) {
            var base = page && typeof page.server === 'string' ? page.server : '';
            return remember(base ? new URL(base, window.location.href).href : '');
          });
        })
        .catch(function () { return remembered; })
        .then(settle);
    },

    // Where the page's documents come from: the game server's own when there is one (the set it ranks games
    // by), the site's copies otherwise.
    documentsBase: function () {
      var server = (Pondle.services || '').replace(/\/+$/, '');
      return server ? server + '/v1/config/' : 'config/';
    },
    // The first ask of each document (the page lists them in pondleDocuments), made while the module
    // downloads; the first fetch of the configuration takes these answers instead of asking again.
    prefetched: {},
    prefetchDocuments: function () {
      var base = Pondle.documentsBase();
      ((typeof window !== 'undefined' && window.pondleDocuments) || []).forEach(function (name) {
        var answer = fetch(base + encodeURIComponent(name) + '.json', {cache: 'no-cache'});
        answer.catch(function () {}); // its failure is reported when the fetch of the configuration takes it
        Pondle.prefetched[base + name] = answer;
      });
    },

    unlockAudio: function () {
      var Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      if (!Pondle.audio) {
        Pondle.audio = new Ctx();
        Pondle.musicGain = Pondle.audio.createGain();
        Pondle.effectsGain = Pondle.audio.createGain();
        Pondle.musicGain.gain.value = Pondle.muted[1] ? 0 : 0.55;
        Pondle.effectsGain.gain.value = Pondle.muted[0] ? 0 : 0.9;
        // effects piling up over the music are squeezed rather than clipped
        var master = Pondle.audio.createDynamicsCompressor();
        master.threshold.value = -10;
        master.ratio.value = 6;
        master.connect(Pondle.audio.destination);
        Pondle.musicGain.connect(master);
        Pondle.effectsGain.connect(master);
        if (Pondle.musicKey) Pondle.startMusic(Pondle.musicKey);
      }
      if (Pondle.audio.state === 'suspended' && document.visibilityState !== 'hidden') Pondle.audio.resume();
    },

    buffer: function (key) {
      var clip = Pondle.clips[key];
      if (!clip || !Pondle.audio) return null;
      if (!clip.buffer) {
        clip.buffer = Pondle.audio.createBuffer(1, Math.max(clip.data.length, 1), clip.rate);
        clip.buffer.getChannelData(0).set(clip.data);
      }
      return clip.buffer;
    },

    startMusic: function (key) {
      if (Pondle.music) {
        try { Pondle.music.stop(); } catch (e) {}
        Pondle.music.disconnect();
        Pondle.music = null;
      }
      var buffer = Pondle.buffer(key);
      if (!buffer) return;
      var node = Pondle.audio.createBufferSource();
      node.buffer = buffer;
      node.loop = true;
      node.connect(Pondle.musicGain);
      node.start();
      Pondle.music = node;
    },

    fontFor: function (size, bold) {
      var key = (bold ? 'b' : 'r') + size;
      if (!Pondle.fonts[key])
        Pondle.fonts[key] = (bold ? '800 ' : '600 ') + size + 'px ui-rounded, "Nunito", "Varela Round", ' +
                            '"Trebuchet MS", system-ui, sans-serif';
      return Pondle.fonts[key];
    },

    // The pieces a line may break between: words at spaces and, in Japanese or Chinese, between characters,
    // except before a closing mark or small kana and after an opening bracket. Each piece says whether a space
    // goes before it.
    breakable: function (paragraph) {
      var cjk = /[\u3040-\u30ff\u3400-\u9fff\uf900-\ufaff\uff01-\uff60]/;
      var noStart = /[、。，．・：；！？）」』】〕ー〜ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ!?.,:;)\]%]/;
      var noEnd = /[「『（【〔(\[]/;
      var pieces = [], words = paragraph.split(' ');
      for (var k = 0; k < words.length; k++) {
        var chars = Array.from(words[k]), piece = '', spaced = k > 0;
        for (var c = 0; c < chars.length; c++) {
          var ch = chars[c], before = piece ? chars[c - 1] : '';
          if (piece && (cjk.test(ch) || cjk.test(before)) && !noStart.test(ch) && !noEnd.test(before)) {
            pieces.push({text: piece, space: spaced});
            piece = '';
            spaced = false;
          }
          piece += ch;
        }
        pieces.push({text: piece, space: spaced});
      }
      return pieces;
    },

    // Lays a text out in a w x h box (words wrap; a text still too tall shrinks, down to 60 % but never below
    // the 12 CSS px a phone's reader needs, overflowing its box instead) and draws it
    // once into its own canvas, with room around the box for its rim and for lines that overflow.
    renderLabel: function (text, w, h, size, align, bold, r, g, b, dpr) {
      var measure = Pondle.measureCtx || (Pondle.measureCtx = document.createElement('canvas').getContext('2d'));
      var paragraphs = text.split('\n'), lines = [], lineHeight, floor = Math.max(1, size * 0.6, Math.min(size, 12));
      size = Math.max(1, Math.round(size * 10) / 10);
      for (;;) {
        measure.font = Pondle.fontFor(size, bold);
        lines = [];
        for (var p = 0; p < paragraphs.length; p++) {
          var pieces = Pondle.breakable(paragraphs[p]), line = '';
          for (var k = 0; k < pieces.length; k++) {
            var next = line ? line + (pieces[k].space ? ' ' : '') + pieces[k].text : pieces[k].text;
            if (line && w > 0 && measure.measureText(next).width > w) { lines.push(line); line = pieces[k].text; }
            else line = next;
          }
          lines.push(line);
        }
        lineHeight = size * 1.18;
        if (h <= 0 || lines.length * lineHeight <= h * 1.1 || size <= floor) break;
        size = Math.max(floor, Math.round(size * 0.9 * 10) / 10);
      }
      var pad = Math.ceil(size * 0.25) + 2;
      var over = Math.max(0, (lines.length * lineHeight - h) / 2);
      var width = Math.max(1, w) + 2 * pad, height = Math.max(1, h) + 2 * (pad + over);
      var canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.ceil(width * dpr));
      canvas.height = Math.max(1, Math.ceil(height * dpr));
      var ctx = canvas.getContext('2d');
      ctx.scale(dpr, dpr);
      ctx.font = Pondle.fontFor(size, bold);
      ctx.textBaseline = 'middle';
      ctx.textAlign = align === 0 ? 'left' : align === 2 ? 'right' : 'center';
      var tx = pad + (align === 0 ? 0 : align === 2 ? w : w / 2);
      var top = pad + over + h / 2 - lineHeight * (lines.length - 1) / 2;
      var light = r + g + b > 1.8;
      for (var i = 0; i < lines.length; i++) {
        var ty = top + i * lineHeight;
        if (light) { // light text gets a dark rim so it reads on any art
          ctx.lineJoin = 'round';
          ctx.lineWidth = Math.max(2, size * 0.14);
          ctx.strokeStyle = 'rgba(20,36,60,0.75)';
          ctx.strokeText(lines[i], tx, ty, w > 0 ? w : undefined);
        }
        ctx.fillStyle = Pondle.rgba(r, g, b, 1);
        ctx.fillText(lines[i], tx, ty, w > 0 ? w : undefined);
      }
      // whether every line is whole inside the box: none squeezed to its width, none below or above it
      var fits = lines.length * lineHeight <= h * 1.1 + 0.5;
      measure.font = Pondle.fontFor(size, bold);
      for (var f = 0; f < lines.length && fits; f++) fits = w <= 0 || measure.measureText(lines[f]).width <= w + 0.5;
      return {canvas: canvas, left: pad, top: pad + over, width: width, height: height, size: size, fits: fits};
    },

    // A backdrop scaled once to the size it is drawn at, so each frame copies it without scaling.
    fitted: function (tex, id, sx, sy, sw, sh, w, h) {
      var dw = Math.max(1, Math.round(w * Pondle.dpr)), dh = Math.max(1, Math.round(h * Pondle.dpr));
      var key = id + ':' + dw + 'x' + dh;
      var hit = Pondle.fits.get(key);
      if (!hit) {
        if (Pondle.fits.size > 8) Pondle.fits.clear();
        hit = document.createElement('canvas');
        hit.width = dw;
        hit.height = dh;
        var c = hit.getContext('2d');
        c.imageSmoothingQuality = 'high';
        c.drawImage(tex, sx, sy, sw, sh, 0, 0, dw, dh);
        Pondle.fits.set(key, hit);
      }
      return hit;
    },

    // the backing store's device pixels per CSS pixel
    density: function () { return Math.min(window.devicePixelRatio || 1, Pondle.maxDensity); },
    maxDensity: 2,
    items: [],
    clipStack: [], // the masks open while a frame is recorded (rectangles, innermost last)
    drawn: null,     // the last frame drawn: {items, fill, bleed}
    checkNext: null, // a test's callback: the next frame is also drawn whole elsewhere and compared
    stats: {frames: 0, full: 0, pixels: 0},

    // One drawing of the frame: `key` names everything its pixels depend on, (x0, y0)-(x1, y1) bounds them
    // (CSS px of the game area), `paint` draws it on a context set up for the game area.
    record: function (key, x0, y0, x1, y1, paint) {
      var clip = Pondle.clipStack.length ? Pondle.clipStack[Pondle.clipStack.length - 1] : null;
      if (clip) {
        x0 = Math.max(x0, clip[0]); y0 = Math.max(y0, clip[1]); x1 = Math.min(x1, clip[2]); y1 = Math.min(y1, clip[3]);
        if (x1 <= x0 || y1 <= y0) return;
        key += '@' + clip.join();
      }
      Pondle.items.push({key: key, x0: x0, y0: y0, x1: x1, y1: y1, clip: clip, paint: paint});
    },

    // The device-pixel regions where the frame `items` differs from `before`: an item of either frame with no
    // counterpart in the other (the same key, in the same order relative to the other matched items) dirties
    // its bounds. Outside those regions every pixel is covered by the same drawings in the same order.
    damage: function (before, items) {
      var byKey = new Map();
      for (var i = 0; i < before.length; i++) {
        var list = byKey.get(before[i].key);
        if (!list) byKey.set(before[i].key, list = []);
        list.push(i);
      }
      var matched = new Uint8Array(before.length), lastMatch = -1, dirty = [];
      for (var j = 0; j < items.length; j++) {
        var candidates = byKey.get(items[j].key), hit = -1;
        if (candidates)
          while (candidates.length) {
            var k = candidates.shift();
            if (k > lastMatch) { hit = k; break; }
          }
        if (hit >= 0) { matched[hit] = 1; lastMatch = hit; }
        else dirty.push(items[j]);
      }
      for (var m = 0; m < before.length; m++) if (!matched[m]) dirty.push(before[m]);
      var dpr = Pondle.dpr, a = Pondle.area;
      var ax = Math.round(a[0] * dpr), ay = Math.round(a[1] * dpr);
      var aw = Math.round(a[2] * dpr), ah = Math.round(a[3] * dpr);
      var rects = [];
      for (var d = 0; d < dirty.length; d++) {
        var it = dirty[d];
        // whole device pixels, one more each way for smoothing at the edges
        var r = [Math.max(ax, Math.floor((it.x0 + a[0]) * dpr) - 1), Math.max(ay, Math.floor((it.y0 + a[1]) * dpr) - 1),
                 Math.min(ax + aw, Math.ceil((it.x1 + a[0]) * dpr) + 1), Math.min(ay + ah, Math.ceil((it.y1 + a[1]) * dpr) + 1)];
        if (r[2] > r[0] && r[3] > r[1]) rects.push(r);
      }
      // overlapping or touching regions merge; many small ones become their bounding box
      for (var merged = true; merged;) {
        merged = false;
        for (var p = 0; p < rects.length && !merged; p++)
          for (var q = p + 1; q < rects.length; q++) {
            var u = rects[p], v = rects[q];
            if (u[0] <= v[2] + 8 && v[0] <= u[2] + 8 && u[1] <= v[3] + 8 && v[1] <= u[3] + 8) {
              rects[p] = [Math.min(u[0], v[0]), Math.min(u[1], v[1]), Math.max(u[2], v[2]), Math.max(u[3], v[3])];
              rects.splice(q, 1);
              merged = true;
              break;
            }
          }
      }
      if (rects.length > 24) {
        var box = rects.reduce(function (b, r) {
          return [Math.min(b[0], r[0]), Math.min(b[1], r[1]), Math.max(b[2], r[2]), Math.max(b[3], r[3])];
        });
        rects = [box];
      }
      var area = 0;
      for (var z = 0; z < rects.length; z++) area += (rects[z][2] - rects[z][0]) * (rects[z][3] - rects[z][1]);
      return {rects: rects, area: area};
    },

    // Draws the items of `frame` that reach into the device-pixel rectangle `box` (null: the whole area).
    paintItems: function (ctx, frame, box) {
      var dpr = Pondle.dpr, a = Pondle.area;
      ctx.setTransform(dpr, 0, 0, dpr, a[0] * dpr, a[1] * dpr);
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = 'high';
      ctx.fillStyle = frame.fill;
      ctx.globalAlpha = 1;
      if (box) ctx.fillRect(box[0] / dpr - a[0], box[1] / dpr - a[1], (box[2] - box[0]) / dpr, (box[3] - box[1]) / dpr);
      else ctx.fillRect(0, 0, a[2], a[3]);
      for (var i = 0; i < frame.items.length; i++) {
        var it = frame.items[i];
        if (box && ((it.x1 + a[0]) * dpr <= box[0] || (it.x0 + a[0]) * dpr >= box[2] ||
                    (it.y1 + a[1]) * dpr <= box[1] || (it.y0 + a[1]) * dpr >= box[3])) continue;
        if (it.clip) {
          ctx.save();
          ctx.beginPath();
          ctx.rect(it.clip[0], it.clip[1], it.clip[2] - it.clip[0], it.clip[3] - it.clip[1]);
          ctx.clip();
          it.paint(ctx);
          ctx.restore();
        } else {
          it.paint(ctx);
        }
      }
      ctx.globalAlpha = 1;
    },

    paintRegion: function (frame, box) {
      var ctx = Pondle.ctx;
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.beginPath();
      ctx.rect(box[0], box[1], box[2] - box[0], box[3] - box[1]);
      ctx.clip();
      Pondle.paintItems(ctx, frame, box);
      ctx.restore();
    },

    // The whole canvas: the margins (a blurred copy of the backdrop where the screen is wider than the
    // layout's shapes), then the game area, clipped to it.
    paintAll: function (frame, target) {
      var ctx = target || Pondle.ctx, canvas = Pondle.canvas, a = Pondle.area, dpr = Pondle.dpr;
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
      ctx.fillStyle = '#0b3348';
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      if (frame.bleed) Pondle.paintBleed(ctx, frame.bleed);
      ctx.beginPath();
      ctx.rect(Math.round(a[0] * dpr), Math.round(a[1] * dpr), Math.round(a[2] * dpr), Math.round(a[3] * dpr));
      ctx.clip();
      Pondle.paintItems(ctx, frame, null);
      ctx.restore();
    },

    paintBleed: function (ctx, id) {
      var tex = Pondle.textures[id], canvas = Pondle.canvas, a = Pondle.area, dpr = Pondle.dpr;
      // only when there are margins to fill; the blurred copy is made once per backdrop and canvas size
      if (!tex || (a[0] < 1 && a[1] < 1 && a[2] >= window.innerWidth - 1 && a[3] >= window.innerHeight - 1)) return;
      var key = id + ':' + canvas.width + 'x' + canvas.height;
      if (Pondle.bleedKey !== key) {
        var small = document.createElement('canvas');
        small.width = Math.max(1, Math.round(canvas.width / 8));
        small.height = Math.max(1, Math.round(canvas.height / 8));
        var sctx = small.getContext('2d');
        var scale = Math.max(small.width / tex.width, small.height / tex.height);
        sctx.filter = 'blur(3px) brightness(0.7)';
        sctx.drawImage(tex, (small.width - tex.width * scale) / 2, (small.height - tex.height * scale) / 2,
                       tex.width * scale, tex.height * scale);
        var full = document.createElement('canvas');
        full.width = canvas.width;
        full.height = canvas.height;
        full.getContext('2d').drawImage(small, 0, 0, full.width, full.height);
        Pondle.bleed = full;
        Pondle.bleedKey = key;
      }
      ctx.drawImage(Pondle.bleed, 0, 0);
    },

    // For tests: the frame drawn whole on a canvas of its own, compared with what the partial redraws left
    // on the page's canvas; gives the number of device pixels of the game area that differ visibly.
    compareWithFull: function (frame) {
      var canvas = Pondle.canvas, copy = document.createElement('canvas');
      copy.width = canvas.width;
      copy.height = canvas.height;
      var cctx = copy.getContext('2d', {alpha: false});
      Pondle.paintAll(frame, cctx);
      var a = Pondle.area, dpr = Pondle.dpr;
      var x = Math.round(a[0] * dpr), y = Math.round(a[1] * dpr), w = Math.round(a[2] * dpr), h = Math.round(a[3] * dpr);
      var mine = Pondle.ctx.getImageData(x, y, w, h).data, whole = cctx.getImageData(x, y, w, h).data;
      var differing = 0, worst = 0;
      for (var i = 0; i < mine.length; i += 4) {
        var d = Math.max(Math.abs(mine[i] - whole[i]), Math.abs(mine[i + 1] - whole[i + 1]), Math.abs(mine[i + 2] - whole[i + 2]));
        if (d > worst) worst = d;
        if (d > 24) differing++;
      }
      return {differing: differing, worst: worst, pixels: w * h};
    },

    // A nine-slice picture put together once at the device size it is drawn at (dx, dy: the pieces' edges
    // in CSS px), so a panel costs one unscaled copy a frame instead of nine scaled ones.
    nine: function (tex, id, s, dx, dy) {
      var dpr = Pondle.dpr, ox = Pondle.area[0], oy = Pondle.area[1];
      var px = dx.map(function (v) { return Math.round((v + ox) * dpr); });
      var py = dy.map(function (v) { return Math.round((v + oy) * dpr); });
      var key = id + ':' + s + ':' + (px[1] - px[0]) + ',' + (px[2] - px[0]) + ',' + (px[3] - px[0]) + ':' +
                (py[1] - py[0]) + ',' + (py[2] - py[0]) + ',' + (py[3] - py[0]);
      var hit = Pondle.nines.get(key);
      if (hit) return hit;
      if (Pondle.nines.size > 24) Pondle.nines.clear();
      hit = document.createElement('canvas');
      hit.width = Math.max(1, px[3] - px[0]);
      hit.height = Math.max(1, py[3] - py[0]);
      var c = hit.getContext('2d');
      c.imageSmoothingQuality = 'high';
      var tw = tex.width, th = tex.height, sx = [0, s, tw - s, tw], sy = [0, s, th - s, th];
      for (var j = 0; j < 3; j++)
        for (var i = 0; i < 3; i++) {
          var sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j], dw = px[i + 1] - px[i], dh = py[j + 1] - py[j];
          if (sw > 0 && sh > 0 && dw > 0 && dh > 0) c.drawImage(tex, sx[i], sy[j], sw, sh, px[i] - px[0], py[j] - py[0], dw, dh);
        }
      Pondle.nines.set(key, hit);
      return hit;
    },
    nines: null, // nine-slice pictures put together (a Map, made by init)

    rgba: function (r, g, b, a) {
      return 'rgba(' + Math.round(r * 255) + ',' + Math.round(g * 255) + ',' + Math.round(b * 255) + ',' + a + ')';
    },
  },

  // double pondle_js_now_local_ms();
  pondle_js_now_local_ms__deps: ['$Pondle'],
  pondle_js_now_local_ms: function () {
    var now = new Date();
    return now.getTime() - now.getTimezoneOffset() * 60000;
  },

  // double pondle_js_utc_offset_ms();
  pondle_js_utc_offset_ms: function () {
    return -new Date().getTimezoneOffset() * 60000;
  },

  // double pondle_js_seed();
  pondle_js_seed: function () {
    var word = new Uint32Array(1);
    if (typeof crypto !== 'undefined' && crypto.getRandomValues) crypto.getRandomValues(word);
    else word[0] = (Math.random() * 4294967296) >>> 0;
    return word[0];
  },

  // void pondle_js_log(int error, const char* text);
  pondle_js_log: function (error, text) {
    var line = UTF8ToString(text);
    if (error) console.warn('[pondle] ' + line); else console.info('[pondle] ' + line);
  },

  // void pondle_js_viewport(float* out8);
  pondle_js_viewport__deps: ['$Pondle'],
  pondle_js_viewport: function (out) {
    // read again only after the window changed: the safe-area probe costs a style pass
    if (!Pondle.viewport || Pondle.viewportStale) {
      var probe = document.getElementById('safe-area');
      var inset = [0, 0, 0, 0];
      if (probe) {
        var style = getComputedStyle(probe);
        inset = [parseFloat(style.paddingTop) || 0, parseFloat(style.paddingRight) || 0,
                 parseFloat(style.paddingBottom) || 0, parseFloat(style.paddingLeft) || 0];
      }
      var height = window.innerHeight;
      // A phone's keyboard opened for the text field takes the lower part of the window: the game keeps its
      // layout under it (the fields sit in the upper half) rather than shrink while the player types.
      if (Pondle.text && Pondle.viewport && Pondle.viewport[0] === window.innerWidth && height < Pondle.viewport[1])
        height = Pondle.viewport[1];
      Pondle.viewport = [window.innerWidth, height, Pondle.density(),
                         inset[0], inset[1], inset[2], inset[3], 0];
      Pondle.viewportStale = false;
    }
    for (var i = 0; i < 8; i++) HEAPF32[(out >> 2) + i] = Pondle.viewport[i];
  },

  // void pondle_js_open_url(const char* url);
  pondle_js_open_url: function (url) {
    var href = UTF8ToString(url);
    // only links the page can follow; anything else (a store link on a desktop) is only logged
    if (/^(https?:|market:)/i.test(href)) window.open(href, '_blank', 'noopener');
    else console.info('[pondle] not opening ' + href);
  },

  // void pondle_js_vibrate(int milliseconds);
  pondle_js_vibrate: function (milliseconds) {
    try { if (navigator.vibrate) navigator.vibrate(milliseconds); } catch (e) {}
  },

  // void pondle_js_goodbye();
  pondle_js_goodbye__deps: ['$Pondle'],
  pondle_js_goodbye: function () {
    if (Pondle.music) { try { Pondle.music.stop(); } catch (e) {} }
    if (Pondle.audio) Pondle.audio.suspend();
    var bye = document.getElementById('goodbye');
    if (bye) bye.hidden = false;
    if (Pondle.canvas) Pondle.canvas.style.visibility = 'hidden';
  },

  // void pondle_js_stopped(const char* message);
  pondle_js_stopped__deps: ['$Pondle'],
  pondle_js_stopped: function (message) {
    var text = UTF8ToString(message);
    console.error('[pondle] ' + text);
    if (Pondle.music) { try { Pondle.music.stop(); } catch (e) {} }
    if (Pondle.audio) Pondle.audio.suspend();
    var stopped = document.getElementById('stopped');
    if (stopped) {
      document.getElementById('stopped-text').textContent = text;
      stopped.hidden = false;
    }
    var loading = document.getElementById('loading');
    if (loading) loading.hidden = true;
    if (Pondle.canvas) Pondle.canvas.style.visibility = 'hidden';
  },

  // void pondle_js_mark(const char* name);
  pondle_js_mark: function (name) {
    var mark = UTF8ToString(name);
    window.pondleMarks = window.pondleMarks || {};
    window.pondleMarks[mark] = performance.now();
    window.dispatchEvent(new Event(mark));
  },

  // void pondle_js_start_screen(int on);
  pondle_js_start_screen: function (on) {
    var loading = document.getElementById('loading');
    if (loading) loading.hidden = !on;
  },

  // char* pondle_js_languages();
  pondle_js_languages: function () {
    var list = (navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ''])
                   .join(',');
    var size = lengthBytesUTF8(list) + 1, out = _malloc(size);
    stringToUTF8(list, out, size);
    return out;
  },

  // char* pondle_js_early_catalogue();
  pondle_js_early_catalogue__deps: ['$Pondle'],
  pondle_js_early_catalogue: function () {
    var early = Pondle.earlyCatalogue;
    Pondle.earlyCatalogue = null;
    if (!early) return 0;
    var text = early.tag + '\n' + early.text, size = lengthBytesUTF8(text) + 1, out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
  },

  // void pondle_js_fetch_catalogue(const char* tag);
  // The page's own ask when it is still under way or came empty-handed (then asked once more), else a new one.
  pondle_js_fetch_catalogue__deps: ['$Pondle'],
  pondle_js_fetch_catalogue: function (tagPointer) {
    var tag = UTF8ToString(tagPointer);
    var ask = function () {
      return fetch('texts/' + encodeURIComponent(tag) + '.json', {credentials: 'same-origin'})
        .then(function (response) {
          if (!response.ok) throw new Error('HTTP ' + response.status);
          return response.text();
        })
        .catch(function (e) {
          console.warn('[pondle] fetching texts/' + tag + '.json failed: ' + e);
          return null;
        });
    };
    var early = Pondle.catalogues[tag];
    delete Pondle.catalogues[tag];
    (early ? early.then(function (text) { return typeof text === 'string' ? text : ask(); }, ask) : ask())
      .then(function (text) {
        ccall('pondle_web_catalogue', null, ['string', 'string'], [tag, typeof text === 'string' ? text : null]);
      });
  },

  // void pondle_js_page_texts(const char* json);
  // The page's own screens in the game's language: the first text of each screen, its small print and buttons.
  pondle_js_page_texts__deps: ['$Pondle'],
  pondle_js_page_texts: function (json) {
    var t = JSON.parse(UTF8ToString(json));
    Pondle.pageTexts = t;
    if (t['@lang']) document.documentElement.lang = t['@lang'];
    var lead = function (id, text) { // the screen's own line: its first text that is not blank
      var el = document.getElementById(id);
      if (!el || !text) return;
      for (var n = el.firstChild; n; n = n.nextSibling)
        if (n.nodeType === 3 && n.nodeValue.trim()) { n.nodeValue = text; return; }
    };
    var set = function (selector, text) {
      var el = document.querySelector(selector);
      if (el && text) el.textContent = text;
    };
    lead('turn', t['page.turn.title']);
    set('#turn small', t['page.turn.text']);
    lead('goodbye', t['page.goodbye.title']);
    set('#goodbye small', t['page.goodbye.text']);
    set('#play-again', t['page.goodbye.again']);
    lead('stopped', t['page.stopped.title']);
    set('#reload', t['page.reload']);
    set('#update-now', t['page.update.now']);
    set('#update-later', t['page.update.later']);
  },

  // void pondle_js_offer_update(const char* serverVersion);
  // The game's server plays another version of the game: a bar offers to load the page again, which fetches
  // the current build (the service worker asks the network first).
  pondle_js_offer_update: function (serverVersion) {
    var bar = document.getElementById('update');
    if (!bar) return;
    var version = UTF8ToString(serverVersion);
    var t = Pondle.pageTexts || {};
    document.getElementById('update-text').textContent =
        version ? (t['page.update.text'] || 'The server plays Pondle {version}. Update to send your games.')
                      .replace('{version}', version)
                : (t['page.update.otherVersion'] || 'The server plays Pondle in another version. Update to send your games.');
    bar.hidden = false;
  },

  // void pondle_js_controls(const char* json);
  pondle_js_controls__deps: ['$Pondle'],
  pondle_js_controls: function (json) {
    var list;
    try { list = JSON.parse(UTF8ToString(json)); } catch (e) { return; }
    if (Array.isArray(list)) Pondle.showControls(list);
  },

  // void pondle_js_announce(const char* text);
  // A log the screen reader reads politely: each message its own line, the last few kept.
  pondle_js_announce: function (text) {
    var region = document.getElementById('announcements');
    if (!region) return;
    var line = document.createElement('div');
    line.textContent = UTF8ToString(text);
    region.appendChild(line);
    while (region.childElementCount > 5) region.firstElementChild.remove();
  },

  // int pondle_js_reduced_motion();
  pondle_js_reduced_motion: function () {
    try { return window.matchMedia && matchMedia('(prefers-reduced-motion: reduce)').matches ? 1 : 0; } catch (e) { return 0; }
  },

  // void pondle_js_set_reduced_motion(int on);
  pondle_js_set_reduced_motion: function (on) {
    document.documentElement.classList.toggle('reduce-motion', !!on);
    document.documentElement.classList.toggle('full-motion', !on);
  },

  // void pondle_js_show_turn(int on);
  pondle_js_show_turn: function (on) {
    var turn = document.getElementById('turn');
    if (turn) turn.hidden = !on;
  },

  // void pondle_js_text_open(int id, const char* text, const char* placeholder, int maxCharacters, int code);
  // The game's text field as an input over the canvas: the phone's keyboard types into it. Enter and Escape are
  // kept for the game to take; the input goes when the field closes, focus and all.
  pondle_js_text_open__deps: ['$Pondle'],
  pondle_js_text_open: function (id, text, placeholder, maxCharacters, code) {
    Pondle.textClose();
    var input = document.createElement('input');
    input.type = 'text';
    input.id = 'text-field';
    input.value = UTF8ToString(text);
    input.placeholder = UTF8ToString(placeholder);
    input.maxLength = maxCharacters;
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.setAttribute('autocorrect', 'off');
    input.setAttribute('autocapitalize', code ? 'off' : 'sentences');
    input.setAttribute('enterkeyhint', code ? 'go' : 'done');
    input.setAttribute('aria-label', input.placeholder);
    var st = input.style;
    st.position = 'fixed';
    st.boxSizing = 'border-box';
    st.margin = '0';
    st.padding = '0 10px';
    st.border = '3px solid #3fa7d6';
    st.borderRadius = '14px';
    st.background = '#fff';
    st.color = '#5b3a1e';
    st.textAlign = 'center';
    st.outline = 'none';
    st.zIndex = '5';
    st.userSelect = st.webkitUserSelect = 'text';
    st.touchAction = 'manipulation';
    st.fontFamily = 'ui-rounded, "Nunito", "Trebuchet MS", system-ui, sans-serif';
    st.fontWeight = '700';
    var field = {id: id, input: input, keys: 0};
    input.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') { e.preventDefault(); field.keys |= 1; }
      else if (e.key === 'Escape') { e.preventDefault(); field.keys |= 2; }
    });
    Pondle.text = field;
    document.body.appendChild(input);
    // The phone's back button cancels the field as Escape does: the field stands on a history entry of its
    // own, which a back takes away instead of leaving the page. The entry is kept after the field closes (a
    // back then only uses it up), so that no back of ours can race with the next field's.
    if (!Pondle.textHistory && window.history && history.pushState) {
      try {
        history.pushState({pondleText: true}, '');
        Pondle.textHistory = true;
      } catch (e) {}
    }
    if (!Pondle.textBackHeard) {
      Pondle.textBackHeard = true;
      window.addEventListener('popstate', function (e) {
        if (e.state && e.state.pondleText) return; // forward again onto the field's entry
        Pondle.textHistory = false;
        if (Pondle.text) Pondle.text.keys |= 2;
      });
    }
  },

  // void pondle_js_text_place(int id, float x, float y, float w, float h, float fontPixels);
  pondle_js_text_place__deps: ['$Pondle'],
  pondle_js_text_place: function (id, x, y, w, h, fontPixels) {
    var field = Pondle.text;
    if (!field || field.id !== id) return;
    var st = field.input.style;
    st.left = x + 'px';
    st.top = y + 'px';
    st.width = w + 'px';
    st.height = h + 'px';
    st.fontSize = Math.max(fontPixels, 16) + 'px'; // below 16 px a phone zooms the page in on focus
    if (!field.placed) {
      field.placed = true;
      try { field.input.focus({preventScroll: true}); } catch (e) {}
    }
  },

  // void pondle_js_text_close(int id);
  pondle_js_text_close__deps: ['$Pondle'],
  pondle_js_text_close: function (id) {
    if (Pondle.text && Pondle.text.id === id) Pondle.textClose();
  },

  // char* pondle_js_text_take(int id, int* keys);
  pondle_js_text_take__deps: ['$Pondle'],
  pondle_js_text_take: function (id, keys) {
    var field = Pondle.text;
    if (!field || field.id !== id) { HEAP32[keys >> 2] = 0; return 0; }
    HEAP32[keys >> 2] = field.keys;
    field.keys = 0;
    var value = field.input.value;
    var size = lengthBytesUTF8(value) + 1;
    var ptr = _malloc(size);
    stringToUTF8(value, ptr, size);
    return ptr;
  },

  // char* pondle_js_storage_get(const char* key);
  pondle_js_storage_get: function (key) {
    var value = null;
    try { value = window.localStorage.getItem(UTF8ToString(key)); } catch (e) {}
    if (value === null) return 0;
    var size = lengthBytesUTF8(value) + 1;
    var ptr = _malloc(size);
    stringToUTF8(value, ptr, size);
    return ptr;
  },

  // int pondle_js_storage_set(const char* key, const char* value);
  pondle_js_storage_set: function (key, value) {
    // a full or disabled store throws (QuotaExceededError, SecurityError): the caller learns of it
    try { window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); return 1; }
    catch (e) { console.warn('[pondle] local storage refused a write: ' + e); return 0; }
  },

  // void pondle_js_storage_remove(const char* key);
  pondle_js_storage_remove: function (key) {
    try { window.localStorage.removeItem(UTF8ToString(key)); } catch (e) {}
  },

  // int pondle_js_storage_try_set(const char* key, const char* value);
  pondle_js_storage_try_set: function (key, value) {
    try { window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); return 1; }
    catch (e) { console.warn('[pondle] local storage refused a write: ' + e); return 0; }
  },

  // char* pondle_js_services_url();
  pondle_js_services_url__deps: ['$Pondle'],
  pondle_js_services_url: function () {
    var url = Pondle.services || '';
    var size = lengthBytesUTF8(url) + 1;
    var ptr = _malloc(size);
    stringToUTF8(url, ptr, size);
    return ptr;
  },

  // void pondle_js_http(int request, const char* method, const char* url, const char* token, const char* body,
  //                     const char* headers, int timeoutMs);
  pondle_js_http: function (request, method, url, token, body, more, timeoutMs) {
    method = UTF8ToString(method);
    url = UTF8ToString(url);
    token = UTF8ToString(token);
    body = UTF8ToString(body);
    var headers = {};
    if (token) headers['Authorization'] = 'Bearer ' + token;
    if (body) headers['Content-Type'] = 'application/json';
    UTF8ToString(more).split('\n').forEach(function (line) { // "name: value" lines from the game
      var colon = line.indexOf(': ');
      if (colon > 0) headers[line.slice(0, colon)] = line.slice(colon + 2);
    });
    var controller = typeof AbortController !== 'undefined' ? new AbortController() : null;
    var finished = false;
    var finish = function (status, text, retryAfter) {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      ccall('pondle_web_http_done', null, ['number', 'number', 'string', 'string'], [request, status, text, retryAfter]);
    };
    var timer = setTimeout(function () {
      if (controller) controller.abort();
      finish(0, '', '');
    }, timeoutMs);
    fetch(url, {method: method, headers: headers, body: body || undefined, cache: 'no-store', credentials: 'omit',
                signal: controller ? controller.signal : undefined})
      .then(function (response) {
        var retryAfter = response.headers.get('Retry-After') || ''; // read by the game, as natively
        return response.text().then(function (text) { finish(response.status, text, retryAfter); });
      })
      .catch(function () { finish(0, '', ''); });
  },

  // void pondle_js_fetch_config(int request, const char* keys, int noCache);
  // With a game server the documents are the server's own (SERVER/v1/config/NAME.json): the set it ranks games
  // by, so a game played here is never played on other documents than the ones it is verified with. The site's
  // config/ copies are for a page without a server, and for one whose server does not answer at all.
  pondle_js_fetch_config__deps: ['$Pondle'],
  pondle_js_fetch_config: function (request, keys, noCache) {
    var names = UTF8ToString(keys).split(',');
    // {reached: some answer came, arrived: some document came}
    var fetchSet = function (base) {
      var got = {reached: false, arrived: false};
      return Promise.all(names.map(function (name) {
        var early = Pondle.prefetched[base + name];
        delete Pondle.prefetched[base + name];
        return (early || fetch(base + encodeURIComponent(name) + '.json', {cache: noCache ? 'no-cache' : 'default'}))
          .then(function (response) {
            got.reached = true;
            return response.ok ? response.text() : null;
          })
          .then(function (text) {
            if (text === null) return;
            got.arrived = true;
            ccall('pondle_web_config_text', null, ['number', 'string', 'string'], [request, name, text]);
          })
          .catch(function (e) { console.warn('[pondle] fetching ' + base + name + '.json failed: ' + e); });
      })).then(function () { return got; });
    };
    var base = Pondle.documentsBase();
    (base !== 'config/' ? fetchSet(base) : Promise.resolve(null))
      .then(function (got) {
        if (got && got.arrived) return got;
        if (got) console.info('[pondle] the game server sent no documents; the game plays on the site\'s copies');
        return fetchSet('config/');
      })
      .then(function (got) { Module['_pondle_web_config_done'](request, got.reached ? 1 : 0); });
  },

  // int pondle_js_audio_has(const char* key);
  pondle_js_audio_has__deps: ['$Pondle'],
  pondle_js_audio_has: function (key) { return Pondle.clips[UTF8ToString(key)] ? 1 : 0; },

  // void pondle_js_audio_upload(const char* key, const float* samples, int count, int sampleRate);
  pondle_js_audio_upload__deps: ['$Pondle'],
  pondle_js_audio_upload: function (key, samples, count, rate) {
    Pondle.clips[UTF8ToString(key)] = {data: HEAPF32.slice(samples >> 2, (samples >> 2) + count), rate: rate, buffer: null};
  },

  // void pondle_js_audio_play_music(const char* key);
  pondle_js_audio_play_music__deps: ['$Pondle'],
  pondle_js_audio_play_music: function (key) {
    Pondle.musicKey = UTF8ToString(key);
    if (Pondle.audio) Pondle.startMusic(Pondle.musicKey);
  },

  // void pondle_js_audio_stop_music();
  pondle_js_audio_stop_music__deps: ['$Pondle'],
  pondle_js_audio_stop_music: function () {
    Pondle.musicKey = null;
    if (Pondle.music) {
      try { Pondle.music.stop(); } catch (e) {}
      Pondle.music.disconnect();
      Pondle.music = null;
    }
  },

  // void pondle_js_audio_play_effect(const char* key);
  pondle_js_audio_play_effect__deps: ['$Pondle'],
  pondle_js_audio_play_effect: function (key) {
    var buffer = Pondle.buffer(UTF8ToString(key));
    if (!buffer || Pondle.audio.state !== 'running') return;
    var node = Pondle.audio.createBufferSource();
    node.buffer = buffer;
    node.connect(Pondle.effectsGain);
    node.onended = function () { node.disconnect(); };
    node.start();
  },

  // void pondle_js_audio_mute(int music, int mute);
  pondle_js_audio_mute__deps: ['$Pondle'],
  pondle_js_audio_mute: function (music, mute) {
    Pondle.muted[music ? 1 : 0] = !!mute;
    var gain = music ? Pondle.musicGain : Pondle.effectsGain;
    if (gain) gain.gain.value = mute ? 0 : (music ? 0.55 : 0.9);
  },

  // Drawing keeps what is on the canvas from one frame to the next. Each call below only records an item
  // (what to draw, its bounds and a key that names everything its pixels depend on); pondle_js_frame_end
  // compares the frame's items with the last frame's and redraws only the regions where an item came,
  // went, moved or changed: the water, the board and a panel's backdrop are drawn once and then only
  // where something moves over them.

  // void pondle_js_frame_begin(float areaX, float areaY, float areaW, float areaH);
  pondle_js_frame_begin__deps: ['$Pondle'],
  pondle_js_frame_begin: function (x, y, w, h) {
    var canvas = Pondle.canvas, dpr = Pondle.density();
    var cw = Math.round(window.innerWidth * dpr), ch = Math.round(window.innerHeight * dpr);
    if (canvas.width !== cw || canvas.height !== ch) {
      canvas.width = cw;
      canvas.height = ch;
      Pondle.drawn = null; // a resized canvas has lost its pixels
    }
    if (Pondle.dpr !== dpr || Pondle.area.join() !== [x, y, w, h].join()) Pondle.drawn = null;
    Pondle.dpr = dpr;
    Pondle.area = [x, y, w, h];
    Pondle.items = [];
    Pondle.clipStack = [];
    Pondle.bleedId = 0;
  },

  // void pondle_js_draw_bleed(int id);
  pondle_js_draw_bleed__deps: ['$Pondle'],
  pondle_js_draw_bleed: function (id) { Pondle.bleedId = id; },

  // void pondle_js_area_begin(float r, float g, float b);
  pondle_js_area_begin__deps: ['$Pondle'],
  pondle_js_area_begin: function (r, g, b) { Pondle.fill = Pondle.rgba(r, g, b, 1); },

  // void pondle_js_frame_end();
  pondle_js_frame_end__deps: ['$Pondle'],
  pondle_js_frame_end: function () {
    var frame = {items: Pondle.items, fill: Pondle.fill, bleed: Pondle.bleedId};
    var last = Pondle.drawn;
    var full = !last || last.fill !== frame.fill || last.bleed !== frame.bleed;
    var check = Pondle.checkNext;
    Pondle.checkNext = null;
    var regions = full ? null : Pondle.damage(last.items, frame.items);
    if (regions && regions.area > 0.6 * Pondle.area[2] * Pondle.area[3] * Pondle.dpr * Pondle.dpr) regions = null;
    if (!regions) Pondle.paintAll(frame);
    else for (var i = 0; i < regions.rects.length; i++) Pondle.paintRegion(frame, regions.rects[i]);
    Pondle.drawn = frame;
    Pondle.stats.frames++;
    if (!regions) Pondle.stats.full++;
    else Pondle.stats.pixels += regions.area;
    if (check) check(Pondle.compareWithFull(frame));
  },

  // void pondle_js_texture_upload(int id, const std::uint8_t* rgba, int width, int height);
  pondle_js_texture_upload__deps: ['$Pondle'],
  pondle_js_texture_upload: function (id, rgba, width, height) {
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4).slice();
    var surface = document.createElement('canvas');
    surface.width = width;
    surface.height = height;
    surface.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    Pondle.textures[id] = surface;
  },

  // void pondle_js_texture_release(int id);
  pondle_js_texture_release__deps: ['$Pondle'],
  pondle_js_texture_release: function (id) {
    delete Pondle.textures[id];
    Pondle.fits.clear();
    Pondle.nines.clear();
    Pondle.bleedKey = null;
  },

  // void pondle_js_draw_texture(int id, float x, float y, float w, float h, float alpha, int flip);
  pondle_js_draw_texture__deps: ['$Pondle'],
  pondle_js_draw_texture: function (id, x, y, w, h, alpha, flip) {
    var tex = Pondle.textures[id];
    if (!tex) return;
    Pondle.record('t' + id + ',' + x + ',' + y + ',' + w + ',' + h + ',' + alpha + ',' + flip, x, y, x + w, y + h,
                  function (ctx) {
      ctx.globalAlpha = alpha;
      if (flip) {
        ctx.save();
        ctx.translate(x + w, y);
        ctx.scale(-1, 1);
        ctx.drawImage(tex, 0, 0, w, h);
        ctx.restore();
      } else {
        ctx.drawImage(tex, x, y, w, h);
      }
    });
  },

  // void pondle_js_draw_nine(int id, float x, float y, float w, float h, float slice, float border, float alpha);
  pondle_js_draw_nine__deps: ['$Pondle'],
  pondle_js_draw_nine: function (id, x, y, w, h, s, b, alpha) {
    var tex = Pondle.textures[id];
    if (!tex || w <= 0 || h <= 0) return;
    var tw = tex.width, th = tex.height, dpr = Pondle.dpr, ox = Pondle.area[0], oy = Pondle.area[1];
    // the pieces meet on device pixels, so translucent panels show no seams
    var snap = function (v, o) { return Math.round((v + o) * dpr) / dpr - o; };
    var sx = [0, s, tw - s, tw], sy = [0, s, th - s, th];
    var dx = [x, x + b, x + w - b, x + w].map(function (v) { return snap(v, ox); });
    var dy = [y, y + b, y + h - b, y + h].map(function (v) { return snap(v, oy); });
    var piece = Pondle.nine(tex, id, s, dx, dy);
    Pondle.record('n' + id + ',' + dx.join() + ',' + dy.join() + ',' + s + ',' + alpha, dx[0], dy[0], dx[3], dy[3],
                  function (ctx) {
      ctx.globalAlpha = alpha;
      ctx.drawImage(piece, dx[0], dy[0], dx[3] - dx[0], dy[3] - dy[0]);
    });
  },

  // void pondle_js_draw_cover(int id, float x, float y, float w, float h, float alpha);
  pondle_js_draw_cover__deps: ['$Pondle'],
  pondle_js_draw_cover: function (id, x, y, w, h, alpha) {
    var tex = Pondle.textures[id];
    if (!tex || w <= 0 || h <= 0) return;
    var scale = Math.max(w / tex.width, h / tex.height);
    var sw = w / scale, sh = h / scale;
    var fit = Pondle.fitted(tex, id, (tex.width - sw) / 2, (tex.height - sh) / 2, sw, sh, w, h);
    Pondle.record('c' + id + ',' + x + ',' + y + ',' + w + ',' + h + ',' + alpha, x, y, x + w, y + h, function (ctx) {
      ctx.globalAlpha = alpha;
      ctx.drawImage(fit, x, y, w, h);
    });
  },

  // void pondle_js_draw_rect(float x, float y, float w, float h, float radius, float r, float g, float b, float a);
  pondle_js_draw_rect__deps: ['$Pondle'],
  pondle_js_draw_rect: function (x, y, w, h, radius, r, g, b, a) {
    var fill = Pondle.rgba(r, g, b, a);
    Pondle.record('r' + x + ',' + y + ',' + w + ',' + h + ',' + radius + ',' + fill, x, y, x + w, y + h, function (ctx) {
      ctx.globalAlpha = 1;
      ctx.fillStyle = fill;
      if (radius > 0.5) {
        ctx.beginPath();
        ctx.moveTo(x + radius, y);
        ctx.arcTo(x + w, y, x + w, y + h, radius);
        ctx.arcTo(x + w, y + h, x, y + h, radius);
        ctx.arcTo(x, y + h, x, y, radius);
        ctx.arcTo(x, y, x + w, y, radius);
        ctx.closePath();
        ctx.fill();
      } else {
        ctx.fillRect(x, y, w, h);
      }
    });
  },

  // void pondle_js_draw_line(const float* xy, int count, float width, const float* colours8);
  pondle_js_draw_line__deps: ['$Pondle'],
  pondle_js_draw_line: function (xy, count, width, colours) {
    var base = xy >> 2, c = colours >> 2;
    var points = Array.prototype.slice.call(HEAPF32.subarray(base, base + 2 * count));
    var start = Pondle.rgba(HEAPF32[c], HEAPF32[c + 1], HEAPF32[c + 2], HEAPF32[c + 3]);
    var end = Pondle.rgba(HEAPF32[c + 4], HEAPF32[c + 5], HEAPF32[c + 6], HEAPF32[c + 7]);
    var x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (var i = 0; i < points.length; i += 2) {
      x0 = Math.min(x0, points[i]); x1 = Math.max(x1, points[i]);
      y0 = Math.min(y0, points[i + 1]); y1 = Math.max(y1, points[i + 1]);
    }
    var reach = width * 1.1 + 1; // half the glow's width, and a pixel of smoothing
    Pondle.record('l' + width + ',' + start + ',' + end + ',' + points.join(), x0 - reach, y0 - reach, x1 + reach,
                  y1 + reach, function (ctx) {
      var n = points.length / 2;
      var fx = points[0], fy = points[1], lx = points[2 * n - 2], ly = points[2 * n - 1];
      var stroke = start;
      if (start !== end && (fx !== lx || fy !== ly)) {
        stroke = ctx.createLinearGradient(fx, fy, lx, ly);
        stroke.addColorStop(0, start);
        stroke.addColorStop(1, end);
      }
      ctx.beginPath();
      ctx.moveTo(fx, fy);
      for (var k = 1; k < n; k++) ctx.lineTo(points[2 * k], points[2 * k + 1]);
      ctx.lineCap = 'round';
      ctx.lineJoin = 'round';
      // a soft glow under the line, then the line itself
      ctx.globalAlpha = 0.3;
      ctx.strokeStyle = stroke;
      ctx.lineWidth = width * 2.2;
      ctx.stroke();
      ctx.globalAlpha = 1;
      ctx.lineWidth = width;
      ctx.stroke();
    });
  },

  // void pondle_js_draw_text(const char* text, float x, float y, float w, float h, float size, float scale, int align,
  //                          int bold, float r, float g, float b, float a);
  pondle_js_draw_text__deps: ['$Pondle'],
  pondle_js_draw_text: function (text, x, y, w, h, size, scale, align, bold, r, g, b, a) {
    if (!(scale > 0.01)) return;
    text = UTF8ToString(text);
    var bw = w / scale, bh = h / scale, dpr = Pondle.dpr;
    var key = text + '|' + size.toFixed(1) + '|' + bold + '|' + align + '|' + Math.round(bw) + 'x' + Math.round(bh) +
              '|' + Math.round(r * 255) + ',' + Math.round(g * 255) + ',' + Math.round(b * 255) + '|' + dpr;
    var label = Pondle.labels.get(key);
    if (!label) {
      label = Pondle.renderLabel(text, bw, bh, size, align, bold, r, g, b, dpr);
      // the laid-out sizes in CSS px, for the tests that keep every text readable
      (window.pondleTextSizes = window.pondleTextSizes || new Set()).add(label.size);
      // and, by text, whether its last layout kept it whole in its box (for the tests that no text is cut)
      (window.pondleTextFits = window.pondleTextFits || {})[text] = label.fits;
      Pondle.labelPixels += label.canvas.width * label.canvas.height;
      // labels come and go with the score and the clock: keep a bounded number of pixels
      if (Pondle.labelPixels > 24e6) { Pondle.labels.clear(); Pondle.labelPixels = 0; }
      Pondle.labels.set(key, label);
    }
    var lx = x - label.left * scale, ly = y - label.top * scale, lw = label.width * scale, lh = label.height * scale;
    Pondle.record('x' + key + '|' + lx + ',' + ly + ',' + lw + ',' + lh + ',' + a, lx, ly, lx + lw, ly + lh,
                  function (ctx) {
      ctx.globalAlpha = a;
      ctx.drawImage(label.canvas, lx, ly, lw, lh);
    });
  },

  // void pondle_js_clip_push(float x, float y, float w, float h);
  pondle_js_clip_push__deps: ['$Pondle'],
  pondle_js_clip_push: function (x, y, w, h) {
    var outer = Pondle.clipStack.length ? Pondle.clipStack[Pondle.clipStack.length - 1] : null;
    var clip = [x, y, x + w, y + h];
    if (outer) clip = [Math.max(clip[0], outer[0]), Math.max(clip[1], outer[1]), Math.min(clip[2], outer[2]),
                       Math.min(clip[3], outer[3])];
    Pondle.clipStack.push(clip);
  },

  // void pondle_js_clip_pop();
  pondle_js_clip_pop__deps: ['$Pondle'],
  pondle_js_clip_pop: function () { Pondle.clipStack.pop(); },
});
