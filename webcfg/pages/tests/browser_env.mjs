// What the browser tests of the pages share: the simulated system with
// storbase and the web host with the plug-in in a state directory of its own,
// chromium through playwright-core, and the checks' report.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

const chromiumPath = '/usr/bin/chromium';

// A level-check service on a loopback port of its own, answering every
// request with a page; `port` is where it listens, `close()` ends it.
export async function startLevelService() {
  const server = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html' });
    response.end('<html><body>levels checked</body></html>');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { port: server.address().port, close: () => server.close() };
}

// A site of another origin: a server on another loopback port answering
// each path of `pages` with its HTML; `base` is its address, `close()` ends
// it.
export async function startForeignSite(pages) {
  const server = http.createServer((request, response) => {
    const page = pages[new URL(request.url, 'http://x').pathname];
    response.writeHead(page ? 200 : 404, { 'Content-Type': 'text/html' });
    response.end(page || '');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// The page of another site that, without telling where it comes from, makes
// the browser send each URL: as a picture, and those of `forms` as a form
// that submits itself (a GET, like the pages' own forms).
export function foreignActionPage(urls, forms = []) {
  const pictures = urls.map((u) => `<img src="${u.replaceAll('&', '&amp;')}">`).join('\n');
  const form = forms.map((u) => {
    const target = new URL(u);
    const fields = [...target.searchParams].map(([n, v]) => `<input type="hidden" name="${n}" value="${v}">`).join('');
    return `<form method="get" action="${target.origin}${target.pathname}">${fields}</form>`;
  }).join('\n');
  return `<html><head><meta name="referrer" content="no-referrer"></head><body>${pictures}\n${form}\n` +
         '<script>window.addEventListener("load", () => { const f = document.forms[0]; if (f) f.submit(); });</script>' +
         '</body></html>';
}

// The page of another site that shows `url` in a frame over the whole window,
// all but invisible, above a decoy button: a click meant for the decoy
// lands on the framed page wherever it is.
export function framingPage(url) {
  return '<html><body style="margin:0">' +
         '<button style="position:absolute;top:0;left:0;width:100%;height:100%;z-index:1">Win a prize</button>' +
         `<iframe src="${url.replaceAll('&', '&amp;')}" style="position:absolute;top:0;left:0;width:100%;` +
         'height:100%;border:0;opacity:0.01;z-index:2"></iframe></body></html>';
}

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

// Runs `body` with a chromium of its own and reports. `body` keeps the
// system it starts in `run.system`: its logs are shown when a check throws,
// and it is stopped at the end, as the browser is; `cleanup` then runs.
export async function runChecks(playwright, body, cleanup = () => {}) {
  const run = { browser: null, system: null };
  try {
    run.browser = await playwright.chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
    await body(run);
  } catch (error) {
    fail(error);
    if (run.system) run.system.logs();
  } finally {
    if (run.browser) await run.browser.close();
    if (run.system) await run.system.stop();
    await cleanup();
  }
  finish();
}

// A new page of the context; every alert, confirm or prompt it raises is
// answered with OK (with Cancel while `replies.accept` is false) and its text
// kept in `dialogs`.
export async function openPage(context) {
  const page = await context.newPage();
  const dialogs = [];
  const replies = { accept: true };
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message());
    await (replies.accept ? dialog.accept() : dialog.dismiss());
  });
  return { page, dialogs, replies };
}

// The form token of the pages at `base` (with `auth`, "user:password", for
// a server behind a log-in): a query sent without their forms carries it to
// stand for one of their submissions.
export async function formToken(base, auth = '') {
  const headers = auth ? { Authorization: `Basic ${Buffer.from(auth).toString('base64')}` } : {};
  const html = await (await fetch(`${base}/ssa?pageid=0`, { headers })).text();
  const found = /name="ftoken"\s+value="([0-9a-f]+)"/.exec(html);
  if (!found) throw new Error(`no form token in the page of ${base}`);
  return found[1];
}

// A query with the form token added when it carries an action or answer.
export function withToken(query, token) {
  return /(^|&)(action|answer)=/.test(query) ? `${query}&ftoken=${token}` : query;
}

let failures = 0;
export function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}
function fail(error) {
  console.log(`FAIL ${error.stack || error}`);
  failures++;
}
// Reports and ends the process: 0 when every check passed.
function finish() {
  console.log(failures === 0 ? 'all browser checks passed' : `${failures} browser checks failed`);
  process.exit(failures === 0 ? 0 : 1);
}

