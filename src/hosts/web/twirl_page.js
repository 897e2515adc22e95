// The twirl page: runs the program (twirl.js, twirl.wasm) on the canvas,
// hands it the keys, paces it, and shows its end screen as text.
//
// Page parameters:
//   pace=vga (default) | monitor | none   70.086 Hz grid, the browser's paint rate, or unpaced (tests)
//   trace=1 | 0 (default)                 one line per palette upload in twirl.trace, then the end line
//   esc-at=N[,N...]                       Esc pressed and released after frame N (tests)
//   scancodes=N:HH[,HH...]                raw scan code set 1 bytes after frame N (tests)
//   typed-ahead=1 | 0 (default)           the A key typed before the program starts
//   present=auto (default) | webgl | offscreen | 2d | bitmap   how frames are shown (below)
// The program reads every value, the run script's with the rules of
// twirl-render's arguments; a bad value is shown in one line instead of the
// run, which ends with status 2. Of a choice given twice, the last counts.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const lastValue = (name, otherwise) => params.getAll(name).pop() ?? otherwise;
  const tracing = lastValue("trace") === "1";

  let canvas = document.getElementById("screen");
  const endScreen = document.getElementById("end");
  const bar = document.getElementById("bar");
  const status = document.getElementById("status");
  const fullscreenButton = document.getElementById("fullscreen");

  let ready = false;
  const earlyKeys = [];  // pressed before the program was loaded: typed ahead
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
  document.addEventListener("pointerdown", (e) => {
    if (!twirl.running || e.target !== canvas) return;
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

  function show(heap, indices, colours, frame) {
    presenter.show(heap, indices, colours, frame);
    const stats = twirl.stats;
    const now = performance.now();
    if (stats.framesShown++ === 0) {
      stats.firstShownMs = now;
      requestAnimationFrame(() => (stats.firstPaintMs = performance.now()));
    }
    stats.lastShownMs = now;
  }

  // --- presentation: the cheapest way this browser has to show a frame ---
  //
  //   webgl   the indices and the colours go to the GPU, which looks the
  //           colours up and scales to the canvas's own pixels (nearest)
  //   offscreen  the frame in RGBA into a 320x200 canvas handed to an
  //           OffscreenCanvas; the compositor scales it (image-rendering:
  //           pixelated)
  //   2d      the same into the page's own 320x200 canvas
  //   bitmap  the same RGBA as an ImageBitmap into a 320x200 bitmaprenderer
  //
  // By default the page takes WebGL only where a GPU draws it: drawn in
  // software (SwiftShader, llvmpipe) it costs ten times the 2D paths. Else
  // offscreen, where the browser has it: its frames reach the compositor
  // without a commit of the page, which costs a fifth less than 2d. The
  // parameter present=webgl|offscreen|2d|bitmap forces a path (WebGL then in
  // software too); present=auto is the default.

  const presentChoice = lastValue("present", "auto");
  const presentPaths = ["auto", "webgl", "offscreen", "2d", "bitmap"];

  // A canvas for a path, in the place of the one shown.
  function newCanvas() {
    const fresh = canvas.cloneNode(false);
    canvas.replaceWith(fresh);
    canvas = fresh;
    return fresh;
  }

  // The frame in RGBA, expanded by the program into the same ImageData's
  // memory each time.
  let rgbaPicture = null;
  function rgbaFrame(heap) {
    const at = Module._twirl_rgba_frame();
    if (!rgbaPicture) rgbaPicture = new ImageData(new Uint8ClampedArray(heap.buffer, at, 320 * 200 * 4), 320, 200);
    return rgbaPicture;
  }

  function readCanvas2d(source) {
    const scratch = document.createElement("canvas");
    scratch.width = 320;
    scratch.height = 200;
    const c = scratch.getContext("2d", { willReadFrequently: true });
    c.drawImage(source, 0, 0);
    return { width: 320, height: 200, rgba: c.getImageData(0, 0, 320, 200).data };
  }

  // A presenter that puts each frame into a 2D context whose canvas the
  // compositor scales.
  function contextPresenter(name, context) {
    return {
      name,
      show(heap, indices, colours, frame) {
        context.putImageData(rgbaFrame(heap), 0, 0);
        twirl.frame = frame;
      },
      // What the compositor is handed (the canvas in the page lags it by up
      // to a frame).
      read: () => ({ width: 320, height: 200, rgba: context.getImageData(0, 0, 320, 200).data }),
    };
  }

  function canvas2dPresenter() {
    return contextPresenter("2d", canvas.getContext("2d", { alpha: false }));
  }

  function bitmapPresenter() {
    const target = newCanvas().getContext("bitmaprenderer", { alpha: false });
    let inFlight = false;
    const options = { premultiplyAlpha: "none", colorSpaceConversion: "none" };
    return {
      name: "bitmap",
      show(heap, indices, colours, frame) {
        // One frame at a time in flight; a frame made meanwhile is dropped,
        // as the display would not have shown it either.
        if (inFlight) return;
        inFlight = true;
        createImageBitmap(rgbaFrame(heap), options).then((bitmap) => {
          inFlight = false;
          target.transferFromImageBitmap(bitmap);
          twirl.frame = frame;
        }, (error) => {
          inFlight = false;
          twirl.error = String(error);
        });
      },
      read: () => readCanvas2d(canvas),
    };
  }

  // The canvas handed to an OffscreenCanvas on this same thread: its frames
  // go to the compositor without a commit of the page.
  function offscreenPresenter() {
    const offscreen = newCanvas().transferControlToOffscreen();
    return contextPresenter("offscreen", offscreen.getContext("2d", { alpha: false }));
  }

  const vertexShader = `
    attribute vec2 corner;
    void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;
  // Nearest scaling done here, from the pixel's centre, so that every
  // GPU picks the same source pixel; then the colour lookup.
  const fragmentShader = `
    #ifdef GL_FRAGMENT_PRECISION_HIGH
    precision highp float;
    #else
    precision mediump float;
    #endif
    uniform sampler2D frame;
    uniform sampler2D colours;
    uniform vec2 size;
    void main() {
      vec2 source = floor(vec2(gl_FragCoord.x, size.y - gl_FragCoord.y) * vec2(320.0, 200.0) / size);
      float index = texture2D(frame, (source + 0.5) / vec2(320.0, 200.0)).r;
      gl_FragColor = texture2D(colours, vec2((index * 255.0 + 0.5) / 256.0, 0.5));
    }`;

  const softwareRenderers = /swiftshader|llvmpipe|softpipe|software|lavapipe|basic render/i;

  // A WebGL context on the canvas, or null. Unless software is allowed,
  // only one that a GPU draws.
  function webglContext(target, allowSoftware) {
    const gl = target.getContext("webgl", {
      alpha: false, depth: false, stencil: false, antialias: false, premultipliedAlpha: false,
      preserveDrawingBuffer: false, powerPreference: "low-power", failIfMajorPerformanceCaveat: !allowSoftware,
    });
    if (!gl) return null;
    const info = gl.getExtension("WEBGL_debug_renderer_info");
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    if (!allowSoftware && softwareRenderers.test(renderer)) {
      const lose = gl.getExtension("WEBGL_lose_context");
      if (lose) lose.loseContext();
      return null;
    }
    twirl.renderer = renderer;
    return gl;
  }

  function webglPresenter(gl) {
    const compile = (type, text) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      return shader;
    };
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, vertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    // One triangle that covers the canvas.
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, "corner");
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    const texture = (unit, format, width, height) => {
      gl.activeTexture(gl.TEXTURE0 + unit);
      gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
      for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
        [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) gl.texParameteri(gl.TEXTURE_2D, name, value);
      gl.texImage2D(gl.TEXTURE_2D, 0, format, width, height, 0, format, gl.UNSIGNED_BYTE, null);
    };
    texture(0, gl.LUMINANCE, 320, 200);
    texture(1, gl.RGBA, 256, 1);
    gl.uniform1i(gl.getUniformLocation(program, "frame"), 0);
    gl.uniform1i(gl.getUniformLocation(program, "colours"), 1);
    const size = gl.getUniformLocation(program, "size");

    // The drawing buffer has the canvas's own pixels, so the GPU does all
    // the scaling and the compositor none.
    const target = gl.canvas;
    let wanted = null;
    const resize = (width, height) => (wanted = [Math.max(1, Math.round(width)), Math.max(1, Math.round(height))]);
    new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (box) resize(box.inlineSize, box.blockSize);
      else resize(entry.contentRect.width * devicePixelRatio, entry.contentRect.height * devicePixelRatio);
    }).observe(target);
    const rect = target.getBoundingClientRect();
    resize(rect.width * devicePixelRatio, rect.height * devicePixelRatio);

    let shownFrame = -1;
    const draw = () => {
      if (wanted && (target.width !== wanted[0] || target.height !== wanted[1])) {
        [target.width, target.height] = wanted;
      }
      gl.viewport(0, 0, target.width, target.height);
      gl.uniform2f(size, target.width, target.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    };
    target.addEventListener("webglcontextlost", () => {
      // Lost with the GPU: the 2D path goes on in a new canvas.
      newCanvas();
      presenter = canvas2dPresenter();
      twirl.present = presenter.name;
    });
    return {
      name: "webgl",
      show(heap, indices, colours, frame) {
        gl.activeTexture(gl.TEXTURE0);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.LUMINANCE, gl.UNSIGNED_BYTE,
          heap.subarray(indices, indices + 64000));
        gl.activeTexture(gl.TEXTURE1);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, heap.subarray(colours, colours + 1024));
        draw();
        shownFrame = twirl.frame = frame;
      },
      // The drawing buffer is cleared once shown: drawn again to be read.
      read() {
        draw();
        const width = target.width, height = target.height;
        const rows = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, rows);
        const rgba = new Uint8Array(rows.length);
        for (let y = 0; y < height; y++) rgba.set(rows.subarray((height - 1 - y) * width * 4, (height - y) * width * 4), y * width * 4);
        return { width, height, rgba, frame: shownFrame };
      },
    };
  }

  function choosePresenter() {
    const choice = presentPaths.includes(presentChoice) ? presentChoice : "auto";
    if (choice === "webgl" || choice === "auto") {
      // Tried on a canvas of its own: a canvas that had a WebGL context
      // can never have another kind.
      const probe = canvas.cloneNode(false);
      const gl = webglContext(probe, choice === "webgl");
      const made = gl && webglPresenter(gl);
      if (made) {
        canvas.replaceWith(probe);
        canvas = probe;
        return made;
      }
    }
    if (choice === "bitmap") return bitmapPresenter();
    if (choice === "2d" || !canvas.transferControlToOffscreen) return canvas2dPresenter();
    return offscreenPresenter();
  }

  let presenter = choosePresenter();
  twirl.present = presenter.name;
  // For tests: the picture as shown, in RGBA, at the size it is drawn.
  twirl.readPicture = () => ({ frame: twirl.frame, ...presenter.read() });
  // (A value not among them is refused with the other parameters.)
  if (presentPaths.includes(presentChoice) && presentChoice !== "auto" && presenter.name !== presentChoice) {
    twirl.notice = `This browser cannot present with ${presentChoice}: the page uses ${presenter.name}.`;
  }

  // --- the end screen ---
  //
  // The cells' backgrounds, and the block and shade characters of the logo,
  // are drawn on a canvas with the screen's own pixels, every cell edge on a
  // whole pixel, so that neighbouring cells join without a seam at any size.
  // The letters are text above it; the drawn characters are in that text
  // too, transparent, so the whole screen can be selected and copied.

  const columns = 80, rows = 25;
  let font = null;  // the font's cell at 100px: advance and line height
  let endCells = null;  // the screen as shown: text, attributes, colours

  function measureFont() {
    const probe = document.createElement("span");
    probe.style.cssText = "font-size:100px;line-height:normal;position:absolute;visibility:hidden;white-space:pre";
    probe.textContent = "M".repeat(10);
    endScreen.appendChild(probe);
    const box = probe.getBoundingClientRect();
    probe.remove();
    return { advance: box.width / 10 / 100, height: box.height / 100 };
  }

  // Characters the canvas draws, as the VGA's glyphs have them: the shades
  // as 4x2 patterns of the VGA's pixels (which pixels of a row are lit),
  // the blocks as parts of the cell.
  const shades = { "\u2591": [[2], [0]], "\u2592": [[1, 3], [0, 2]], "\u2593": [[0, 1, 3], [1, 2, 3]] };
  const blocks = { "\u2588": [0, 0, 1, 1], "\u2580": [0, 0, 1, 0.5], "\u2584": [0, 0.5, 1, 1],
    "\u258c": [0, 0, 0.5, 1], "\u2590": [0.5, 0, 1, 1] };
  const drawn = (ch) => ch in shades || ch in blocks;

  // Where the screen goes: the 80x25 cells fill the window at 4:3. Where
  // the columns come out narrow (a phone held upright) and there is height
  // to spare, the rows grow taller, up to twice, so the letters are larger.
  function endScreenBox() {
    const width = Math.min(innerWidth, (innerHeight * 4) / 3);
    const fourThree = (width * 3) / 4;
    const stretch = Math.max(1, Math.min(2, innerHeight / fourThree, 10 / (width / columns)));
    const height = Math.min(innerHeight, fourThree * stretch);
    return { left: (innerWidth - width) / 2, top: (innerHeight - height) / 2, width, height };
  }

  function layoutEndScreen() {
    const box = endScreenBox();
    const ratio = devicePixelRatio || 1;
    // The canvas's pixels, and the cell edges on them.
    const left = Math.round(box.left * ratio), top = Math.round(box.top * ratio);
    const pixelWidth = Math.max(columns, Math.round(box.width * ratio));
    const pixelHeight = Math.max(rows, Math.round(box.height * ratio));
    const x = (c) => Math.round((c * pixelWidth) / columns), y = (r) => Math.round((r * pixelHeight) / rows);
    Object.assign(endScreen.style, {
      left: left / ratio + "px", top: top / ratio + "px",
      width: pixelWidth / ratio + "px", height: pixelHeight / ratio + "px",
    });
    drawEndCells(pixelWidth, pixelHeight, x, y);

    // The letters: each row as tall as its cells, the font sized to the
    // rows and scaled across to the columns.
    const fontPx = pixelHeight / rows / ratio / font.height;
    const natural = columns * font.advance * fontPx;
    const scale = pixelWidth / ratio / natural;
    endScreen.querySelectorAll(".row").forEach((row, r) => {
      const height = (y(r + 1) - y(r)) / ratio;
      Object.assign(row.style, {
        top: y(r) / ratio + "px", height: height + "px", lineHeight: height + "px",
        fontSize: fontPx + "px", width: natural + "px", transform: `scaleX(${scale})`,
        // Narrow letters read better bold.
        fontWeight: pixelWidth / ratio / columns < 7 ? "bold" : "normal",
      });
    });
    // The text cursor: scan lines 13 and 14 of the 16 in a cell.
    const cursor = endScreen.querySelector(".cursor");
    if (cursor) {
      const row = endCells.cursorRow, column = endCells.cursorColumn;
      const cellTop = y(row), cellHeight = y(row + 1) - y(row);
      const cursorTop = cellTop + Math.round((cellHeight * 13) / 16);
      Object.assign(cursor.style, {
        left: x(column) / ratio + "px", width: (x(column + 1) - x(column)) / ratio + "px",
        top: cursorTop / ratio + "px",
        height: Math.max(1, Math.round((cellHeight * 15) / 16) + cellTop - cursorTop) / ratio + "px",
      });
    }
  }

  function drawEndCells(width, height, x, y) {
    const cells = endScreen.querySelector("canvas");
    cells.width = width;
    cells.height = height;
    const c = cells.getContext("2d", { alpha: false });
    const { text, attributes, rgb } = endCells;
    // The shades' dots as big as the VGA's pixels would be here.
    const dotX = Math.max(1, Math.round(width / 640)), dotY = Math.max(1, Math.round(height / 400));
    const patterns = new Map();
    const shadePattern = (ch, colour) => {
      const key = ch + colour;
      if (!patterns.has(key)) {
        const tile = document.createElement("canvas");
        tile.width = 4 * dotX;
        tile.height = 2 * dotY;
        const t = tile.getContext("2d");
        t.fillStyle = colour;
        shades[ch].forEach((lit, row) => lit.forEach((column) => t.fillRect(column * dotX, row * dotY, dotX, dotY)));
        patterns.set(key, c.createPattern(tile, "repeat"));
      }
      return patterns.get(key);
    };
    for (let r = 0; r < rows; r++) {
      for (let column = 0; column < columns; column++) {
        const cell = r * columns + column, ch = text[cell], attribute = attributes[cell];
        const x0 = x(column), x1 = x(column + 1), y0 = y(r), y1 = y(r + 1);
        c.fillStyle = rgb((attribute >> 4) & 7);
        c.fillRect(x0, y0, x1 - x0, y1 - y0);
        const foreground = rgb(attribute & 15);
        if (ch in shades) {
          c.fillStyle = shadePattern(ch, foreground);
          c.fillRect(x0, y0, x1 - x0, y1 - y0);
        } else if (ch in blocks) {
          // Halves split at one whole pixel, the same for every cell of a row.
          const [left, top, right, bottom] = blocks[ch];
          const across = (f) => x0 + Math.round(f * (x1 - x0)), down = (f) => y0 + Math.round(f * (y1 - y0));
          c.fillStyle = foreground;
          c.fillRect(across(left), down(top), across(right) - across(left), down(bottom) - down(top));
        }
      }
    }
  }

  function showEndScreen(end) {
    const rgb = (i) => `rgb(${end.colours[3 * i]}, ${end.colours[3 * i + 1]}, ${end.colours[3 * i + 2]})`;
    // Every glyph of code page 437 is one UTF-16 unit.
    const text = end.text.split("\n").map((line) => line.padEnd(columns).slice(0, columns)).join("");
    endCells = { text, attributes: end.attributes, rgb, cursorRow: end.cursorRow, cursorColumn: end.cursorColumn };
    endScreen.textContent = "";
    endScreen.hidden = false;
    font = measureFont();
    const cells = document.createElement("canvas");
    cells.setAttribute("aria-hidden", "true");
    endScreen.appendChild(cells);
    for (let row = 0; row < rows; row++) {
      const div = document.createElement("div");
      div.className = "row";
      // One span for each run of cells with the same attribute, drawn or not.
      for (let start = 0, column = 1; column <= columns; column++) {
        const at = row * columns;
        const attribute = end.attributes[at + start];
        if (column < columns && end.attributes[at + column] === attribute &&
          drawn(text[at + column]) === drawn(text[at + start])) continue;
        const span = document.createElement("span");
        span.textContent = text.slice(at + start, at + column);
        if (drawn(text[at + start])) span.className = "drawn";
        else span.style.color = rgb(attribute & 15);
        div.appendChild(span);
        start = column;
      }
      endScreen.appendChild(div);
    }
    if (end.cursorRow < rows && end.cursorColumn < columns) {
      const cursor = document.createElement("div");
      cursor.className = "cursor";
      cursor.setAttribute("aria-hidden", "true");
      cursor.style.background = rgb(end.attributes[end.cursorRow * columns + end.cursorColumn] & 15);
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

  // --- when the program cannot start ---

  // Said in the bar, which then stays.
  function cannotStart(reason) {
    if (!twirl.running || ready) return;
    twirl.running = false;
    clearTimeout(quietTimer);
    bar.classList.remove("quiet");
    status.textContent = "";
    if (location.protocol === "file:") {
      // Browsers load no WebAssembly into a page opened from a file.
      const folder = decodeURIComponent(location.pathname.replace(/[^/]*$/, "")) || ".";
      const command = document.createElement("code");
      command.textContent = `python3 -m http.server -b 127.0.0.1 -d '${folder.replace(/'/g, "'\\''")}' 8000`;
      status.append("This page was opened from a file, and the browser does not let it load twirl.wasm. " +
        "Serve its folder instead, with ", command, ", and open http://127.0.0.1:8000/.");
    } else {
      status.textContent = `twirl could not start: ${reason}`;
    }
  }
  // The page fetches twirl.wasm itself, to say so when it cannot.
  async function loadProgram(imports) {
    const response = await fetch("twirl.wasm");
    if (!response.ok) throw new Error(`twirl.wasm: ${response.status} ${response.statusText}`);
    if (WebAssembly.instantiateStreaming && response.headers.get("Content-Type") === "application/wasm") {
      return WebAssembly.instantiateStreaming(response, imports);
    }
    return WebAssembly.instantiate(await response.arrayBuffer(), imports);
  }
  // twirl.js itself missing: a load error, seen on its way down to the script.
  window.addEventListener("error", (e) => {
    if (e.target instanceof HTMLScriptElement) cannotStart(`${e.target.src} did not load.`);
  }, true);

  // --- the program ---

  // Hands each parameter to the program, as given, the page's own first;
  // the first bad one's message, or null.
  function readParams() {
    const encoder = new TextEncoder();
    const numbers = [["pace", 3], ["trace", 4], ["present", 5], ["esc-at", 0], ["scancodes", 1], ["typed-ahead", 2]];
    for (const [name, which] of numbers) {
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

  // A line in the bar whose quoted value, from the address, keeps its
  // direction to itself (a right-to-left mark in it turns no word of the
  // page's), and wraps anywhere when long.
  function showLine(line) {
    const open = line.indexOf("'"), close = line.lastIndexOf("'");
    if (open < 0 || close <= open) {
      status.textContent = line;
      return;
    }
    const value = document.createElement("bdi");
    value.textContent = line.slice(open + 1, close);
    status.replaceChildren(line.slice(0, open + 1), value, line.slice(close));
  }

  function refuse(message) {
    twirl.running = false;
    twirl.ended = true;
    twirl.exitCode = 2;
    twirl.scriptError = message;
    canvas.hidden = true;
    document.body.dataset.exitCode = "2";
    showLine(`twirl: ${message}`);
    bar.classList.remove("quiet");
    endedResolve(2);
  }

  window.Module = {
    page: { wait, show, trace: (line) => twirl.trace.push(line), end },
    onRuntimeInitialized() {
      const refused = readParams();
      if (refused !== null) {
        refuse(refused);
        return;
      }
      ready = true;
      for (const [code, event] of earlyKeys.splice(0)) sendKey(code, event);
      status.textContent = "Esc, or a tap on the picture, ends it." + (twirl.notice ? " " + twirl.notice : "");
      wakeBar();
    },
    instantiateWasm(imports, receive) {
      loadProgram(imports).then((made) => receive(made.instance, made.module),
        (error) => cannotStart(String(error && error.message || error)));
      return {};
    },
    onAbort: (what) => cannotStart(String(what)),
    print: (text) => console.log(text),
    printErr: (text) => console.warn(text),
  };
})();
