// The adapter view's actions in chromium against the simulator's default
// system with node 11's cache adapter, a lit disk and a second adapter
// without a cache: the configuration dump checked against the simulator's
// configuration, formatting a cache that holds unwritten data (and a reload
// of the view after a format), switching every light off, the diagnostics
// refused with the health check's SRN and switching the primary adapter of
// the pair.
//
//   node adapteractions_browser.mjs <build dir> <hardware file>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

import { check, loadPlaywright, openPage, runChecks, startSystem } from './browser_env.mjs';

const [build, defaultHardware] = process.argv.slice(2);
const playwright = await loadPlaywright();
const hardwareDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hw'));
const hardware = path.join(hardwareDir, 'actions.hw');
// D05 is lit; A1's battery has counted.
fs.writeFileSync(hardware, fs.readFileSync(defaultHardware, 'utf8')
  .replace(/^(disk D05 .*)$/m, '$1 light=on')
  .replace(/^(adapter A1 .*)$/m, '$1 battery=7'));

const local = 'node=11&Local=1&adpsn=S0712011';

// name -> value of the key=value words of a listing line.
const keys = (line) => Object.fromEntries(line.trim().split(/\s+/).slice(2).map((w) => w.split('=')));

await runChecks(playwright, async (run) => {
  const system = await startSystem(build, hardware);
  run.system = system;
  const { base } = system;
  const ctl = (...args) => system.simctl(...args);
  const context = await run.browser.newContext();
  const { page, dialogs } = await openPage(context);
  const view = async () => page.goto(`${base}/ssa?pageid=1&prevpgId=0&${local}`);
  const press = async (value) => {
    await Promise.all([page.waitForNavigation(), page.click(`input[type=submit][value="${value}"]`)]);
    return page.content();
  };

  // Dump Cfg: the file in the host's directory, its text in the page.
  await view();
  let html = await press('Dump Cfg');
  const file = path.join(system.state, 'web', 'S0712011.dat');
  check(fs.existsSync(file), 'Dump Cfg leaves S0712011.dat in the working directory');
  const raw = fs.readFileSync(file, 'latin1');
  check(!/[^\r]\n/.test(raw), 'every line of the file ends with CR LF');
  const text = raw.replace(/\r\n/g, '\n');
  const shown = await page.$eval('pre', (pre) => pre.textContent);
  check(shown.includes('Number of valid filters:') && shown.trim() === text.trim(),
    'the page shows the file as plain lines');
  check(html.includes('Adapter configuration') && html.includes('DUMP'), 'the dump page has its title');

  // The file against the simulator: every disk, each array with its members,
  // each enclosure.
  const config = ctl('config').split('\n');
  const domain = config.findIndex((l) => l.startsWith('domain ') && l.includes('A1'));
  const lines = [];
  for (let i = domain + 1; i < config.length && config[i].startsWith('  '); i++) lines.push(config[i]);
  const serials = {};
  for (const l of lines.filter((l) => l.startsWith('  disk '))) serials[l.split(/\s+/)[2]] = keys(l).serial;
  const disks = Object.values(serials);
  check(disks.length >= 30, `the simulator lists node 11's disks (${disks.length})`);
  const missing = disks.filter((s) => !new RegExp(`Serial number: +${s}`).test(text));
  check(missing.length === 0, `every disk serial is in the dump (missing: ${missing.join(',')})`);
  const dumpLines = text.split('\n');
  for (const l of lines.filter((l) => l.startsWith('  array '))) {
    const k = keys(l);
    // The array shows in several filters; its components under its own.
    const members = [];
    let found = false;
    dumpLines.forEach((d, at) => {
      if (!/^    Serial number: +/.test(d) || !d.trim().endsWith(k.serial)) return;
      found = true;
      for (let i = at + 1; i < dumpLines.length && !/^( {0,2}\S|    Serial number:)/.test(dumpLines[i]); i++) {
        const m = /^      Serial number: +(\S+)/.exec(dumpLines[i]);
        if (m) members.push(m[1]);
      }
    });
    const expected = k.members.split(',').map((n) => serials[n.replace(/\(.*\)/, '')]);
    check(found && expected.every((s) => members.includes(s)),
      `array ${k.serial} is listed with its members (${members.join(',')})`);
  }
  check(!dumpLines.some((d) => /^ *:/.test(d)), 'every attribute of the simulator has its label');
  const numbers = lines.filter((l) => l.startsWith('  attached ')).map((l) => Number(keys(l).number));
  const shownNumbers = dumpLines.filter((d) => /^    Resource number:/.test(d)).map((d) => Number(d.split(':')[1]));
  check(numbers.length > 0 && numbers.every((n) => shownNumbers.includes(n)) && !shownNumbers.includes(4294967295),
    `the resources in host use show their disk numbers (${shownNumbers.join(',')})`);
  const enclosures = ctl('enclosures').split('\n').filter((l) => l.startsWith('enclosure '));
  check(enclosures.length > 0, 'the simulator has enclosures');
  for (const l of enclosures) {
    const id = keys(l).id;
    check(dumpLines.includes(`    ${id}: ${'-'.repeat(32)}`), `enclosure ${id} has its line in the dump`);
  }

  // View Cfg shows the stored file; a refresh of the dump page shows it again.
  await view();
  html = await press('View Cfg');
  check((await page.$eval('pre', (pre) => pre.textContent)).trim() === text.trim(), 'View Cfg shows the stored file');
  check(html.includes('<td>Dump saved on '), 'View Cfg says when the dump it shows was saved');
  await press('Dump Cfg');
  check(fs.readFileSync(file, 'latin1').includes('Node:'), 'the dump page makes a new dump from the view');

  // Format cache on a cache that holds unwritten data, then without it. The
  // view comes back on an address without the action, so a reload formats
  // nothing more.
  const cacheCommands = () => (ctl('trace', '100000').match(/ 2\/101\/6 parm=1e00/g) || []).length;
  ctl('fault', 'cache-data', 'node=11');
  await view();
  html = await press('Format cache');
  check(html.includes("Couldn't format cache - the cache may contain data that has not been synchronised"),
    'Format cache with unwritten data shows why it was refused');
  ctl('clear', 'cache-data');
  await view();
  ctl('trace', 'clear');
  html = await press('Format cache');
  check(!html.includes('format cache') && /cache-formats=1/.test(ctl('status')) && cacheCommands() === 1,
    'Format cache formats the cache');
  const kept = new URL(page.url()).searchParams;
  check(kept.get('pageid') === '1' && kept.get('adpsn') === 'S0712011' && !kept.has('action'),
    `the address the browser keeps is the view's, without the action: ${page.url()}`);
  await page.reload();
  check((await page.content()).includes('Adapter view') && cacheCommands() === 1 &&
        /cache-formats=1/.test(ctl('status')), 'a reload formats the cache no more');

  // Reset Battery count asks in the browser and sets the count back.
  await view();
  dialogs.length = 0;
  await press('Reset Battery count');
  check(dialogs.some((d) => d.includes('reset the battery counter')), 'Reset Battery count asks first');
  check(/adapter A1 .*battery=0/.test(ctl('status')), 'the battery count is 0 again');

  // Flash All Off: the lit disk goes dark.
  check(/disk D05 .*light=on/.test(ctl('config')), 'D05 is lit');
  await view();
  html = await press('Flash All Off');
  check(html.includes('All resources were successfuly flashed off.'), 'Flash All Off reports its success');
  check(!/light=on/.test(ctl('config')), 'no light is on any more');

  // NonCDiagnostics, asked in the browser, meets the health check's SRN: the
  // view says so with the SRN as the link to its help.
  ctl('fault', 'health-srn', 'node=11', 'srn=4A123');
  await view();
  html = await press('NonCDiagnostics');
  ctl('clear', 'health-srn');
  check(html.includes('Diagnostics ended in error. Error from Synchronous Health check - SRN: ') &&
        !new URL(page.url()).searchParams.has('action'),
    `the refused diagnostics show on the view's address, without the action: ${page.url()}`);
  const srn = page.locator('a[href="help/ssasrn.htm#4A123"]');
  check(await srn.count() === 1 && (await srn.textContent()) === '4A123', 'the SRN is the link to its help');
  if (await srn.count() === 1) {
    await srn.hover();
    const hint = await page.evaluate(() => window.status);
    await page.hover('h1');
    const left = await page.evaluate(() => window.status);
    check(hint === 'Display help for this SRN' && left === 'Adapter view',
      `hovering the SRN puts its hint in the status line, leaving it the page's title (${hint}, ${left})`);
    const [help] = await Promise.all([context.waitForEvent('page'), srn.click()]);
    await help.waitForLoadState();
    check(help.url() === `${base}/help/ssasrn.htm#4A123` &&
          (await help.content()).includes('Service request numbers'), `the link opens the SRN's help (${help.url()})`);
    await help.close();
  }

  // The adapter of node 12 has no cache: no cache buttons.
  await page.goto(`${base}/ssa?pageid=1&prevpgId=0&node=12&Local=1&adpsn=S0712012`);
  check(!(await page.content()).includes('value="Format cache"'), 'an adapter without a cache offers no Format cache');

  // Switch primary, confirmed in the browser: the adapter list, and the
  // other adapter of the pair leads.
  const priority = (name) => Number(new RegExp(`adapter ${name} .*priority=(\\d+)`).exec(ctl('status'))[1]);
  check(priority('A1') > priority('B1'), 'A1 leads the pair');
  await view();
  dialogs.length = 0;
  await press('Switch primary');
  check(dialogs.some((d) => d.includes('Are you sure you want to switch primary ?')), 'Switch primary asks first');
  check(/pageid=0/.test(page.url()), `the answer is the adapter list (${page.url()})`);
  check(priority('B1') > priority('A1'), 'B1 leads the pair now');
});