// From now on the page counts the form submissions of its document that go
// out (not cancelled by the page's own handlers, which run first); read the
// count with submissionsSent(page). A submission starts in the click that
// asks for it, so once that click is handled the count is final.
export async function countSubmissions(page) {
  await page.evaluate(() => {
    window.submissionsSent = 0;
    window.addEventListener('submit', (e) => { if (!e.defaultPrevented) window.submissionsSent++; });
  });
}
export const submissionsSent = (page) => page.evaluate(() => window.submissionsSent);

export async function waitFor(test, what, ms = 15000) {
  for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
    if (test()) return;
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The simulator on `hardware`, storbase and the web host with the plug-in,
// whose directory holds the site and `files` (name -> content) before the
// host starts. `base` is the host's address; `stop` ends all three.
export async function startSystem(build, hardware, files = {}) {
  const state = fs.mkdtempSync(path.join(os.tmpdir(), 'pg'));
  const env = { ...process.env, SSA_STATE_DIR: state };
  const children = [];
  const start = (program, args, log) => {
    const out = fs.openSync(path.join(state, log), 'w');
    const child = spawn(program, args, { env, stdio: ['ignore', out, out] });
    children.push(child);
    return child;
  };
  const system = {
    state,
    simctl(...args) {
      const r = spawnSync(path.join(build, 'qvxsim/qvxsimctl'), args, { env, encoding: 'utf8' });
      if (r.status !== 0) throw new Error(`qvxsimctl ${args.join(' ')}: ${r.stderr}`);
      return r.stdout;
    },
    logs() {
      for (const log of ['storbase.log', 'vtlweb.log']) {
        const file = path.join(state, log);
        if (fs.existsSync(file)) console.log(`--- ${log}\n${fs.readFileSync(file, 'utf8').slice(-2000)}`);
      }
    },
    // Stops the simulator alone, as a user ending qvxsimd does.
    async stopSimulator() {
      const pidFile = path.join(state, 'qvxsim/qvxsimd.pid');
      process.kill(Number(fs.readFileSync(pidFile, 'utf8')), 'SIGTERM');
      await waitFor(() => !fs.existsSync(pidFile), 'qvxsimd to stop');
    },
    async stop() {
      for (const child of children) child.kill('SIGTERM');
      const pidFile = path.join(state, 'qvxsim/qvxsimd.pid');
      if (fs.existsSync(pidFile)) {
        try { process.kill(Number(fs.readFileSync(pidFile, 'utf8')), 'SIGTERM'); } catch {}
      }
      // Their directory goes once they have ended: the host first finishes
      // the requests in progress, and a page may wait a minute for the logger.
      const ended = (child) => child.exitCode !== null || child.signalCode !== null;
      await waitFor(() => children.every(ended) && !fs.existsSync(pidFile), 'the programs to end', 90000)
        .catch((error) => console.log(`${error.message}: their directory goes all the same`));
      fs.rmSync(state, { recursive: true, force: true });
    },
  };
  try {
    const sim = spawnSync(path.join(build, 'qvxsim/qvxsimd'), ['--hardware', hardware, '--background'], { env });
    if (sim.status !== 0) throw new Error(`qvxsimd did not start: ${sim.stderr}`);
    start(path.join(build, 'base/storbase'), [], 'storbase.log');
    await waitFor(() => fs.existsSync(path.join(state, 'ipc/StorBase')), 'storbase');

    const web = path.join(state, 'web');
    fs.cpSync(path.join(build, 'webcfg/site'), web, { recursive: true });
    for (const [name, content] of Object.entries(files)) fs.writeFileSync(path.join(web, name), content);
    const portFile = path.join(web, 'port');
    start(path.join(build, 'platform/vtlweb/vtlweb'),
          ['--plugin', path.join(build, 'webcfg/libstorpages.so'), '--port', '0', '--port-file', portFile,
           '--dir', web], 'vtlweb.log');
    await waitFor(() => fs.existsSync(portFile) && fs.readFileSync(portFile, 'utf8').trim() !== '', 'vtlweb');
    system.port = fs.readFileSync(portFile, 'utf8').trim();
    system.base = `http://127.0.0.1:${system.port}`;
  } catch (error) {
    system.logs();
    await system.stop();
    throw error;
  }
  return system;
}
