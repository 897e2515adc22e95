// The twirl page: runs the program (twirl.js, twirl.wasm) on the canvas,
// hands it the keys, paces it, and shows its end screen as text.
//
// Page parameters:
//   pace=vga (default) | monitor | none   70.086 Hz grid, the browser's paint rate, or unpaced (tests)
//   trace=1                               one line per palette upload in twirl.trace, then the end line
//   esc-at=N[,N...]                       Esc pressed and released after frame N (tests)
//   scancodes=N:HH[,HH...]                raw scan code set 1 bytes after frame N (tests)
//   typed-ahead=1                         the A key typed before the program starts
// The last three are the run script, read by the program itself with the
// rules of twirl-render's arguments; a bad value is shown in one line
// instead of the run, which ends with status 2.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const pacing = { vga: 0, monitor: 1, none: 2 }[params.get("pace") || "vga"] ?? 0;
  const tracing = params.get("trace") === "1";

  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const endScreen = document.getElementById("end");
  const bar = document.getElementById("bar");
  const status = document.getElementById("status");
  const fullscreenButton = document.getElementById("fullscreen");

  let ready = false;
  const earlyKeys = [];  // pressed before the program was loaded: typed ahead
  let picture = null;
  let resumedAt = null;
  let endedResolve;

  // What scripts (and the tests) read.
  const twirl = (window.twirl = {
    running: true,  // keys go to the machine
    ended: false,
    exitCode: null,
    frame: -1,  // the frame on the canvas
    trace: tracing ? [] : null,
    error: null,
    scriptError: null,  // the page's bad script parameter, if any
    whenEnded: new Promise((resolve) => (endedResolve = resolve)),
    stats: {
      framesShown: 0, firstShownMs: null, firstPaintMs: null, lastShownMs: null,
      slices: 0, busyMs: 0, busyMaxMs: 0, timerWaits: 0, lateMs: 0, lateMaxMs: 0, keyBytes: 0,
    },
    heap() {
      return {
        heapBytes: Module.HEAPU8.length,
        memoryBytes: Module.HEAPU8.buffer.byteLength,
        inUse: Module._twirl_heap_in_use(),
        top: Module._twirl_heap_top(),
      };
    },
  });
  window.addEventListener("error", (e) => (twirl.error = String(e.message)));

  // --- keys ---

  const keyPress = 0, keyRepeat = 1, keyRelease = 2;

  function sendKey(code, event) {
    if (!ready) {
      earlyKeys.push([code, event]);
      return;
    }
    const at = Module._twirl_key_name();
    const length = Math.min(code.length, 31);
    for (let i = 0; i < length; i++) Module.HEAPU8[at + i] = code.charCodeAt(i) & 0x7f;
    Module.HEAPU8[at + length] = 0;
    twirl.stats.keyBytes += Module._twirl_key(event);
  }

  // Every key goes to the machine, whose keyboard filter decides; the page
  // itself must not scroll or act on them.
  function onKey(e) {
    if (!twirl.running) return;
    e.preventDefault();
    sendKey(e.code, e.type === "keyup" ? keyRelease : e.repeat ? keyRepeat : keyPress);
  }
  window.addEventListener("keydown", onKey, true);
  window.addEventListener("keyup", onKey, true);

  // A touch screen has no Esc: a tap on the picture is one.
  canvas.addEventListener("pointerdown", (e) => {
    if (!twirl.running) return;
    e.preventDefault();
    sendKey("Escape", keyPress);
    sendKey("Escape", keyRelease);
  });

  // --- full screen ---

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
      return;
    }
    document.documentElement.requestFullscreen().then(() => {
      // Where the browser allows it, Esc goes to the page in full screen
      // too (holding it leaves full screen).
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(["Escape"]).catch(() => {});
    }, () => {});
  }
  fullscreenButton.addEventListener("click", (e) => {
    e.currentTarget.blur();
    toggleFullscreen();
  });
  document.addEventListener("dblclick", (e) => {
    if (e.target !== canvas) toggleFullscreen();
  });

  // The bar fades away while the picture runs, and comes back when the
  // pointer moves.
  let quietTimer = 0;
  function wakeBar() {
    bar.classList.remove("quiet");
    clearTimeout(quietTimer);
    if (twirl.running) quietTimer = setTimeout(() => bar.classList.add("quiet"), 4000);
  }
  document.addEventListener("pointermove", wakeBar);

  // --- pacing: how the program yields once a frame ---

  const channel = new MessageChannel();
  let messageWake = null;
  channel.port1.onmessage = () => {
    const wake = messageWake;
    messageWake = null;
    wake();
  };

  function wait(how, ms, wake) {
    const now = performance.now();
    const stats = twirl.stats;
    if (resumedAt !== null) {
      const busy = now - resumedAt;
      stats.slices++;
      stats.busyMs += busy;
      stats.busyMaxMs = Math.max(stats.busyMaxMs, busy);
    }
    const resume = () => {
      resumedAt = performance.now();
      wake();
    };
    if (how === 0) {
      const wanted = now + ms;
      setTimeout(() => {
        const late = performance.now() - wanted;
        stats.timerWaits++;
        stats.lateMs += late;
        stats.lateMaxMs = Math.max(stats.lateMaxMs, late);
        resume();
      }, Math.ceil(ms));
    } else if (how === 1) {
      requestAnimationFrame(resume);
    } else {
      messageWake = resume;
      channel.port2.postMessage(0);
    }
  }

  function show(heap, rgba, frame) {
    if (!picture) picture = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, 320 * 200 * 4), 320, 200);
    context.putImageData(picture, 0, 0);
    twirl.frame = frame;
    const stats = twirl.stats;
    const now = performance.now();
    if (stats.framesShown++ === 0) {
      stats.firstShownMs = now;
      requestAnimationFrame(() => (stats.firstPaintMs = performance.now()));
    }
    stats.lastShownMs = now;
  }

  // --- the end screen ---

  const columns = 80, rows = 25;
  let font = null;  // the font's cell at 100px: advance and line height

  function measureFont() {
    const probe = document.createElement("span");
    probe.style.cssText = "font-size:100px;line-height:normal;position:absolute;visibility:hidden;white-space:pre";
    probe.textContent = "\u2588".repeat(10);
    endScreen.appendChild(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    return { advance: box.width / 10 / 100, height: box.height / 100 };
  }

  // The 80x25 cells fill the window at 4:3, each a whole number of pixels
  // tall so that block rows meet; the font is sized to the cell's height
  // and scaled across to its width.
  function layoutEndScreen() {
    const cell = Math.max(1, Math.floor(Math.min(innerHeight, (innerWidth * 3) / 4) / rows));
    const height = cell * rows, width = (height * 4) / 3;
    const fontPx = cell / font.height;
    const natural = columns * font.advance * fontPx;
    endScreen.style.fontSize = fontPx + "px";
    endScreen.style.width = natural + "px";
    endScreen.style.setProperty("--cell", cell + "px");
    endScreen.style.setProperty("--advance", font.advance * fontPx + "px");
    endScreen.style.transform =
      `translate(${Math.round((innerWidth - width) / 2)}px, ${Math.round((innerHeight - height) / 2)}px) ` +
      `scaleX(${width / natural})`;
  }

  function showEndScreen(end) {
    const rgb = (i) => `rgb(${end.colours[3 * i]}, ${end.colours[3 * i + 1]}, ${end.colours[3 * i + 2]})`;
    const lines = end.text.split("\n");
    endScreen.textContent = "";
    endScreen.hidden = false;
    font = measureFont();
    lines.forEach((line, row) => {
      const div = document.createElement("div");
      div.className = "row";
      div.style.cssText = "height:var(--cell);line-height:var(--cell)";
      // One span for each run of cells with the same attribute. Every glyph
      // of code page 437 is one UTF-16 unit.
      for (let start = 0, column = 1; column <= columns; column++) {
        const attribute = end.attributes[row * columns + start];
        if (column < columns && end.attributes[row * columns + column] === attribute) continue;
        const span = document.createElement("span");
        span.textContent = line.slice(start, column);
        span.style.cssText =
          `height:var(--cell);color:${rgb(attribute & 15)};background-color:${rgb((attribute >> 4) & 7)}`;
        div.appendChild(span);
        start = column;
      }
      endScreen.appendChild(div);
    });
    // The text cursor: scan lines 13 and 14 of the 16 in a cell, in the
    // cell's foreground colour.
    if (end.cursorRow < rows && end.cursorColumn < columns) {
      const cursor = document.createElement("div");
      cursor.className = "cursor";
      cursor.setAttribute("aria-hidden", "true");
      cursor.style.cssText =
        `left:calc(var(--advance) * ${end.cursorColumn});top:calc(var(--cell) * ${end.cursorRow + 13 / 16});` +
        `width:var(--advance);height:max(1px, calc(var(--cell) / 8));` +
        `background:${rgb(end.attributes[end.cursorRow * columns + end.cursorColumn] & 15)}`;
      endScreen.appendChild(cursor);
    }
    layoutEndScreen();
    window.addEventListener("resize", layoutEndScreen);
  }

  function end(result) {
    twirl.running = false;
    twirl.ended = true;
    twirl.exitCode = result.terminated ? result.exitCode : null;
    canvas.hidden = true;
    if (result.text) showEndScreen(result);
    if (result.terminated) {
      document.body.dataset.exitCode = String(result.exitCode);
      status.textContent = `twirl ended with exit code ${result.exitCode}.`;
    } else {
      status.textContent = `The machine stopped: ${result.haltReason}`;
    }
    if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    clearTimeout(quietTimer);
    bar.classList.remove("quiet");
    endedResolve(twirl.exitCode);
  }

  // --- the program ---

  // Hands each script parameter to the program, as given; the first bad
  // one's message, or null.
  function readScript() {
    const encoder = new TextEncoder();
    for (const [name, which] of [["esc-at", 0], ["scancodes", 1], ["typed-ahead", 2]]) {
      for (const value of params.getAll(name)) {
        const bytes = encoder.encode(value);
        const at = Module._twirl_param_text(which, bytes.length);
        if (at) {
          Module.HEAPU8.set(bytes, at);
          if (Module._twirl_param(which)) continue;
        }
        const message = Module._twirl_param_error();
        return new TextDecoder().decode(Module.HEAPU8.subarray(message, Module.HEAPU8.indexOf(0, message)));
      }
    }
    return null;
  }

  function refuse(message) {
    twirl.running = false;
    twirl.ended = true;
    twirl.exitCode = 2;
    twirl.scriptError = message;
    canvas.hidden = true;
    document.body.dataset.exitCode = "2";
    status.textContent = `twirl: ${message}`;
    bar.classList.remove("quiet");
    endedResolve(2);
  }

  window.Module = {
    page: { wait, show, trace: (line) => twirl.trace.push(line), end },
    onRuntimeInitialized() {
      Module._twirl_page_options(pacing, tracing ? 1 : 0);
      const refused = readScript();
      if (refused !== null) {
        refuse(refused);
        return;
      }
      ready = true;
      for (const [code, event] of earlyKeys.splice(0)) sendKey(code, event);
      status.textContent = "Esc, or a tap on the picture, ends it.";
      wakeBar();
    },
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
})();
