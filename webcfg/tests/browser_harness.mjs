// What the browser tests of the pages share: the simulator daemon on a
// hardware description, storbase, the web host with the plug-in and the
// pages' pictures, a level-check service on loopback, and Debian's chromium
// that may reach nothing else.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

const chromiumPath = '/usr/bin/chromium';

// playwright-core, or an exit with 77 (skipped) when it or chromium is not
// installed.
export async function loadPlaywright() {
  let playwright;
  try {
    playwright = await import('playwright-core');
  } catch {
    console.log('playwright-core is not installed (script/setup installs it): skipped');
    process.exit(77);
  }
  if (!fs.existsSync(chromiumPath)) {
    console.log('chromium is not installed (script/setup installs it): skipped');
    process.exit(77);
  }
  return playwright;
}

let failures = 0;
export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

export async function waitFor(test, what, ms = 15000) {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    if (await test()) return;
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Starts everything; `body(system)` runs the checks. The system gives the
// web host's base address, the browser context and page, the dialogs seen,
// the addresses the browser was kept from, the level-check requests and
// `ctl(...)`, which runs qvxsimctl and gives its output. Exits with 0 when
// every check passed.
export async function runSystem(playwright, build, hardware, body) {
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'pg'));
  const env = { ...process.env, SSA_STATE_DIR: state };
  const children = [];
  const start = (program, args, log) => {
    const out = fs.openSync(path.join(state, log), 'w');
    children.push(spawn(program, args, { env, stdio: ['ignore', out, out] }));
  };
  const levelRequests = [];
  const levelService = http.createServer((request, response) => {
    levelRequests.push(request.url);
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end('<html><body>levels checked</body></html>');
  });
  await new Promise((r) => levelService.listen(0, '127.0.0.1', r));
  const levelPort = levelService.address().port;
  let browser;
  try {
    const sim = spawnSync(path.join(build, 'qvxsim/qvxsimd'), ['--hardware', hardware, '--background'], { env });
    if (sim.status !== 0) throw new Error(`qvxsimd did not start: ${sim.stderr}`);
    start(path.join(build, 'base/storbase'), [], 'storbase.log');
    await waitFor(() => fs.existsSync(path.join(state, 'ipc/StorBase')), 'storbase');

    const web = path.join(state, 'web');
    fs.cpSync(path.join(build, 'webcfg/site'), web, { recursive: true });
    fs.writeFileSync(path.join(web, 'ssalink.txt'), `127.0.0.1:${levelPort}/checklevels.cgi\n`);
    const portFile = path.join(web, 'port');
    start(path.join(build, 'platform/vtlweb/vtlweb'),
          ['--plugin', path.join(build, 'webcfg/libstorpages.so'), '--port', '0', '--port-file', portFile,
           '--dir', web], 'vtlweb.log');
    await waitFor(() => fs.existsSync(portFile) && fs.readFileSync(portFile, 'utf8').trim() !== '', 'vtlweb');
    const port = fs.readFileSync(portFile, 'utf8').trim();

    browser = await playwright.chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
    const context = await browser.newContext();
    const outside = [];
    await context.route('**/*', (route) => {
      const host = new URL(route.request().url()).host;
      if (host === `127.0.0.1:${port}` || host === `127.0.0.1:${levelPort}`) return route.continue();
      outside.push(route.request().url());
      return route.abort();
    });
    const page = await context.newPage();
    const dialogs = [];
    const system = {
      base: `http://127.0.0.1:${port}`, context, page, dialogs, outside, levelRequests, levelPort,
      answer: 'accept',  // what the next dialogs are answered with
      ctl: (...args) => spawnSync(path.join(build, 'qvxsim/qvxsimctl'), args, { env, encoding: 'utf8' }).stdout,
    };
    page.on('dialog', async (dialog) => {
      dialogs.push(dialog.message());
      await (system.answer === 'accept' ? dialog.accept() : dialog.dismiss());
    });
    await body(system);
  } catch (error) {
    console.log(`FAIL ${error.stack || error}`);
    failures++;
    for (const log of ['storbase.log', 'vtlweb.log']) {
      const file = path.join(state, log);
      if (fs.existsSync(file)) console.log(`--- ${log}\n${fs.readFileSync(file, 'utf8').slice(-2000)}`);
    }
  } finally {
    if (browser) await browser.close();
    for (const child of children) child.kill('SIGTERM');
    const pidFile = path.join(state, 'qvxsim/qvxsimd.pid');
    if (fs.existsSync(pidFile)) {
      try { process.kill(Number(fs.readFileSync(pidFile, 'utf8')), 'SIGTERM'); } catch {}
    }
    levelService.close();
    await new Promise((r) => setTimeout(r, 300));
    fs.rmSync(state, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'all browser checks passed' : `${failures} browser checks failed`);
  process.exit(failures === 0 ? 0 : 1);
}
