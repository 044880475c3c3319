// The adapter list page in chromium against the simulator's hardware: the
// nodes and adapters of the description with links to their views, the
// level-check windows, the driver's version, a sick adapter, the link-speed
// check with no event logger to answer it, the driver gone, and a host
// without adapters.
//
//   node adapterlist_browser.mjs <build dir> <hardware file>
//
// A screenshot of the page goes to <build dir>/webcfg/screenshots/. Exits 77
// (skipped) when chromium or playwright-core is not installed.
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';

import { check, loadPlaywright, openPage, runChecks, startSystem } from './browser_env.mjs';

const [build, hardware] = process.argv.slice(2);
const playwright = await loadPlaywright();
const shots = path.join(build, 'webcfg/screenshots');
fs.mkdirSync(shots, { recursive: true });

// What the description says each node shows: its local adapter and the
// adapters of other hosts on the loops of that adapter.
function expectedNodes(file) {
  const adapters = [];
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words[0] !== 'adapter') continue;
    const keys = Object.fromEntries(words.slice(2).map((w) => w.split('=')));
    const loops = [keys.sic0, keys.sic1].filter((l) => l && l !== 'none' && l !== 'absent');
    adapters.push({ ...keys, loops });
  }
  const nodes = {};
  for (const local of adapters.filter((a) => a.node)) {
    const remote = adapters.filter((a) => a.host && a.loops.some((l) => local.loops.includes(l)));
    nodes[local.node] = { local, remote };
  }
  return nodes;
}

// The serial links of the page: text and query arguments.
async function serialLinks(page) {
  const links = await page.$$eval('a[href^="ssa?pageid=1&"]', (as) => as.map((a) => [a.textContent, a.getAttribute('href')]));
  return links.map(([serial, href]) => ({ serial, args: Object.fromEntries(new URLSearchParams(href.slice(4))) }));
}

// The level-check address of ssalink.txt: a loopback port whose requests
// the test takes over before they are sent.
const levelPort = 40000 + Math.floor(Math.random() * 1000);
const levelUrls = [];
async function newPage(browser, system) {
  const context = await browser.newContext();
  const outside = [];
  // Requests to the level check are noted and aborted, every other host's
  // too: no page leaves the machine.
  await context.route('**/*', (route) => {
    const url = route.request().url();
    const host = new URL(url).host;
    if (host === `127.0.0.1:${system.port}`) return route.continue();
    if (host === `127.0.0.1:${levelPort}`) levelUrls.push(url);
    else outside.push(url);
    return route.abort();
  });
  const { page, dialogs } = await openPage(context);
  return { context, page, dialogs, outside };
}

// The window a level-check button opens, by its name and address.
async function levelCheck(context, page, button) {
  levelUrls.length = 0;
  const [popup] = await Promise.all([context.waitForEvent('page'), page.click(`input[value="${button}"]`)]);
  await popup.waitForLoadState().catch(() => {});
  const name = await popup.evaluate(() => window.name).catch(() => '');
  await popup.close();
  return { name, url: levelUrls[0] || '' };
}

