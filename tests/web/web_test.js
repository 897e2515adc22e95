// The twirl page in real browsers: Debian's Chromium (over the DevTools
// protocol) and Firefox ESR (over WebDriver BiDi), headless, driven by
// puppeteer-core, the page served from the built folder on a port of its own.
//
//   node web_test.js trace NAME   --site DIR --render TWIRL_RENDER --work DIR --golden TWIRL_GOLDEN_CHECK
//   node web_test.js params       --site DIR --cases TABLE
//   node web_test.js live         --site DIR --frames DIR --fade-frames N --cycle-frames N --assets DIR
//                                 --render TWIRL_RENDER [--present PATH]
//   node web_test.js present PATH --site DIR --frames DIR --fade-frames N --cycle-frames N
//   node web_test.js end-screen WxH --site DIR --assets DIR [--shots DIR]
//   node web_test.js file-url     --site DIR
//   node web_test.js memory       --site DIR [--seconds N]
//   node web_test.js measure      --site DIR [--seconds N]
//
// Each takes --browser chromium (the default) or firefox.
//
// trace: a scripted run, unpaced, traced by the page, against twirl-render's
// trace of the same run, line for line, and against the golden trace.
// params: the page's script parameters, good and bad, against the table of
// values that twirl-render is run against too. live: the paced page with real key
// events, its picture against twirl-render's frames (--frames: one cycle of
// the motion after the fade-in, from `twirl-render run --esc-at N --frames-dir`;
// --fade-frames and --cycle-frames: the frame loop's figures, as the build
// reads them from the system), and its end screen against the stored one. memory: an unpaced page left running keeps a flat heap.
// measure: prints the page's timings (no pass or fail beyond a run).
// present: the picture of one presentation path, byte for byte, and which
// path the page picks by itself. end-screen: the end screen at one window
// size, its text, colours and unbroken blocks. file-url: the page opened
// from a file says how to serve it.
// Exit status 77: the browser or puppeteer-core is missing (skipped).
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");
const { execFileSync } = require("child_process");
const { readPng } = require("./png.js");

const skipped = 77;

let puppeteer;
try {
  puppeteer = require("puppeteer-core");
} catch (e) {
  console.log("SKIPPED: puppeteer-core is not installed (npm ci --prefix tests/web)");
  process.exit(skipped);
}

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  if (at >= 0 && at + 1 < process.argv.length) return process.argv[at + 1];
  if (fallback === undefined) throw new Error(`--${name} is needed`);
  return fallback;
}

