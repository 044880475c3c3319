// Actions asked for by a page of another site: a page on another loopback
// port, which sends no referrer, makes chromium ask the web host's pages to
// switch a disk's identify light on and delete an array (as pictures) and to
// set the event logger's wait budget (as a form that submits itself). None of
// it happens, and a link's own words for the message box are not shown; the
// pages' own buttons still work.
//
//   node crosssite_browser_test.mjs <build dir> <hardware file>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

import { check, foreignActionPage, loadPlaywright, openPage, runChecks, startForeignSite, startSystem, waitFor }
  from './browser_env.mjs';

const [build, defaultHardware] = process.argv.slice(2);
const playwright = await loadPlaywright();
// The default system with an array the host does not use, whose Delete the
// server carries out at once (only the page's button asks first).
const hardwareDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hw'));
const hardware = path.join(hardwareDir, 'crosssite.hw');
fs.writeFileSync(hardware, `${fs.readFileSync(defaultHardware, 'utf8')}array XSITE5 adapter=A1 kind=K members=D22,D23,D24\n`);
let foreign = null;

await runChecks(playwright, async (run) => {
  run.system = await startSystem(build, hardware);
  const { base } = run.system;
  const ctl = (...args) => run.system.simctl(...args);
  const config = () => ctl('config');
  const diskLine = (name) => config().split('\n').find((l) => l.startsWith(`  disk ${name} `)) || '';
  const serialOf = (name) => /serial=(\S+)/.exec(diskLine(name))[1];
  const arrayThere = () => config().split('\n').some((l) => l.startsWith('  array XSITE5 '));
  const local = 'node=11&Local=1&adpsn=S0712011';
  const diskView = `${base}/ssa?pageid=6&prevpgId=4&${local}&filter=A&disksn=${serialOf('D10')}`;
  const arrayView = `${base}/ssa?pageid=5&prevpgId=4&${local}&filter=K&arrname=XSITE5________K`;
  const budget = `${base}/ssa?pageid=15&action=Refresh&timeOut=3600`;

  foreign = await startForeignSite({
    '/pictures': foreignActionPage([`${diskView}&action=Flash%20on`, `${arrayView}&action=Delete`]),
    '/form': foreignActionPage([], [budget]),
  });
  const context = await run.browser.newContext();
  const { page } = await openPage(context);
  // The administrator has the pages open...
  await page.goto(`${base}/ssa?pageid=0`);
  // ...and visits the other site.
  ctl('trace', 'clear');
  await page.goto(`${foreign.base}/pictures`, { waitUntil: 'networkidle' });
  check(!/light=on/.test(diskLine('D10')), `the picture does not switch D10's light on (${diskLine('D10')})`);
  check(arrayThere(), 'the picture does not delete the array');
  await page.goto(`${foreign.base}/form`, { waitUntil: 'commit' });
  await page.waitForURL((u) => u.toString().startsWith(base));
  await page.waitForLoadState('load');
  check((await page.content()).includes('appropriate privileges'), 'the form is answered with the security message');
  await page.goto(`${base}/ssa?pageid=15`);
  check(await page.inputValue('input[name="timeOut"]') === '15', 'the wait budget stays 15 seconds');

  // A link from elsewhere with words for the message box: not shown. The
  // pages' own redirect with its message is.
  await page.goto(`${base}/ssa?pageid=0&Error=Your+disks+are+failing.+Call+555`);
  check(!(await page.content()).includes('Your disks are failing'), 'a link\'s own error text is not shown');
  await page.goto(`${base}/ssa?pageid=5&action=Delete`);
  check((await page.content()).includes('appropriate privileges'), 'the pages\' own message is shown after their redirect');

  // The pages' own buttons carry the token and work.
  await page.goto(diskView);
  await Promise.all([page.waitForNavigation(), page.click('input[type=submit][value="Flash on"]')]);
  await waitFor(() => /light=on/.test(diskLine('D10')), 'the light switched on by the page\'s button');
  check(true, 'the disk view\'s Flash on switches the light on');
  await page.goto(arrayView);
  await Promise.all([page.waitForNavigation(), page.click('input[type=submit][value="Delete"]')]);
  check(!arrayThere(), 'the array view\'s Delete deletes the array');
}, () => {
  if (foreign) foreign.close();
  fs.rmSync(hardwareDir, { recursive: true, force: true });
});
