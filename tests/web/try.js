const puppeteer = require("puppeteer-core");
(async () => {
  const b = await puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true });
  const p = await b.newPage();
  p.on("console", m => console.log("console:", m.type(), m.text()));
  p.on("pageerror", m => console.log("pageerror:", m.message));
  
  await p.goto("file:///work/wt-web/build/web/site/index.html");
  await new Promise(r => setTimeout(r, 3000)); console.log(await p.evaluate(() => JSON.stringify({t: typeof twirl, present: window.twirl && twirl.present, err: window.twirl && twirl.error})));
  console.log(await p.evaluate(() => document.getElementById('status').textContent));
  await b.close();
})().catch(e => { console.error(e); process.exit(1); });
