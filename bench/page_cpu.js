#!/usr/bin/env node
// What the page costs: the CPU of every process of the browser, as a share
// of one core, while the page animates, for each way the page can present
// its frames, beside a page that only animates (rAF and a 70 Hz timer,
// drawing nothing: the browser's own floor). Also the rate the page makes
// frames at and, in Chromium, the rate its compositor draws and swaps them.
//
//   node bench/page_cpu.js --site DIR [--browser chromium|firefox] [--seconds S]
//                          [--size WxH] [PAGE ...]
//
// PAGE is auto (the page's own choice), 2d, bitmap, webgl (in software
// where there is no GPU) or floor; all of them by default. The headless
// browser draws into memory: no X server or display takes part. Compare with
// bench/window_cpu.py for the native window at the same size. Needs
// puppeteer-core (npm ci --prefix tests/web).
"use strict";

const fs = require("fs");
const http = require("http");
const path = require("path");

const puppeteer = require(path.join(__dirname, "..", "tests", "web", "node_modules", "puppeteer-core"));

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  if (at >= 0 && at + 1 < process.argv.length) return process.argv[at + 1];
  if (fallback === undefined) throw new Error(`--${name} is needed`);
  return fallback;
}

const browserName = option("browser", "chromium");
const executable = { chromium: "/usr/bin/chromium", firefox: "/usr/bin/firefox-esr" }[browserName];
if (!executable) throw new Error(`--browser is chromium or firefox, not ${browserName}`);
const seconds = Number(option("seconds", "10"));
const [width, height] = option("size", "960x720").split("x").map(Number);
const site = path.resolve(option("site"));
const valued = new Set(["--site", "--browser", "--seconds", "--size"]);
const pages = process.argv.slice(2).filter((a, i, all) => !a.startsWith("--") && !valued.has(all[i - 1]));
const allPages = ["floor", "auto", "2d", "bitmap", "webgl"];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The floor: the same page box, a rAF loop and the VGA-rate timer, nothing drawn.
const floorPage = `<!DOCTYPE html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
body { display: flex; align-items: center; justify-content: center; }
canvas { width: min(100vw, calc(100vh * 4 / 3)); height: min(100vh, calc(100vw * 3 / 4)); image-rendering: pixelated; }
</style></head><body><canvas width="320" height="200"></canvas><script>
window.twirl = { frame: 0, stats: { framesShown: 0, firstShownMs: 0, lastShownMs: 0, slices: 0, busyMs: 0 } };
function tick() { requestAnimationFrame(tick); }
requestAnimationFrame(tick);
function step() {
  twirl.frame++; twirl.stats.framesShown++; twirl.stats.lastShownMs = performance.now();
  setTimeout(step, 1000 / 70.086);
}
step();
</script></body></html>`;

function serve() {
  const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm" };
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, "http://page").pathname.replace(/\/$/, "/index.html");
    if (name === "/floor.html") {
      response.writeHead(200, { "Content-Type": types[".html"] }).end(floorPage);
      return;
    }
    const file = path.join(site, path.normalize(name));
    fs.readFile(file, (error, body) => {
      if (error || !file.startsWith(site)) {
        response.writeHead(404).end();
        return;
      }
      response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" }).end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

function cpuSeconds(pid) {
  const fields = fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100;
}

// The browser and every process under it.
function processesUnder(root) {
  const parents = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), Number(fs.readFileSync(`/proc/${entry}/stat`, "utf8").split(") ")[1].split(" ")[1]));
    } catch (e) {
      // gone meanwhile
    }
  }
  const under = (pid) => {
    for (let hops = 0; hops < 8 && pid > 1; hops++, pid = parents.get(pid)) if (pid === root) return true;
    return false;
  };
  return [...parents.keys()].filter(under);
}