await runChecks(playwright, async (run) => {
  // A wait budget of 9 seconds, the shortest the pages keep.
  let system = run.system = await startSystem(build, hardware, {
    'ssalink.txt': `127.0.0.1:${levelPort}/checklevels.cgi\n`,
    'ssatout.bin': Buffer.from([9, 0, 0, 0]),
  });
  const { context, page, dialogs, outside } = await newPage(run.browser, system);
  await page.goto(`${system.base}/ssa?pageid=0`);
  await page.screenshot({ path: path.join(shots, 'adapterlist.png'), fullPage: true });

  // Every node of the description with its local and remote adapters.
  const nodes = expectedNodes(hardware);
  const links = await serialLinks(page);
  for (const [node, { local, remote }] of Object.entries(nodes)) {
    const mine = links.filter((l) => l.args.node === node);
    const serials = mine.map((l) => l.serial).sort();
    const wanted = [local.serial, ...remote.map((r) => r.serial)].sort();
    check(JSON.stringify(serials) === JSON.stringify(wanted), `node ${node} lists ${wanted.join(', ')} (${serials.join(', ')})`);
    for (const l of mine) {
      const isLocal = l.serial === local.serial;
      const other = remote.find((r) => r.serial === l.serial);
      const wantedArgs = { pageid: '1', prevpgId: '0', node, Local: isLocal ? '1' : '0' };
      if (!isLocal) wantedArgs.ssauid = (other ? other.uid : '').toLowerCase();
      wantedArgs.adpsn = l.serial;
      check(JSON.stringify(l.args) === JSON.stringify(wantedArgs),
            `the link of ${l.serial} carries ${new URLSearchParams(wantedArgs)} (${new URLSearchParams(l.args)})`);
    }
  }
  check(links.length === Object.values(nodes).reduce((n, v) => n + 1 + v.remote.length, 0), 'no other adapter is listed');
  const text = await page.textContent('body');
  check(/Device Driver Version\s+1\.20\.0\.7/.test(text), 'the driver version is shown');
  check(/Remote \(Braxil Adapter\)/.test(text), 'a remote adapter of another type names it');

  const first = page.locator(`a[href^="ssa?pageid=1&"]`).first();
  await first.hover();
  const status = await page.evaluate(() => window.status);
  check(status === 'Display the adapter view.', `a serial link's hint is in the status line (${status})`);

  // The level-check windows: their addresses are checked, not loaded.
  let opened = await levelCheck(context, page, 'Check DVN Version');
  check(opened.name === 'VersionCheck', `the pages' check opens its window (${opened.name})`);
  check(opened.url === `http://127.0.0.1:${levelPort}/checklevels.cgi?version=v1.53&OS=NT4`,
        `the pages' check asks for version 1.53: ${opened.url}`);
  opened = await levelCheck(context, page, 'Check DD Version');
  check(opened.name === 'DDVersionCheck', `the driver's check opens its window (${opened.name})`);
  check(opened.url === `http://127.0.0.1:${levelPort}/checklevels.cgi?ddVersion=1.20.0.7&OS=NT4`,
        `the driver's check asks for its version: ${opened.url}`);

  // The link-speed check: a warning, then, with no event logger to answer
  // within the budget, its failure on the list.
  dialogs.length = 0;
  const started = Date.now();
  await Promise.all([page.waitForNavigation({ timeout: 60000 }), page.click('input[value="Link Speed Health Check"]')]);
  const waited = Date.now() - started;
  check(/Start checking that all the SSA links/.test(dialogs[0] || ''), 'the check warns before it starts');
  const after = await page.textContent('body');
  check(/Request for Link Speed Health Check failed\./.test(after), 'the check reports that the logger did not answer');
  check(waited >= 9000, `after the wait budget of 9 s (${waited} ms)`);
  check(after.includes('S0712011'), 'the list is shown below the message');

  // A sick adapter: its node and SRN, and the others as before.
  system.simctl('fault', 'sick', 'node=12', 'srn=50012');
  await page.goto(`${system.base}/ssa?pageid=0`);
  const sick = await page.textContent('body');
  check(/No response from Adapter at Node\/SRN: 12\/50012/.test(sick), 'the sick adapter shows its node and SRN');
  const srnLink = await page.getAttribute('a[href^="help/ssasrn.htm#"]', 'href');
  check(srnLink === 'help/ssasrn.htm#50012', `its SRN links to the SRN help (${srnLink})`);
  const remaining = (await serialLinks(page)).map((l) => l.args.node);
  check(!remaining.includes('12') && remaining.includes('11'), `node 11 is still listed, node 12 not (${remaining.join(', ')})`);
  await page.screenshot({ path: path.join(shots, 'adapterlist-sick.png'), fullPage: true });
  system.simctl('clear');

  // The simulator stops: no adapter driver answers any more, and the page
  // says that it could not get the list instead of showing an empty one.
  await system.stopSimulator();
  await page.goto(`${system.base}/ssa?pageid=0`);
  const gone = await page.textContent('body');
  check(/Unable to get the adapter list\./.test(gone), 'without the driver the page says it could not get the list');
  check((await serialLinks(page)).length === 0, 'without the driver no adapter is listed');
  await page.screenshot({ path: path.join(shots, 'adapterlist-nodriver.png'), fullPage: true });
  check(outside.length === 0, `no request left the machine (${outside.join(' ')})`);
  await context.close();
  await system.stop();
  run.system = null;

  // A host whose driver has no adapters.
  const bare = path.join(build, 'webcfg/screenshots/no-adapters.hw');
  fs.writeFileSync(bare, 'port 0 driver=atapi\nhostdisk SYSTEM port=0 bus=0 target=0 letters=C,D\n' +
                         'driver qvxssa version=1.20.0.7\n');
  system = run.system = await startSystem(build, bare);
  const empty = await newPage(run.browser, system);
  await empty.page.goto(`${system.base}/ssa?pageid=0`);
  const buttons = await empty.page.$$eval('input[type=submit]', (is) => is.map((i) => i.value));
  check((await serialLinks(empty.page)).length === 0 && (await empty.page.$('table[border=""]')) === null,
        'no adapters: no adapter table');
  check(buttons.includes('Refresh') && !buttons.includes('Link Speed Health Check') && buttons.includes('Check DVN Version'),
        `no adapters: the level checks and Refresh, no health check (${buttons.join(', ')})`);
  await empty.page.screenshot({ path: path.join(shots, 'adapterlist-empty.png'), fullPage: true });
  await empty.context.close();
});
