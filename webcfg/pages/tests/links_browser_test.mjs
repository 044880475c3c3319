// Every link of the frames leads somewhere, in chromium against the web host,
// storbase and the simulator: the footer's picture and its links to the
// host's pages, the menu bar's buttons, and every link of the explorer tree
// opened node by node, a pool's hot spare included; an adapter whose filters
// include letters the pages have no name for is shown by its letters, and the
// host goes on serving.
//
//   node links_browser_test.mjs <build dir> <hardware file>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

import { check, loadPlaywright, openPage, runChecks, startSystem, waitFor } from './browser_env.mjs';

const [build, hardware] = process.argv.slice(2);
const playwright = await loadPlaywright();

// The default system, with node 12's adapter listing resources under the
// letters N, Q and S too.
const a2 = 'serial=S0712012 uid=0004AC7300000000 bus=1 slot=4 sic0=L3';
const described = fs.readFileSync(hardware, 'utf8');
if (!described.includes(a2)) throw new Error(`no adapter A2 in ${hardware}`);
const hwFile = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'hw')), 'letters.hw');
fs.writeFileSync(hwFile, described.replace(a2, `${a2} filters=ABCDFGKNOPQSTUWXYZ`));

await runChecks(playwright, async (run) => {
  const system = await startSystem(build, hwFile);
  run.system = system;
  const { base } = system;
  const context = await run.browser.newContext();
  const { page } = await openPage(context);
  // What a link answers, asked by the browser's context as the browser
  // would (with its cookies), without drawing it: the status at the end of
  // its redirects, where it ended, and for a page its text.
  const answers = new Map();
  const follow = async (url) => {
    if (!answers.has(url)) {
      const response = await context.request.get(url);
      const type = response.headers()['content-type'] || '';
      answers.set(url, { status: response.status(), end: response.url(),
                         text: type.includes('text/html') ? await response.text() : '' });
    }
    return answers.get(url);
  };
  const hrefs = async (frame, selector) =>
    frame.$$eval(selector, (xs) => xs.map((x) => x.href || x.src).filter((u) => u && !u.startsWith('javascript:')));

  // The footer: its picture is there and its links lead to the host's pages.
  await page.goto(`${base}/ssa?pageid=0`);
  const footer = await page.$$eval('a[target="_top"]', (as) => as.map((a) => a.href));
  check(footer.length === 2, `the footer has its two links (${footer.join(' ')})`);
  for (const url of footer) {
    const a = await follow(url);
    check(a.status === 200 && a.text.includes('href="/ssa"'), `${url} answers with the host's page naming the pages`);
  }
  const picture = await page.$eval('img[src="/bigbutt.gif"]', (img) => img.complete && img.naturalWidth > 0);
  check(picture, 'the footer\'s picture is shown');

  // The menu bar: every button leads to a page the host serves.
  await page.goto(`${base}/ssa`);
  const frame = async (name) => {
    await waitFor(() => page.frame({ name }), `the frame ${name}`);
    return page.frame({ name });
  };
  const menuFrame = await frame('SSAMenu');
  await menuFrame.waitForSelector('img');
  const buttons = await hrefs(menuFrame, 'a[href]');
  check(buttons.length === 4, `the menu bar has four buttons here (${buttons.join(' ')})`);
  // The version check sends the browser on to the level-check service
  // outside (the adapter list's test follows it there).
  for (const url of buttons.filter((u) => !/pageid=33$/.test(u)))
    check((await follow(url)).status === 200, `the menu bar's ${url} answers`);

  // The explorer, node by node: every link it writes answers, and no view it
  // leads to refuses the query the explorer built.
  const explorer = await frame('SSAExplorer');
  const refused = ['Invalid network identification.', 'No pool ID and network ID.', 'Wrong page request values.',
    'The page could not be completed.', 'Required an adapter serial number.'];
  // One branch open at a time: an adapter, one of its filters, an item of
  // that filter, one of the item's components. A state opens the next by
  // the link that adds one argument to its query.
  const args = (url) => [...new URL(url).searchParams.entries()].map(([k, v]) => `${k}=${v}`);
  const opens = (from, to) => {
    const a = args(from), b = args(to);
    if (b.length !== a.length + 1 || !a.every((x) => b.includes(x))) return false;
    const added = b.find((x) => !a.includes(x)).split('=')[0];
    return !a.some((x) => x.startsWith(`${added}=`)) || !['adp', 'filter'].includes(added);
  };
  const seen = new Set();
  const queue = [`${base}/ssa?pageid=30`];
  let states = 0;
  while (queue.length > 0 && states < 300) {
    const state = queue.shift();
    if (seen.has(state)) continue;
    seen.add(state);
    ++states;
    await explorer.goto(state);
    for (const url of await hrefs(explorer, 'a[href], img[src]')) {
      const bare = url.split('#')[0];
      if (/pageid=30\b/.test(bare)) {
        if (!seen.has(bare) && opens(state, bare)) queue.push(bare);
        continue;
      }
      const a = await follow(bare);
      const bad = refused.find((t) => a.text.includes(t)) || (/[?&]Error=/.test(a.end) ? a.end : '');
      if (a.status !== 200 || bad) check(false, `${bare} answers ${a.status} ${bad}`);
    }
  }
  check(states >= 20, `the explorer was opened in ${states} states`);
  check([...answers.values()].every((a) => a.status === 200), `all ${answers.size} links of the explorer answer`);

  // A pool's hot spare opens its disk view.
  await explorer.goto(`${base}/ssa?pageid=30&adp=S0712011&filter=Y&Y_0=A0`);
  const spare = await explorer.$$eval('a[href*="pageid=6"]', (as) => as.map((a) => a.href));
  check(spare.length === 1 && spare[0].includes('hpId=A0'), `A0's hot spare links with its pool (${spare})`);
  const diskView = await follow(spare[0]);
  check(diskView.text.includes('Disk view') && !diskView.text.includes('Invalid network identification.'),
        'and its link opens the disk view');

  // Letters without a name: the letter itself, and the host goes on.
  await explorer.goto(`${base}/ssa?pageid=30&adp=S0712012&filter=N&filter=Q&filter=S`);
  const labels = await explorer.$$eval('a[target="RIRAra"]', (as) => as.map((a) => a.innerText.trim()));
  check(['N', 'Q', 'S'].every((l) => labels.includes(l)), `N, Q and S are shown by their letters (${labels.join(' ')})`);
  const logical = await follow(`${base}/ssa?pageid=3&prevpgId=1&node=12&Local=1&adpsn=S0712012`);
  check(logical.status === 200 && logical.text.includes('</html>'), 'the logical view of that adapter is whole');
  const list = await follow(`${base}/ssa?pageid=0&again=1`);
  check(list.status === 200 && list.text.includes('S0712012'), 'and the host goes on serving');
}, () => fs.rmSync(path.dirname(hwFile), { recursive: true, force: true }));