const browsers = {
  chromium: process.env.TWIRL_CHROMIUM || "/usr/bin/chromium",
  firefox: process.env.TWIRL_FIREFOX || "/usr/bin/firefox-esr",
};
const browserName = option("browser", "chromium");
if (!(browserName in browsers)) {
  console.error(`FAILED: --browser is chromium or firefox, not ${browserName}`);
  process.exit(1);
}
const browserPath = browsers[browserName];
if (!fs.existsSync(browserPath)) {
  console.log(`SKIPPED: no ${browserName} at ${browserPath}`);
  process.exit(skipped);
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// --- the page, served and opened ---

const mimeTypes = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm" };

function serve(site) {
  // Room for the long queries of the hostile-size tests.
  const server = http.createServer({ maxHeaderSize: 4 << 20 }, (request, response) => {
    const name = new URL(request.url, "http://page").pathname.replace(/\/$/, "/index.html");
    const file = path.join(site, path.normalize(name));
    if (!file.startsWith(site)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, body) => {
      if (error) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, {
        "Content-Type": mimeTypes[path.extname(file)] || "application/octet-stream",
        "Cache-Control": "max-age=3600",
      });
      response.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// softwareGl: WebGL in software is allowed (Chromium's SwiftShader), for
// the tests of the WebGL path on machines without a GPU.
async function openBrowser({ softwareGl = false } = {}) {
  if (browserName === "firefox") {
    return puppeteer.launch({ browser: "firefox", executablePath: browserPath, headless: true });
  }
  const args = ["--headless=new"];
  if (softwareGl) args.push("--enable-unsafe-swiftshader");
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  return puppeteer.launch({ executablePath: browserPath, headless: true, args });
}

// What a page may say in the console that is not its own problem.
function harmless(text) {
  // The tests' own read-backs of the canvas draw Chromium's advice.
  if (/willReadFrequently|GPU stall due to ReadPixels/.test(text)) return true;
  // Asking whether WebGL has a GPU behind it, on a machine without one,
  // draws Chromium's notice that its software fallback is going away.
  return /Automatic fallback to software WebGL has been deprecated/.test(text);
}

async function withPage(viewport, body, options = {}) {
  const site = path.resolve(option("site"));
  check(fs.existsSync(path.join(site, "index.html")), `no page in ${site}`);
  const server = await serve(site);
  const browser = await openBrowser(options);
  try {
    const page = await browser.newPage();
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    page.on("console", (message) => {
      if (harmless(message.text())) return;
      if (message.type() === "error" || message.type() === "warn" || message.type() === "warning") {
        problems.push(message.text());
      }
    });
    await page.setViewport(viewport);
    const base = `http://127.0.0.1:${server.address().port}/`;
    await body({ page, browser, base, problems });
    const error = await page.evaluate(() => window.twirl && twirl.error);
    check(!error, `the page caught: ${error}`);
    check(problems.length === 0, `the page reported: ${problems.join(" | ")}`);
    console.log(`${browserName}: no errors or warnings in the console`);
  } finally {
    await browser.close();
    server.close();
  }
}

async function waitFor(page, expression, timeout) {
  await page.waitForFunction(expression, { timeout, polling: 50 });
}

// --- trace: scripted runs, line for line against twirl-render ---

const traceCases = {
  esc_at_1: { query: "esc-at=1", render: ["--esc-at", "1"] },
  esc_at_64: { query: "esc-at=64", render: ["--esc-at", "64"] },
  esc_at_65: { query: "esc-at=65", render: ["--esc-at", "65"] },
  esc_at_300: { query: "esc-at=300", render: ["--esc-at", "300"] },
  typed_ahead: { query: "typed-ahead=1", render: ["--typed-ahead"] },
  cycle: { query: "esc-at=512", render: ["--esc-at", "512"] },
  // Pacing changes when frames are shown, never what they hold.
  vga_paced: { pace: "vga", query: "esc-at=70", render: ["--esc-at", "70"] },
  monitor_paced: { pace: "monitor", query: "esc-at=70", render: ["--esc-at", "70"] },
  // Letters, Ctrl+C, Ctrl+Alt+Del, grey keys and Pause while the filter is
  // in; then Esc, and more keys during the fade-out, some left at the end.
  keys_ignored: {
    query: "scancodes=10:1e,9e,1d,2e,ae,9d&scancodes=20:1d,38,e0,53,e0,d3,b8,9d&" +
      "scancodes=30:e0,48,e0,c8,e1,1d,45,e1,9d,c5&esc-at=100&esc-at=101,102&scancodes=164:1e,9e",
    render: ["--scancodes", "10:1e,9e,1d,2e,ae,9d", "--scancodes", "20:1d,38,e0,53,e0,d3,b8,9d",
      "--scancodes", "30:e0,48,e0,c8,e1,1d,45,e1,9d,c5", "--esc-at", "100", "--esc-at", "101",
      "--esc-at", "102", "--scancodes", "164:1e,9e"],
  },
};

async function traceTest(name) {
  const scenario = traceCases[name];
  check(scenario, `no trace case ${name}; there are ${Object.keys(traceCases).join(", ")}`);
  const work = option("work");
  fs.mkdirSync(work, { recursive: true });
  const traceFile = path.join(work, `${name}.jsonl`);
  execFileSync(option("render"), ["run", ...scenario.render, "--trace", traceFile]);
  const expected = fs.readFileSync(traceFile, "utf8").trimEnd().split("\n");

  await withPage({ width: 640, height: 480 }, async ({ page, browser, base }) => {
    const url = `${base}index.html?pace=${scenario.pace || "none"}&trace=1&${scenario.query}`;
    await page.goto(url);
    await waitFor(page, "window.twirl && twirl.ended", 60000);
    const actual = await page.evaluate(() => twirl.trace);
    for (let i = 0; i < Math.max(actual.length, expected.length); i++) {
      check(actual[i] === expected[i],
        `line ${i + 1} differs:\n  page:         ${actual[i]}\n  twirl-render: ${expected[i]}`);
    }
    console.log(`${name}: ${actual.length} lines equal, ending ${actual[actual.length - 1]}`);
    await checkGolden(name, actual, browser, url);
  });
}

// The page's trace against the golden one of the same name, where there is
// one, by twirl_golden_check (--golden): both faces moving together fails
// here. A differing frame is read from a second run of the page, as its
// trace line is handed over, and drawn beside the expected one.
async function checkGolden(name, actual, browser, url) {
  const checker = option("golden");
  const work = option("work");
  const traceFile = path.join(work, `${name}.page.jsonl`);
  fs.writeFileSync(traceFile, actual.join("\n") + "\n");
  const verdict = () => {
    try {
      return { ok: true, text: execFileSync(checker, [name, traceFile, pictureFile, work], { encoding: "utf8" }) };
    } catch (error) {
      return { ok: error.status === 1 ? false : null, text: `${error.stdout || ""}${error.stderr || ""}` };
    }
  };
  let pictureFile = "-";
  let result = verdict();
  if (result.text.startsWith("no golden trace")) return;
  check(result.ok !== null, `twirl_golden_check failed: ${result.text}`);
  if (!result.ok) {
    const frame = /first differing frame (\d+)/.exec(result.text);
    if (frame) {
      pictureFile = path.join(work, `${name}-frame-${frame[1]}.raw`);
      fs.writeFileSync(pictureFile, await pagePicture(browser, url, Number(frame[1])));
      result = verdict();
    }
  }
  check(result.ok, result.text.trim());
  console.log(result.text.trim());
}

// The page's frame buffer and palette as the trace line of a frame is
// handed over.
async function pagePicture(browser, url, frame) {
  const page = await browser.newPage();
  try {
    await page.evaluateOnNewDocument((wanted) => {
      let module;
      Object.defineProperty(window, "Module", {
        configurable: true,
        get: () => module,
        set: (value) => {
          module = value;
          const trace = value.page.trace;
          value.page.trace = (line) => {
            if (line.startsWith(`{"frame":${wanted},`)) {
              const pixels = module.HEAPU8.slice(module._twirl_frame_buffer(), module._twirl_frame_buffer() + 64000);
              const palette = module.HEAPU8.slice(module._twirl_palette_sent(), module._twirl_palette_sent() + 768);
              window.capturedPicture = Array.from(pixels).concat(Array.from(palette));
            }
            trace(line);
          };
        },
      });
    }, frame);
    await page.goto(url);
    await waitFor(page, "window.twirl && twirl.ended", 60000);
    return Buffer.from(await page.evaluate(() => window.capturedPicture || []));
  } finally {
    await page.close();
  }
}

// --- params: the page's script parameters, read by the program's own parser ---

// The table that twirl-render's options are run against too
// (tests/lab/script_value_cases.tsv): NAME, VALUE, "ok BYTES" or "error MESSAGE".
function valueCases() {
  return fs.readFileSync(option("cases"), "utf8").split("\n")
    .filter((line) => line && !line.startsWith("#"))
    .map((line) => {
      const [name, value, expect] = line.split("\t");
      return { name, value, expect };
    });
}

// Opens the page with a query; resolves once the run has started or been
// refused.
async function openWith(page, base, query) {
  await page.goto(`${base}index.html?pace=none&${query}`);
  try {
    await waitFor(page, "window.twirl && (twirl.ended || twirl.frame >= 0)", 30000);
  } catch (error) {
    const seen = await page.evaluate(() => window.twirl &&
      { error: twirl.error, status: document.getElementById("status").textContent });
    throw new Error(`${query.slice(0, 60)}: neither started nor refused: ${JSON.stringify(seen)}`);
  }
  return page.evaluate(() => ({
    ended: twirl.ended, exitCode: twirl.exitCode, scriptError: twirl.scriptError,
    status: document.getElementById("status").textContent, bodyExit: document.body.dataset.exitCode,
    canvasHidden: document.getElementById("screen").hidden,
  }));
}

function expectRefused(state, message, what) {
  check(state.ended && state.exitCode === 2 && state.bodyExit === "2" && state.canvasHidden,
    `${what}: not refused with status 2: ${JSON.stringify(state)}`);
  check(state.scriptError === message, `${what}: message ${JSON.stringify(state.scriptError)}, not ${message}`);
  check(state.status === `twirl: ${message}`, `${what}: the page shows ${JSON.stringify(state.status)}`);
}

async function paramsTest() {
  const cases = valueCases();
  check(cases.length >= 20, "no table of script values");
  await withPage({ width: 640, height: 480 }, async ({ page, base }) => {
    for (const c of cases) {
      const what = `${c.name}=${c.value}`;
      const state = await openWith(page, base, `${c.name}=${encodeURIComponent(c.value)}`);
      if (c.expect.startsWith("error ")) {
        expectRefused(state, `${c.name} ${c.expect.slice(6)}`, what);
      } else {
        check(state.scriptError === null && state.exitCode !== 2, `${what}: refused: ${state.scriptError}`);
      }
    }
    console.log(`${cases.length} script values read as twirl-render reads them`);

    // The page's own forms: a list of frames, typed-ahead=1|0.
    let state = await openWith(page, base, "esc-at=5,,6");
    expectRefused(state, "esc-at takes a number from 0 to 100000000, not ''", "esc-at=5,,6");
    state = await openWith(page, base, "typed-ahead=yes");
    expectRefused(state, "typed-ahead takes 1 or 0, not 'yes'", "typed-ahead=yes");

    // The page's own choices by the same rule; of one given twice (pace=none
    // comes first here), the last counts.
    const presentWords = "present takes auto, webgl, offscreen, 2d or bitmap";
    const choices = [
      ["pace", "fast", "pace takes vga, monitor or none, not 'fast'"],
      ["pace", "", "pace takes vga, monitor or none, not ''"],
      ["trace", "yes", "trace takes 1 or 0, not 'yes'"],
      ["present", "canvas", `${presentWords}, not 'canvas'`],
      ["present", "2d\n", `${presentWords}, not '2d?'`],
      ["pace", "monitor", null], ["trace", "0", null], ["present", "2d", null],
    ];
    for (const [name, value, message] of choices) {
      const what = `${name}=${JSON.stringify(value)}`;
      state = await openWith(page, base, `${name}=${encodeURIComponent(value)}`);
      if (message) expectRefused(state, message, what);
      else check(state.scriptError === null && state.exitCode !== 2, `${what}: refused: ${state.scriptError}`);
    }

    // A value that turns the text right to left turns only itself: the
    // line's closing quote stays to the right of the value's last letter.
    state = await openWith(page, base, `present=${encodeURIComponent("\u202Eabc")}`);
    expectRefused(state, `${presentWords}, not '\u202Eabc'`, "present=U+202E abc");
    const order = await page.evaluate(() => {
      const status = document.getElementById("status");
      const walker = document.createTreeWalker(status, NodeFilter.SHOW_TEXT);
      const nodes = [];
      for (let node; (node = walker.nextNode());) nodes.push(node);
      const box = (node, at) => {
        const range = document.createRange();
        range.setStart(node, at);
        range.setEnd(node, at + 1);
        return range.getBoundingClientRect();
      };
      const last = nodes[nodes.length - 1];
      const letter = nodes.filter((node) => node.data.includes("c")).pop();
      const quote = box(last, last.length - 1), c = box(letter, letter.data.lastIndexOf("c"));
      return { quoteLeft: quote.left, quoteTop: quote.top, cRight: c.right, cTop: c.top };
    });
    check(Math.abs(order.quoteTop - order.cTop) < 1 && order.quoteLeft >= order.cRight - 0.5,
      `the value's direction turned the page's text: ${JSON.stringify(order)}`);

    // A long value wraps inside a narrow window instead of running out of it.
    await page.setViewport({ width: 390, height: 844 });
    state = await openWith(page, base, `present=${"W".repeat(300)}`);
    expectRefused(state, `${presentWords}, not '${"W".repeat(60)}...'`, "a long present value");
    const fit = await page.evaluate(() => {
      const status = document.getElementById("status");
      const box = status.getBoundingClientRect();
      return { left: box.left, right: box.right, width: innerWidth, scroll: status.scrollWidth, client: status.clientWidth };
    });
    check(fit.left >= 0 && fit.right <= fit.width && fit.scroll <= fit.client + 1,
      `a long value runs out of the window: ${JSON.stringify(fit)}`);
    await page.setViewport({ width: 640, height: 480 });
    console.log(`page choices: ${choices.length} values by the script's rule; a right-to-left value isolated, ` +
      "a long one wrapped");

    // Hostile sizes end in one line, not in a lost page.
    const count = (n, f) => Array.from({ length: n }, (_, i) => f(i)).join(",");
    state = await openWith(page, base, `esc-at=${count(200000, (i) => i + 1)}`);
    expectRefused(state, "esc-at: a value holds at most 262144 characters", "200,000 frames");
    state = await openWith(page, base, `esc-at=${count(20000, () => 1)}`);
    expectRefused(state, "esc-at: a run script holds at most 16384 keyboard bytes", "20,000 Escs");
    state = await openWith(page, base, `scancodes=1:${count(16385, () => "9e")}`);
    expectRefused(state, "scancodes: a run script holds at most 16384 keyboard bytes", "16,385 bytes");

    // The most a script holds, in descending order, runs: the Esc at frame
    // 1 ends it after frame 2, as twirl-render's run of the same script.
    await page.goto(`${base}index.html?pace=none&trace=1&esc-at=${count(8192, (i) => 8192 - i)}`);
    await waitFor(page, "window.twirl && twirl.ended", 60000);
    const end = await page.evaluate(() => ({ exitCode: twirl.exitCode, last: twirl.trace[twirl.trace.length - 1] }));
    check(end.exitCode === 0 && end.last.startsWith('{"end":{"frames":2,') && end.last.endsWith('"keys_left":0}}'),
      `8,192 descending Escs: ${JSON.stringify(end)}`);
    console.log("bad sizes refused in one line; 8,192 descending frames run");
  });
}

// --- live: the paced page, real keys, the picture and the end screen ---

// The 16 text colours of a VGA, as its DAC shows them.
const vgaColours = [
  [0, 0, 0], [0, 0, 170], [0, 170, 0], [0, 170, 170], [170, 0, 0], [170, 0, 170], [170, 85, 0], [170, 170, 170],
  [85, 85, 85], [85, 85, 255], [85, 255, 85], [85, 255, 255], [255, 85, 85], [255, 85, 255], [255, 255, 85],
  [255, 255, 255],
].map(([r, g, b]) => `rgb(${r}, ${g}, ${b})`);

// The frame loop's figures: the frames of a whole fade and of the motion's cycle.
function frameLoop() {
  return { fade: Number(option("fade-frames")), cycle: Number(option("cycle-frames")) };
}

// Frames repeat every cycle; twirl-render's reference frames are the cycle's
// frames after the fade-in.
function referenceFrame(frames, frame) {
  const { fade, cycle: length } = frameLoop();
  const first = fade + 1;
  const cycle = ((((frame - first) % length) + length) % length) + first;
  const file = path.join(frames, `frame-${String(cycle).padStart(5, "0")}.png`);
  return readPng(fs.readFileSync(file));
}

// The picture as the page shows it, at the size it is drawn (320x200 for
// the 2D paths, the canvas's own pixels for WebGL).
async function shownPicture(page) {
  const shown = await page.evaluate(() => {
    const picture = twirl.readPicture();
    let bytes = "";
    for (let i = 0; i < picture.rgba.length; i += 0x8000) {
      bytes += String.fromCharCode.apply(null, picture.rgba.subarray(i, i + 0x8000));
    }
    return { frame: picture.frame, width: picture.width, height: picture.height, rgba: btoa(bytes) };
  });
  return { ...shown, rgba: Buffer.from(shown.rgba, "base64") };
}

// Each pixel shown against the frame's pixel that nearest scaling takes for
// it, colour bytes exact.
async function checkPicture(page, frames) {
  for (let sample = 0; sample < 3; sample++) {
    const shown = await shownPicture(page);
    check(shown.frame >= 0, "no frame is shown");
    const expected = referenceFrame(frames, shown.frame).rgb;
    let differing = 0, first = null;
    for (let y = 0; y < shown.height; y++) {
      const sy = Math.floor(((y + 0.5) * 200) / shown.height);
      for (let x = 0; x < shown.width; x++) {
        const sx = Math.floor(((x + 0.5) * 320) / shown.width);
        for (let k = 0; k < 3; k++) {
          if (shown.rgba[(y * shown.width + x) * 4 + k] !== expected[(sy * 320 + sx) * 3 + k]) {
            differing++;
            first = first || `(${x}, ${y})`;
          }
        }
      }
    }
    check(differing === 0, `frame ${shown.frame} at ${shown.width}x${shown.height}: ${differing} colour bytes ` +
      `differ from twirl-render's, the first at ${first}`);
    console.log(`frame ${shown.frame}, shown at ${shown.width}x${shown.height}, equals twirl-render's`);
    await sleep(230);
  }
}

async function checkGeometry(page) {
  for (const viewport of [{ width: 1280, height: 600 }, { width: 600, height: 900 }, { width: 960, height: 720 }]) {
    await page.setViewport(viewport);
    const box = await page.evaluate(() => {
      const canvas = document.getElementById("screen");
      const r = canvas.getBoundingClientRect();
      return { x: r.x, y: r.y, width: r.width, height: r.height,
        rendering: getComputedStyle(canvas).imageRendering, background: getComputedStyle(document.body).backgroundColor };
    });
    const fits = Math.abs(box.width - Math.min(viewport.width, (viewport.height * 4) / 3)) <= 1;
    check(fits && Math.abs(box.width / box.height - 4 / 3) < 0.01,
      `the picture is ${box.width}x${box.height} in a ${viewport.width}x${viewport.height} window`);
    check(Math.abs(box.x * 2 + box.width - viewport.width) <= 1 && Math.abs(box.y * 2 + box.height - viewport.height) <= 1,
      `the picture is not centred: ${JSON.stringify(box)}`);
    check(box.rendering === "pixelated" && box.background === "rgb(0, 0, 0)", `picture style ${JSON.stringify(box)}`);
  }
  console.log("the picture is 4:3, centred on black, pixelated, in wide, tall and 4:3 windows");
}

// Keys that are not Esc go to the machine and its filter drops them: the
// run goes on past any fade-out they could have started, and the page
// neither scrolls nor moves the focus.
async function checkIgnoredKeys(page) {
  await page.evaluate(() => {
    window.keysSeen = [];
    window.addEventListener("keydown", (e) => keysSeen.push(e.defaultPrevented));
  });
  const before = await page.evaluate(() => ({ frame: twirl.frame, bytes: twirl.stats.keyBytes }));
  const k = page.keyboard;
  await k.press("KeyH");
  await k.press("KeyI");
  await k.down("Control"); await k.press("KeyC"); await k.up("Control");
  await k.down("Alt"); await k.press("F4"); await k.up("Alt");
  await k.down("Control"); await k.down("Alt"); await k.press("Delete"); await k.up("Alt"); await k.up("Control");
  await k.press(" "); await k.press("Tab"); await k.press("ArrowDown"); await k.press("PageDown");
  // H, I, Space, Tab: 2 bytes each; Ctrl+C, Alt+F4: 4; Ctrl+Alt+Del: 8 (Delete is a grey key);
  // the arrow and Page Down: 4 each.
  const expectedBytes = 2 * 4 + 4 + 4 + 8 + 4 + 4;
  // Past the end of any fade-out the keys could have started.
  const { fade } = frameLoop();
  await waitFor(page, `twirl.frame >= ${before.frame + fade + 30} || twirl.ended`, 30000);
  const after = await page.evaluate(() => ({
    frame: twirl.frame, bytes: twirl.stats.keyBytes, ended: twirl.ended, seen: keysSeen,
    scrolled: window.scrollX + window.scrollY, focus: document.activeElement === document.body,
  }));
  check(!after.ended, "a key other than Esc ended the run");
  check(after.frame - before.frame > fade + 10, `the run did not go on: frames ${before.frame} to ${after.frame}`);
  check(after.bytes - before.bytes === expectedBytes,
    `${after.bytes - before.bytes} keyboard bytes reached the machine, expected ${expectedBytes}`);
  check(after.seen.length > 0 && after.seen.every((prevented) => prevented), "a key event was left to the page");
  check(after.scrolled === 0 && after.focus, "the keys scrolled the page or moved the focus");
  console.log(`keys: ${expectedBytes} bytes sent to the machine, frames ${before.frame} to ${after.frame}, run goes on`);
}

function expectedEndScreen(assets) {
  const image = fs.readFileSync(path.join(assets, "exit_screen.bin"));
  check(image.length === 4000, "the stored end screen is not 4,000 bytes");
  const characters = Buffer.alloc(2000), attributes = [];
  for (let i = 0; i < 2000; i++) {
    characters[i] = image[2 * i];
    attributes.push(image[2 * i + 1]);
  }
  // Python's code page 437 agrees with the VGA's glyphs from 20h up, but for 7Fh.
  check(characters.every((c) => c >= 0x20 && c !== 0x7f), "the end screen has codes the check cannot decode");
  const text = execFileSync("python3", ["-c",
    "import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode('cp437').encode('utf-8'))"],
  { input: characters }).toString("utf8");
  check(text.length === 2000, "code page 437 did not give one character a cell");
  return { text, attributes, characters };
}

// Characters the page draws as blocks, and which part of the cell each
// fills; the shades are dotted.
const blockParts = { 0xdb: "whole", 0xdf: "top", 0xdc: "bottom" };
const shadeCodes = [0xb0, 0xb1, 0xb2];

async function checkEndScreen(page, assets, shots) {
  const expected = expectedEndScreen(assets);
  const shown = await page.evaluate(() => {
    const rows = [...document.querySelectorAll("#end .row")];
    const cells = [];
    for (const row of rows) {
      for (const span of row.querySelectorAll("span")) {
        const drawn = span.classList.contains("drawn");
        const style = getComputedStyle(span);
        for (const ch of span.textContent) cells.push({ ch, drawn, color: style.color });
      }
    }
    const box = document.querySelector("#end canvas").getBoundingClientRect();
    const cursor = document.querySelector("#end .cursor");
    const c = cursor.getBoundingClientRect();
    const letters = rows.map((row) => row.getBoundingClientRect()).map((r) => ({ top: r.top, bottom: r.bottom, left: r.left, right: r.right }));
    return {
      cells, letters, box: { left: box.left, top: box.top, width: box.width, height: box.height },
      canvasHidden: document.getElementById("screen").hidden,
      cursor: { left: c.left, right: c.right, top: c.top, bottom: c.bottom, colour: getComputedStyle(cursor).backgroundColor,
        animation: getComputedStyle(cursor).animationName },
      exitCode: twirl.exitCode, attribute: document.body.dataset.exitCode,
      status: document.getElementById("status").textContent,
      window: { width: innerWidth, height: innerHeight },
      bar: (() => {
        const r = document.getElementById("bar").getBoundingClientRect();
        return { top: r.top, bottom: r.bottom };
      })(),
      selected: (() => {
        const range = document.createRange();
        range.selectNodeContents(document.getElementById("end"));
        return range.toString().length;
      })(),
    };
  });
  check(shown.canvasHidden, "the canvas is still shown");
  check(shown.letters.length === 25 && shown.cells.length === 2000,
    `the end screen has ${shown.letters.length} rows and ${shown.cells.length} cells`);
  check(shown.selected === 2000, `the end screen's text is ${shown.selected} characters, not 2,000`);
  // The text: every character in its cell; letters in their colours.
  for (let i = 0; i < 2000; i++) {
    const cell = shown.cells[i], attribute = expected.attributes[i], code = expected.characters[i];
    const where = `row ${Math.floor(i / 80)}, column ${i % 80}`;
    check(cell.ch === expected.text[i], `${where}: "${cell.ch}", expected "${expected.text[i]}"`);
    const drawn = code in blockParts || shadeCodes.includes(code);
    check(cell.drawn === drawn, `${where}: "${cell.ch}" is ${cell.drawn ? "" : "not "}drawn`);
    check(drawn || cell.color === vgaColours[attribute & 15], `${where}: ${cell.color}, attribute ${attribute.toString(16)}`);
  }
  // It fits the window, at 4:3 or taller, centred.
  const { box } = shown;
  check(box.width <= shown.window.width + 0.01 && box.height <= shown.window.height + 0.01 &&
    (Math.abs(box.width - shown.window.width) < 1 || Math.abs(box.height - shown.window.height) < 1),
  `the end screen is ${box.width}x${box.height} in a ${shown.window.width}x${shown.window.height} window`);
  check(box.height / box.width >= 0.749 && box.height / box.width <= 1.5,
    `the end screen is ${box.width}x${box.height}`);
  check(Math.abs(box.left * 2 + box.width - shown.window.width) <= 1 &&
    Math.abs(box.top * 2 + box.height - shown.window.height) <= 1, `the end screen is not centred: ${JSON.stringify(box)}`);
  const columnWidth = box.width / 80, rowHeight = box.height / 25;
  // The rows of letters lie over the rows of cells, across the whole width.
  shown.letters.forEach((row, r) => {
    check(Math.abs(row.top - (box.top + r * rowHeight)) <= 1 && Math.abs(row.bottom - (box.top + (r + 1) * rowHeight)) <= 1 &&
      Math.abs(row.left - box.left) <= 1 && Math.abs(row.right - (box.left + box.width)) <= 1,
    `row ${r} of letters is at ${JSON.stringify(row)}, the cells at ${JSON.stringify(box)}`);
  });
  // The cursor: in row 22, column 79, in the lower part of the cell, blinking.
  const left = box.left + 79 * columnWidth, rowTop = box.top + 22 * rowHeight;
  check(Math.abs(shown.cursor.left - left) <= 1 && Math.abs(shown.cursor.right - (left + columnWidth)) <= 1 &&
    shown.cursor.top >= rowTop + rowHeight / 2 && shown.cursor.bottom <= rowTop + rowHeight + 1,
  `the cursor is at ${JSON.stringify(shown.cursor)}, row 22 at ${rowTop}`);
  check(shown.cursor.colour === vgaColours[expected.attributes[22 * 80 + 79] & 15] &&
    shown.cursor.animation === "blink", `the cursor is ${JSON.stringify(shown.cursor)}`);
  check(shown.exitCode === 0 && shown.attribute === "0" && /exit code 0/.test(shown.status),
    `exit code ${shown.exitCode}, attribute ${shown.attribute}, status "${shown.status}"`);
  console.log(`end screen: 2000 cells of text equal the stored screen, ${box.width}x${box.height} at ` +
    `${columnWidth.toFixed(2)}x${rowHeight.toFixed(2)} px a cell, cursor at 22,79, exit code 0`);
  await checkCellPixels(page, expected, box, shown.bar, shots);
}

// The screen as drawn: each cell's background; blocks in their colour,
// with no seam between neighbouring blocks of one colour, across or down;
// shades dotted in their two colours.
async function checkCellPixels(page, expected, box, bar, shots) {
  const png = await page.screenshot({ type: "png" });
  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    const name = path.join(shots, `end-screen-${browserName}-${Math.round(box.width)}x${Math.round(box.height)}.png`);
    fs.writeFileSync(name, png);
    console.log(`screenshot: ${name}`);
  }
  const shot = readPng(png);
  const pixel = (x, y) => {
    const at = (Math.floor(y) * shot.width + Math.floor(x)) * 3;
    return `rgb(${shot.rgb[at]}, ${shot.rgb[at + 1]}, ${shot.rgb[at + 2]})`;
  };
  const cw = box.width / 80, ch = box.height / 25;
  const centre = (i) => [box.left + ((i % 80) + 0.5) * cw, box.top + (Math.floor(i / 80) + 0.5) * ch];
  const fg = (i) => vgaColours[expected.attributes[i] & 15], bg = (i) => vgaColours[(expected.attributes[i] >> 4) & 7];
  // The page's bar may lie over the bottom rows.
  const covered = (i) => box.top + (Math.floor(i / 80) + 1) * ch > bar.top;
  const isBlock = (i) => expected.characters[i] === 0xdb && !covered(i);
  let joins = 0, shades = 0;
  const span = (from, to, colour, where) => {
    // Every pixel on the line between two cells' centres, and on two lines
    // beside it, a third of a cell away.
    const [x0, y0] = from, [x1, y1] = to;
    const across = y0 === y1;
    for (const offset of [-1 / 3, 0, 1 / 3]) {
      const steps = Math.ceil(Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0)));
      for (let k = 0; k <= steps; k++) {
        const x = x0 + ((x1 - x0) * k) / steps + (across ? 0 : offset * cw);
        const y = y0 + ((y1 - y0) * k) / steps + (across ? offset * ch : 0);
        const seen = pixel(x, y);
        check(seen === colour, `${where}: ${seen} at (${Math.floor(x)}, ${Math.floor(y)}), expected ${colour}`);
      }
    }
  };
  for (let i = 0; i < 2000; i++) {
    if (covered(i)) continue;
    const code = expected.characters[i], [x, y] = centre(i);
    const where = `row ${Math.floor(i / 80)}, column ${i % 80} ("${expected.text[i]}")`;
    if (code === 0x20) check(pixel(x, y) === bg(i), `${where}: ${pixel(x, y)}, expected the background ${bg(i)}`);
    if (blockParts[code] === "whole") check(pixel(x, y) === fg(i), `${where}: ${pixel(x, y)}, expected ${fg(i)}`);
    if (blockParts[code] === "top" || blockParts[code] === "bottom") {
      const [upper, lower] = blockParts[code] === "top" ? [fg(i), bg(i)] : [bg(i), fg(i)];
      check(pixel(x, y - ch / 4) === upper && pixel(x, y + ch / 4) === lower,
        `${where}: ${pixel(x, y - ch / 4)} over ${pixel(x, y + ch / 4)}, expected ${upper} over ${lower}`);
    }
    if (shadeCodes.includes(code)) {
      const seen = new Set();
      for (let dy = -ch / 3; dy <= ch / 3; dy++) for (let dx = -cw / 3; dx <= cw / 3; dx++) seen.add(pixel(x + dx, y + dy));
      check(seen.size === 2 && seen.has(fg(i)) && seen.has(bg(i)), `${where}: ${[...seen].join(", ")}, expected dots of ` +
        `${fg(i)} on ${bg(i)}`);
      shades++;
    }
    if (!isBlock(i)) continue;
    if (i % 80 < 79 && isBlock(i + 1) && fg(i + 1) === fg(i)) {
      span(centre(i), centre(i + 1), fg(i), `${where} and the block right of it`);
      joins++;
    }
    if (i + 80 < 2000 && isBlock(i + 80) && fg(i + 80) === fg(i)) {
      span(centre(i), centre(i + 80), fg(i), `${where} and the block below it`);
      joins++;
    }
  }
  check(joins > 0 && shades > 0, "the end screen has no blocks side by side or no shades to look at");
  console.log(`cells: backgrounds and blocks in their colours, ${joins} joins of blocks without a seam, ${shades} shades dotted`);
}

// Whether twirl-render's frame `last` of a run with the Esc at `escAt` is all black.
function systemLastFrameIsBlack(escAt, last) {
  const dir = fs.mkdtempSync(path.join(require("os").tmpdir(), "twirl-last-frame-"));
  try {
    execFileSync(option("render"), ["run", "--esc-at", String(escAt), "--max-frames", String(last),
      "--frames-dir", dir]);
    const { rgb } = readPng(fs.readFileSync(path.join(dir, `frame-${String(last).padStart(5, "0")}.png`)));
    return rgb.every((v) => v === 0);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

async function liveTest() {
  const frames = option("frames"), assets = option("assets"), present = option("present", "auto");
  await withPage({ width: 960, height: 720 }, async ({ page, base }) => {
    await page.goto(`${base}index.html?present=${present}`);
    const { fade } = frameLoop();
    await waitFor(page, `window.twirl && twirl.frame >= ${fade + 16}`, 20000);
    await checkPicture(page, frames);
    await checkGeometry(page);
    await checkIgnoredKeys(page);

    // The frame on the canvas when the Esc comes: the key reaches the
    // machine with the next frame, whose poll counts it, and a whole fade-out
    // follows.
    await page.evaluate(() => window.addEventListener("keydown", (e) => {
      if (e.code === "Escape") window.escAfter = twirl.frame;
    }));
    await page.keyboard.press("Escape");
    await waitFor(page, "twirl.ended", 10000);
    const after = await page.evaluate(() => {
      const data = twirl.readPicture().rgba;
      let lit = 0;
      for (let i = 0; i < data.length; i += 4) if (data[i] | data[i + 1] | data[i + 2]) lit++;
      return { frame: twirl.frame, escAfter: window.escAfter, lit };
    });
    check(after.frame === after.escAfter + 1 + fade,
      `the Esc came after frame ${after.escAfter} and the run ended after frame ${after.frame}`);
    // Black where the system's own last frame of the same run is black.
    const black = systemLastFrameIsBlack(after.escAfter + 1, after.frame);
    check((after.lit === 0) === black, `the last frame shown has ${after.lit} pixels that are not black, ` +
      `twirl-render's ${black ? "none" : "some"}`);
    console.log(`Esc after frame ${after.escAfter}: faded to black, ended after frame ${after.frame}`);
    await checkEndScreen(page, assets);
  }, { softwareGl: present === "webgl" });
}

// --- present: each way of showing frames, and the page's own choice ---

async function presentTest(name) {
  const frames = option("frames");
  const forced = name !== "auto";
  await withPage({ width: 960, height: 720 }, async ({ page, base }) => {
    await page.goto(`${base}index.html?present=${name}`);
    await waitFor(page, `window.twirl && twirl.frame >= ${frameLoop().fade + 16}`, 20000);
    const chosen = await page.evaluate(() => ({ present: twirl.present, renderer: twirl.renderer || null,
      status: document.getElementById("status").textContent }));
    if (forced) {
      check(chosen.present === name, `present=${name} gave ${chosen.present}: "${chosen.status}"`);
    } else {
      // Drawn in software, WebGL costs many times the 2D path: it is taken
      // only with a GPU behind it.
      const software = /swiftshader|llvmpipe|softpipe|software/i;
      check(chosen.present !== "webgl" || !software.test(chosen.renderer),
        `the page chose WebGL drawn by ${chosen.renderer}`);
    }
    console.log(`present=${name}: the page presents with ${chosen.present}` +
      (chosen.renderer ? ` (${chosen.renderer})` : ""));
    await checkPicture(page, frames);
    // Drawn at another size too: a window of other proportions.
    await page.setViewport({ width: 1280, height: 800 });
    await sleep(300);
    await checkPicture(page, frames);
  }, { softwareGl: name === "webgl" });
}

// --- end-screen: the end screen at one window size ---

async function endScreenTest(size) {
  const [width, height] = (size || "").split("x").map(Number);
  check(width > 0 && height > 0, `the size is WIDTHxHEIGHT, not ${size}`);
  const assets = option("assets"), shots = option("shots", "");
  await withPage({ width, height }, async ({ page, base }) => {
    await page.goto(`${base}index.html?pace=none&esc-at=1`);
    await waitFor(page, "window.twirl && twirl.ended", 30000);
    await checkEndScreen(page, assets, shots);
  });
}

// --- file-url: the page opened from a file, where it cannot load ---

async function fileUrlTest() {
  const site = path.resolve(option("site"));
  const browser = await openBrowser();
  try {
    const page = await browser.newPage();
    await page.goto(`file://${path.join(site, "index.html")}`);
    // Where the browser lets a page from a file load its program (Firefox
    // does, from the same folder), it runs; where not, it says so.
    await waitFor(page, "document.getElementById('status').textContent.includes('http.server') || twirl.frame >= 10",
      15000);
    const status = await page.evaluate(() => ({ text: document.getElementById("status").textContent,
      frame: twirl.frame, running: twirl.running }));
    if (status.frame >= 10) {
      check(status.running && /Esc/.test(status.text), `the page runs, but says "${status.text}"`);
      console.log(`${browserName}: opened from a file, the page runs (frame ${status.frame})`);
    } else {
      check(/from a file/.test(status.text) && status.frame === -1 && !status.running,
        `the page says "${status.text}", frame ${status.frame}`);
      console.log(`${browserName}: opened from a file, the page says: ${status.text}`);
    }
  } finally {
    await browser.close();
  }
}

// --- memory: an unpaced page left running ---

async function memoryTest() {
  const seconds = Number(option("seconds", "600"));
  await withPage({ width: 640, height: 480 }, async ({ page, base }) => {
    const session = await page.createCDPSession();
    const jsHeap = async () => {
      await session.send("HeapProfiler.collectGarbage");
      return (await session.send("Runtime.getHeapUsage")).usedSize;
    };
    await page.goto(`${base}index.html?pace=none`);
    await waitFor(page, "window.twirl && twirl.frame >= 1000", 30000);
    const sample = () => page.evaluate(() => ({ frame: twirl.frame, ended: twirl.ended, ...twirl.heap() }));
    const first = await sample();
    const firstJs = await jsHeap();
    const interval = Math.min(30, Math.max(1, seconds / 10));
    let last = first, lastJs = firstJs;
    console.log(`start: ${JSON.stringify(first)}, JS heap ${firstJs}`);
    for (let elapsed = 0; elapsed < seconds; elapsed += interval) {
      await sleep(interval * 1000);
      last = await sample();
      lastJs = await jsHeap();
      console.log(`${Math.round(elapsed + interval)} s: ${JSON.stringify(last)}, JS heap ${lastJs}`);
      check(!last.ended, "the run ended by itself");
      for (const key of ["heapBytes", "memoryBytes", "inUse", "top"]) {
        check(last[key] === first[key], `${key} went from ${first[key]} to ${last[key]}`);
      }
    }
    const frames = last.frame - first.frame;
    check(frames > seconds * 60, `only ${frames} frames ran in ${seconds} s`);
    // The page's own script keeps nothing per frame either.
    check(lastJs - firstJs < 512 * 1024, `the JS heap grew from ${firstJs} to ${lastJs} bytes`);
    console.log(`flat for ${seconds} s over ${frames} frames (${Math.round(frames / seconds)} a second)`);
  });
}

// --- measure: the numbers for the record ---

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;  // utime, stime in clock ticks
}

function chromiumProcesses(rootPid) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, "utf8");
      const type = /--type=([a-z-]+)/.exec(cmdline);
      let pid = Number(entry), descends = false;
      for (let hops = 0; hops < 6 && pid > 1; hops++) {
        if (pid === rootPid) descends = true;
        pid = Number(fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[1]);
      }
      if (descends || Number(entry) === rootPid) found.push({ pid: Number(entry), type: type ? type[1] : "browser" });
    } catch (e) {
      // gone meanwhile
    }
  }
  return found;
}

