// The event logger's pages in chromium against the simulator's default
// system, storbase and the real event logger installed as a service: the
// version and its check window, disk errors on the analysis with SRN,
// enclosure and slot, enclosure faults a row each, Fix, the view, the
// control file, the wait budget, Stop, Start and Clear.
//
//   node logger_browser_test.mjs <build dir> <hardware file> <screenshot dir>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import process from 'node:process';

import { check, loadPlaywright, openPage, runChecks, startSystem, waitFor } from './browser_env.mjs';

const [build, hardware, shots] = process.argv.slice(2);
const data = path.resolve(path.dirname(hardware), '..');
const playwright = await loadPlaywright();
fs.mkdirSync(shots, { recursive: true });

const levelService = http.createServer((request, response) => {
  response.writeHead(200, { 'Content-Type': 'text/html' });
  response.end('<html><body>levels checked</body></html>');
});
await new Promise((r) => levelService.listen(0, '127.0.0.1', r));
const levelPort = levelService.address().port;

const hex = (text) => Buffer.from(text, 'latin1').toString('hex');

await runChecks(playwright, async (run) => {
  const system = await startSystem(build, hardware, { 'ssalink.txt': `127.0.0.1:${levelPort}/checklevels.cgi\n` });
  run.system = system;
  const { state } = system;
  const env = { ...process.env, SSA_STATE_DIR: state };
  const tool = (program, ...args) => {
    const r = spawnSync(path.join(build, program), args, { env, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${r.status} ${r.stdout}${r.stderr}`);
    return r.stdout;
  };

  // The logger as the demo installs it: its directory with the message and
  // control files, the program beside them, installed and started by svctool.
  const app = path.join(state, 'storelog');
  fs.mkdirSync(app);
  for (const f of ['evnlog.nls', 'evnctrlf.txt']) fs.copyFileSync(path.join(data, f), path.join(app, f));
  fs.symlinkSync(path.join(build, 'errlog/storelog'), path.join(app, 'storelog'));
  tool('svctool/svctool', '-i', 'elog', app, path.join(app, 'pfa.txt'));
  tool('svctool/svctool', '-b', 'elog');
  try {
    await checkPages(run, system, tool, app);
  } finally {
    // The logger writes into the state directory until it ends.
    spawnSync(path.join(build, 'svctool/svctool'), ['-e', 'elog'], { env });
  }
});
levelService.close();

async function checkPages(run, system, tool, app) {
  const { base, state } = system;

  const context = await run.browser.newContext();
  await context.route('**/*', (route) => {
    const host = new URL(route.request().url()).host;
    if (host === `127.0.0.1:${system.port}` || host === `127.0.0.1:${levelPort}`) return route.continue();
    return route.abort();
  });
  const { page, dialogs, replies } = await openPage(context);
  const shot = (name) => page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
  const button = (value) => page.$(`input[type=submit][value="${value}"]`);
  const press = async (value) => {
    await Promise.all([page.waitForNavigation(), page.click(`input[type=submit][value="${value}"]`)]);
    return page.content();
  };
  const text = () => page.innerText('body');
  const logger = `${base}/ssa?pageid=15`;

  // The logger answers with its version; the check opens the level service.
  await page.goto(logger);
  check((await text()).includes('v1.43'), 'the logger page shows the version v1.43');
  check(!(await button('Start')) && !!(await button('Stop')), 'a running logger offers Stop, not Start');
  const [popup] = await Promise.all([context.waitForEvent('page'), page.click('input[value="Check ELog Version"]')]);
  await popup.waitForLoadState();
  check(popup.url() === `http://127.0.0.1:${levelPort}/checklevels.cgi?ELVersion=v1.43&OS=NT4`,
        `the version window's address (${popup.url()})`);
  await popup.close();

  // Disk errors of three disks that report their enclosures (D17 twice),
  // of one that sits in none, and an adapter event whose text holds markup.
  const config = system.simctl('config');
  const serialOf = (disk) => {
    const line = config.split('\n').find((l) => l.trim().startsWith(`disk ${disk} `));
    return /serial=(\S+)/.exec(line)[1];
  };
  const [d01, d17, d02, d33] = ['D01', 'D17', 'D02', 'D33'].map(serialOf);
  for (const serial of [d01, d17, d17, d02, d33]) system.simctl('event', 'disk', serial, 'type=14', 'd0=70', 'd20=0410');
  system.simctl('event', 'adapter', 'S0712011', 'type=12', 'qual=1',
                `d4=${hex('<script>alert("xss")</script>')}`);

  // The analysis: one group per disk with its SRN, enclosure and slot.
  await page.goto(logger);
  await press('Analyse');
  await shot('logger-analysis');
  const rows = async () => page.$$eval('tr', (trs) => trs.map((tr) => tr.innerText.replace(/\s+/g, ' ').trim()));
  let table = await rows();
  const rowOf = (serial) => table.find((r) => r.startsWith(serial)) || '';
  check(rowOf(d01).startsWith(`${d01} DRW1 1 10410 1 `), `D01 in DRW1, slot 1, SRN 10410 once (${rowOf(d01)})`);
  check(rowOf(d17).startsWith(`${d17} DRW2 1 10410 2 `), `D17 in DRW2, slot 1, twice (${rowOf(d17)})`);
  check(rowOf(d02).startsWith(`${d02} DRW1 2 10410 1 `), `D02 in DRW1, slot 2 (${rowOf(d02)})`);
  check(rowOf(d33).startsWith(`${d33} 10410 1 `), `D33 without an enclosure (${rowOf(d33)})`);

  // Fix D01: the browser asks first, and the next analysis leaves it out.
  await page.check(`input[name=event][value="${d01}"]`);
  dialogs.length = 0;
  await press('Fix');
  check(dialogs.some((d) => d.includes('Do you really want to fix these records ?')), "Fix's confirmation");
  table = await rows();
  check(!rowOf(d01) && !!rowOf(d17) && !!rowOf(d02), 'after the Fix the analysis omits D01 and keeps the others');

  // Fan faults in both enclosures, whose identifiers differ in their last
  // character only: a row each, and Fix on one leaves the other.
  const [e1, e2] = ['0004ace000000001', '0004ace000000002'];
  system.simctl('fault', 'fan', 'enclosure=E1', 'n=2');
  system.simctl('fault', 'fan', 'enclosure=E2', 'n=1');
  for (let i = 0; i < 40 && !(rowOf(e1) && rowOf(e2)); i++) {
    await new Promise((r) => setTimeout(r, 250));
    await page.goto(logger);
    await press('Analyse');
    table = await rows();
  }
  check(rowOf(e1).startsWith(`${e1} DRW1 `) && rowOf(e2).startsWith(`${e2} DRW2 `),
        `each enclosure has its own row (${rowOf(e1)} / ${rowOf(e2)})`);
  await page.check('input[name=event][value="DRW1"]');
  const fixed = await press('Fix');
  table = await rows();
  check(!fixed.includes('Errors were not flagged as fixed.'), 'the enclosure is flagged as fixed');
  check(!rowOf(e1) && !!rowOf(e2), 'after the Fix the analysis omits the first enclosure only');
  const own = spawnSync(path.join(build, 'errlog/storelogctl'), ['analyse'],
                        { env: { ...process.env, SSA_STATE_DIR: state }, encoding: 'utf8' }).stdout;
  check(!own.includes(e1) && own.includes(e2), 'and so does the logger\'s own analysis');

  // The view: the logged records, and the markup of a logged text as text.
  await page.goto(logger);
  dialogs.length = 0;
  await press('View');
  await shot('logger-view');
  const view = await page.innerText('pre');
  check(view.includes(d01) && view.includes(d17) && view.includes(d02), 'the view shows the logged records');
  check(view.includes('<script>alert("xss")</script>'), 'a logged "<script>" shows as text');
  check(!dialogs.some((d) => d.includes('xss')), 'and does not run');

  // The control file: a POPUP template and pattern, written and reloaded.
  await page.goto(logger);
  await press('Ctrl file');
  await shot('logger-ctrlfile');
  await page.check('input[name=pup][value="6"]');
  for (const [k, c] of [[0, '4'], [1, '4'], [2, 'C']]) await page.fill(`input[name="06_${k}"]`, c);
  const saved = await press('OK');
  const ctrl = fs.readFileSync(path.join(app, 'evnctrlf.txt'), 'utf8');
  check(/^POPUP\s+SSA_LINK_ERROR\s+44C\?\?/m.test(ctrl), 'the POPUP line is in evnctrlf.txt');
  check(saved.includes('v1.43') && !saved.includes('error.gif') && !saved.includes('warn.gif'),
        'the logger reloaded it: the logger page without a message');
  await press('Ctrl file');
  check(await page.isChecked('input[name=pup][value="6"]'), 'the form reads the template back');

  // The wait budget: 40 s is kept as four bytes beside the host.
  await page.goto(logger);
  await page.fill('input[name=timeOut]', '40');
  await press('Refresh');
  const budget = fs.readFileSync(path.join(state, 'web', 'ssatout.bin'));
  check(budget.equals(Buffer.from([0x28, 0, 0, 0])), `ssatout.bin holds 28 00 00 00 (${budget.toString('hex')})`);
  check((await page.inputValue('input[name=timeOut]')) === '40', 'the page shows the new budget');

  // The least budget, so that the Stop below (which gets no answer) ends soon.
  await page.fill('input[name=timeOut]', '1');
  await press('Refresh');
  check((await page.inputValue('input[name=timeOut]')) === '9', 'a budget below 9 s becomes 9');

  // Clear dismissed changes nothing; Stop offers Start; Start brings the
  // logger back; Clear confirmed empties the log.
  replies.accept = false;
  dialogs.length = 0;
  await page.click('input[type=submit][value="Clear"]');
  check(dialogs.some((d) => d.includes('This will erase all the events')), "Clear's confirmation");
  replies.accept = true;
  await press('View');
  check((await page.innerText('pre')).includes(d17), 'a dismissed Clear leaves the log as it was');

  await page.goto(logger);
  await press('Stop');
  check(!!(await button('Start')) && !(await button('Stop')) && !(await button('View')), 'after Stop only Start');
  await waitFor(() => tool('platform/scctl', 'query', 'DOZIzuDiroru').includes('STOPPED'), 'the logger to stop', 30000);
  await press('Start');
  check((await text()).includes('v1.43') && !!(await button('Stop')), 'Start brings the logger back');
  await press('Clear');
  await press('View');
  check((await text()).includes('SSA Event Log file is empty.'), 'after Clear the log is empty');
  await shot('logger-cleared');
}
