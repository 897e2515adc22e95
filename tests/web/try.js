const puppeteer = require("puppeteer-core");
const http = require("http"), fs = require("fs"), path = require("path");
(async () => {
  const site = "/work/wt-web/build/web/site";
  const server = http.createServer((q, r) => { const f = path.join(site, new URL(q.url, "http://x").pathname.replace(/\/$/, "/index.html")); fs.readFile(f, (e, b) => { if (e) { r.writeHead(404).end(); return; } r.writeHead(200, {"Content-Type": f.endsWith(".wasm") ? "application/wasm" : f.endsWith(".js") ? "text/javascript" : "text/html"}); r.end(b); }); });
  await new Promise(r => server.listen(0, "127.0.0.1", r));
  const b = await puppeteer.launch({ executablePath: "/usr/bin/chromium", headless: true, args: ["--headless=new","--no-sandbox"] });
  const p = await b.newPage();
  await p.setViewport({width: 960, height: 720});
  await p.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await new Promise(r => setTimeout(r, 2000));
  await p.tracing.start({ path: "/tmp/web-trace.json", categories: ["viz", "cc", "disabled-by-default-devtools.timeline.frame", "benchmark", "gpu"] });
  const f0 = await p.evaluate(() => twirl.stats.framesShown);
  await new Promise(r => setTimeout(r, 3000));
  const f1 = await p.evaluate(() => twirl.stats.framesShown);
  await p.tracing.stop();
  console.log("page frames", f1 - f0);
  const ev = JSON.parse(fs.readFileSync("/tmp/web-trace.json")).traceEvents;
  const counts = {};
  for (const e of ev) { const k = e.cat + ":" + e.name + ":" + e.ph; counts[k] = (counts[k] || 0) + 1; }
  console.log(Object.entries(counts).sort((a, b) => b[1] - a[1]).filter(([k,v]) => v > 100 && v < 400).slice(0, 60));
  await b.close(); server.close();
})().catch(e => { console.error(e); process.exit(1); });