async function measure() {
  const seconds = Number(option("seconds", "10"));
  await withPage({ width: 960, height: 720 }, async ({ page, browser, base }) => {
    const loads = [];
    for (let i = 0; i < 4; i++) {
      await page.goto(`${base}index.html`);
      await waitFor(page, "window.twirl && twirl.stats.firstPaintMs !== null", 10000);
      loads.push(await page.evaluate(() => [twirl.stats.firstShownMs, twirl.stats.firstPaintMs]));
    }
    console.log(`page load to first frame (ms, shown / painted): first ${loads[0].map(Math.round)}, ` +
      `cached ${loads.slice(1).map((l) => l.map((v) => v.toFixed(1)).join(" / ")).join(", ")} (budget 150 ms cached)`);
    await sleep(2000);
    const processes = chromiumProcesses(browser.process().pid);
    const cpu0 = processes.map((p) => cpuSeconds(p.pid));
    const s0 = await page.evaluate(() => ({ ...twirl.stats }));
    const t0 = Date.now();
    await sleep(seconds * 1000);
    const s1 = await page.evaluate(() => ({ ...twirl.stats }));
    const wall = (Date.now() - t0) / 1000;
    const cpu = processes.map((p, i) => `${p.type} ${((cpuSeconds(p.pid) - cpu0[i]) / wall * 100).toFixed(1)}%`);
    const shown = s1.framesShown - s0.framesShown, slices = s1.slices - s0.slices;
    console.log(`presented: ${shown} frames in ${((s1.lastShownMs - s0.lastShownMs) / 1000).toFixed(3)} s: ` +
      `${((shown * 1000) / (s1.lastShownMs - s0.lastShownMs)).toFixed(3)} Hz`);
    console.log(`script time per frame (budget 1 ms): mean ${((s1.busyMs - s0.busyMs) / slices).toFixed(3)} ms, ` +
      `max ${s1.busyMaxMs.toFixed(2)} ms; timer wake-ups late by ${((s1.lateMs - s0.lateMs) /
        (s1.timerWaits - s0.timerWaits)).toFixed(2)} ms on average`);
    console.log(`CPU over ${wall.toFixed(1)} s of animation: ${cpu.join(", ")}`);
  });
}

async function main() {
  const command = process.argv[2];
  if (command === "trace") await traceTest(process.argv[3]);
  else if (command === "params") await paramsTest();
  else if (command === "live") await liveTest();
  else if (command === "present") await presentTest(process.argv[3]);
  else if (command === "end-screen") await endScreenTest(process.argv[3]);
  else if (command === "file-url") await fileUrlTest();
  else if (command === "memory") await memoryTest();
  else if (command === "measure") await measure();
  else throw new Error("usage: web_test.js trace NAME | params | live | present PATH | end-screen WxH | file-url | " +
    "memory | measure, with --site DIR ...");
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(`FAILED: ${error.message}`);
    process.exit(1);
  });