// Which of the browser's processes: Chromium's --type, Firefox's role.
function processKind(pid) {
  const line = fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").replace(/\0/g, " ");
  const type = /--type=([a-z-]+)/.exec(line);
  if (type) return type[1] + (/--utility-sub-type=network/.test(line) ? " (network)" : "");
  if (/-contentproc/.test(line)) return `content ${/ (\w+)\s*$/.exec(line)?.[1] || ""}`.trim();
  return path.basename(line.split(" ")[0]);
}

// Chromium's compositor: frames drawn and swapped a second.
async function compositorRate(page) {
  const file = path.join(require("os").tmpdir(), `page-cpu-trace-${process.pid}.json`);
  await page.tracing.start({ path: file, categories: ["viz"] });
  await sleep(3000);
  await page.tracing.stop();
  const swaps = JSON.parse(fs.readFileSync(file, "utf8")).traceEvents
    .filter((e) => e.name === "Display::DrawAndSwap").map((e) => e.ts).sort((a, b) => a - b);
  fs.unlinkSync(file);
  return swaps.length > 1 ? ((swaps.length - 1) * 1e6) / (swaps[swaps.length - 1] - swaps[0]) : 0;
}

async function measure(server, name) {
  const args = ["--headless=new"];
  if (name === "webgl") args.push("--enable-unsafe-swiftshader");
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = browserName === "firefox"
    ? await puppeteer.launch({ browser: "firefox", executablePath: executable, headless: true })
    : await puppeteer.launch({ executablePath: executable, headless: true, args });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width, height });
    const base = `http://127.0.0.1:${server.address().port}/`;
    await page.goto(name === "floor" ? `${base}floor.html` : `${base}index.html?present=${name}`);
    await page.waitForFunction("window.twirl && twirl.frame >= 1", { timeout: 20000 });
    await sleep(2000);
    const processes = processesUnder(browser.process().pid);
    const before = processes.map(cpuSeconds);
    const s0 = await page.evaluate(() => ({ ...twirl.stats }));
    const t0 = Date.now();
    await sleep(seconds * 1000);
    const s1 = await page.evaluate(() => ({ ...twirl.stats, present: twirl.present || "none" }));
    const wall = (Date.now() - t0) / 1000;
    let cpu = 0;
    const byKind = {};
    processes.forEach((pid, i) => {
      try {
        const used = cpuSeconds(pid) - before[i];
        cpu += used;
        const kind = processKind(pid);
        byKind[kind] = (byKind[kind] || 0) + (100 * used) / wall;
      } catch (e) {
        // ended meanwhile
      }
    });
    const frames = s1.framesShown - s0.framesShown;
    const rate = (frames * 1000) / (s1.lastShownMs - s0.lastShownMs);
    const script = s1.slices > s0.slices ? (s1.busyMs - s0.busyMs) / (s1.slices - s0.slices) : 0;
    const composited = browserName === "chromium" ? await compositorRate(page) : null;
    return { name, present: s1.present, cpu: (100 * cpu) / wall, rate, script, composited, byKind };
  } finally {
    await browser.close();
  }
}

async function main() {
  const server = await serve();
  try {
    console.log(`${browserName} at ${width}x${height}, ${seconds} s each; CPU of all its processes, % of one core`);
    for (const name of pages.length ? pages : allPages) {
      const r = await measure(server, name);
      console.log(`${r.name.padEnd(6)} ${r.present.padEnd(6)} CPU ${r.cpu.toFixed(1).padStart(6)} %  ` +
        `page frames ${r.rate.toFixed(1)} Hz` + (r.composited === null ? "" : `, composited ${r.composited.toFixed(1)} Hz`) +
        (r.name === "floor" ? "" : `, script ${r.script.toFixed(3)} ms a frame`));
      console.log("         " + Object.entries(r.byKind).filter(([, v]) => v >= 0.5).sort((a, b) => b[1] - a[1])
        .map(([kind, v]) => `${kind} ${v.toFixed(1)}`).join(", "));
    }
  } finally {
    server.close();
  }
}

main().catch((error) => {
  console.error(`FAILED: ${error.message}`);
  process.exit(1);
});
