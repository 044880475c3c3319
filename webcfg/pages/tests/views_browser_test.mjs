// The adapter view, the logical view and the resource lists in chromium
// against the simulator's default system, to which the test adds disks that
// the adapters sorted into the system, pre-configured and rejected lists, and
// two entries of the fast-write cache's NVRAM: one dormant, one in use.
//
//   node views_browser_test.mjs <build dir> <hardware file> <screenshot dir>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

import { check, loadPlaywright, openPage, runChecks, startLevelService, startSystem, waitFor } from './browser_env.mjs';

const [build, defaultHardware, shots] = process.argv.slice(2);
const playwright = await loadPlaywright();
fs.mkdirSync(shots, { recursive: true });
const hardwareDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hw'));
const hardware = path.join(hardwareDir, 'views.hw');
fs.writeFileSync(hardware, fs.readFileSync(defaultHardware, 'utf8') + [
  'listed D10 adapter=A1 filter=B',
  'listed D11 adapter=A1 filter=B',
  'listed D12 adapter=A1 filter=U',
  'listed D13 adapter=A1 filter=U',
  'listed D14 adapter=A1 filter=W',
  'nvram OLDR5 adapter=A1 state=G',
  'nvram RAID5A adapter=A1 state=F',
  '',
].join('\n'));

// The level-check service of ssalink.txt, on a loopback port of its own.
const levelService = await startLevelService();
const levelPort = levelService.port;

const local = 'node=11&Local=1&adpsn=S0712011';
const remote = 'node=11&Local=0&ssauid=0004ac7200000000&adpsn=S0712021';
const node12 = 'node=12&Local=1&adpsn=S0712012';
const server3 = 'node=12&Local=0&ssauid=0004ac7400000000&adpsn=S0712031';

await runChecks(playwright, async (run) => {
  const system = await startSystem(build, hardware, { 'ssalink.txt': `127.0.0.1:${levelPort}/checklevels.cgi\n` });
  run.system = system;
  const { base } = system;
  const ctl = (...args) => system.simctl(...args);
  const context = await run.browser.newContext();
  const outside = [];
  await context.route('**/*', (route) => {
    const host = new URL(route.request().url()).host;
    if (host === `127.0.0.1:${system.port}` || host === `127.0.0.1:${levelPort}`) return route.continue();
    outside.push(route.request().url());
    return route.abort();
  });
  const { page, dialogs, replies } = await openPage(context);
  const open = async (query, shot) => {
    await page.goto(`${base}/ssa?${query}`);
    if (shot) await page.screenshot({ path: path.join(shots, `${shot}.png`), fullPage: true });
    return page.content();
  };
  const cells = async () => page.$$eval('td', (tds) => tds.map((td) => td.innerText.trim()));
  const valueOf = (texts, label) => texts[texts.indexOf(label) + 1];

  // The adapter view of each adapter: local and remote, both of the pair.
  for (const [query, location, serial, shot] of [
    [local, 'Local', 'S0712011', 'adapter-local'], [remote, 'Remote', 'S0712021', 'adapter-remote'],
    [node12, 'Local', 'S0712012', null], [server3, 'Remote', 'S0712031', null]]) {
    await open(`pageid=1&prevpgId=0&${query}`, shot);
    const texts = await cells();
    check(valueOf(texts, 'Location') === location, `${serial} is ${location} (${valueOf(texts, 'Location')})`);
    check(valueOf(texts, 'Serial number') === serial, `${serial}'s VPD names its serial (${valueOf(texts, 'Serial number')})`);
  }
  await open(`pageid=1&prevpgId=0&${local}`);
  let texts = await cells();
  check(valueOf(texts, 'Access mode') === 'Primary' && valueOf(texts, 'Type') === 'Lumetta Cluster Adapter',
        `the pair's master is primary (${valueOf(texts, 'Access mode')}, ${valueOf(texts, 'Type')})`);
  const vpd = ['Product Number', 'DRAM Size', 'Fast Write Cache Size', 'Adapter ID', 'Loadable Microcode Level']
    .map((label) => valueOf(texts, label)).join(' ');
  check(vpd === 'QX10A100 64 32 0004AC7100000000 10', `the VPD rows are the simulator's: ${vpd}`);
  check(await page.$('input[value="Format cache"]') !== null, 'an adapter with cache memory can format it');
  await open(`pageid=1&prevpgId=0&${remote}`);
  check(valueOf(await cells(), 'Access mode') === 'Secondary', 'the other adapter of the pair is secondary');

  // The link speeds, before and after a link goes down.
  const speeds = async () => {
    dialogs.length = 0;
    await page.click('input[value="Adapter link speeds"]');
    await waitFor(() => dialogs.length > 0, 'the link-speed alert');
    return dialogs[0];
  };
  await open(`pageid=1&prevpgId=0&${local}`);
  let alert = await speeds();
  check(/^ADAPTER LINK SPEEDS\n\nPort\tSpeed\n\nA1\t40 MBs\nA2\t40 MBs/.test(alert), `the link speeds: ${JSON.stringify(alert)}`);
  ctl('fault', 'link-down', 'adapter=A1', 'sic=0', 'position=0');
  await open(`pageid=1&prevpgId=0&${local}`, 'adapter-link-down');
  alert = await speeds();
  check(/A1\tNot operational/.test(alert), `a link down is not operational: ${JSON.stringify(alert)}`);
  ctl('clear', 'link-down');

  // The code-level check opens its window at the level-check service.
  const [popup] = await Promise.all([context.waitForEvent('page'), page.click('input[value="Check Code Level"]')]);
  await popup.waitForLoadState();
  check(popup.url() === `http://127.0.0.1:${levelPort}/checklevels.cgi?LL=10&ROS=0100&OS=NT4` &&
        (await popup.evaluate(() => window.name)) === 'CodeLevelCheck', `the code-level window: ${popup.url()}`);
  await popup.close();

  // The logical view: the headings and cells are the simulator's.
  await open(`pageid=3&prevpgId=1&${local}`, 'logical-view');
  const headings = await page.$$eval('h3, h4', (hs) => hs.map((h) => h.innerText.trim()));
  check(['RAID 1', 'RAID 5', 'RAID 10', 'Hot-spare pools', 'Non-RAID Disks', 'Free', 'System (PC)'].every((h) => headings.includes(h)),
        `the logical view's headings: ${headings.join(', ')}`);
  const names = await page.$$eval('td[align=center]', (tds) => tds.map((td) => td.innerText.trim()));
  for (const name of ['RAID5A', 'MIRROR1', 'RAID10A', 'A0', 'B0'])
    check(names.includes(name), `the logical view shows ${name}`);
  const config = ctl('config');
  // Every free disk of the pair's loops has its cell.
  const free = config.split('\n').filter((l) => /^  disk D\d+ /.test(l) && /loop=L[12]/.test(l) && /role="free"/.test(l))
    .map((l) => /serial=\S{4}(\S{8})/.exec(l)[1]);
  check(free.length > 0 && free.every((serial) => names.includes(serial)), `the free disks are the simulator's: ${free.join(' ')}`);

  // An adapter without disks whose SICs are cabled together would say so;
  // here the pair's loops are sound: no network message.
  check(!(await page.content()).includes('Illegal configuration'), 'no network message for a sound adapter');

  // The lists: hot spares by network, attached disks numbered in hex.
  await open(`pageid=4&prevpgId=3&${local}&filter=Y`, 'list-hotspares');
  const spareRows = await page.$$eval('td[bgcolor=lightblue]', (tds) => tds.map((td) => `${td.innerText}${td.rowSpan}`));
  check(spareRows.join(',') === 'A1,B1', `hot spares grouped by network: ${spareRows.join(',')}`);
  await open(`pageid=4&prevpgId=3&${local}&filter=C`, 'list-attached');
  const numbers = await page.$$eval('td[align=right]', (tds) => tds.map((td) => td.innerText.trim()).filter((t) => /h$/.test(t)));
  // Arrays attached to the host are not disks: this list shows the disks.
  check(numbers.join(' ') === '01h 02h', `attached disks in hex: ${numbers.join(' ')}`);

  // "Delete all" on the system list: dismissed, nothing goes to an adapter;
  // accepted, the disks are free again.
  // The deletes that reached an adapter (IACL opcode 8).
  const deletes = () => (ctl('trace', '100000').match(/ 2\/101\/6 parm=0800/g) || []).length;
  const listed = async (filter) => {
    await open(`pageid=4&prevpgId=3&${local}&filter=${filter}`);
    return page.$$eval('a[href*="disksn="]', (links) => links.length);
  };
  check(await listed('B') === 2, 'two disks on the system list');
  ctl('trace', 'clear');
  replies.accept = false;
  dialogs.length = 0;
  await page.click('input[value="Delete all"]');
  await waitFor(() => dialogs.length > 0, 'the delete confirmation');
  check(/Are you sure you want to delete these resources/.test(dialogs[0]), 'the browser asks first');
  check(ctl('trace', '100').trim() === '', 'dismissed, nothing reached an adapter');
  ctl('trace', 'clear');
  replies.accept = true;
  await Promise.all([page.waitForNavigation(), page.click('input[value="Delete all"]')]);
  check(deletes() === 2, `accepted, both disks are deleted (${deletes()})`);
  check(await listed('B') === 0, 'accepted, the system list is empty');
  const roles = ctl('config').split('\n').filter((l) => /^  disk D1[01] /.test(l)).map((l) => /role="([^"]*)"/.exec(l)?.[1]);
  check(roles.length === 2 && roles.every((r) => r === 'free'), `the disks are free again (${roles.join(',')})`);

  // On the pre-configured list without script: the confirmation page.
  const noScript = await run.browser.newContext({ javaScriptEnabled: false });
  const plain = await noScript.newPage();
  await plain.goto(`${base}/ssa?pageid=4&prevpgId=3&${local}&filter=U`);
  const before = await plain.$$eval('a[href*="disksn="]', (links) => links.length);
  await Promise.all([plain.waitForNavigation(), plain.click('input[value="Delete all"]')]);
  await plain.screenshot({ path: path.join(shots, 'confirmation.png'), fullPage: true });
  check((await plain.content()).includes('Are you sure you want to delete these resources ?'), 'the confirmation page asks');
  ctl('trace', 'clear');
  await Promise.all([plain.waitForNavigation(), plain.click('input[value="No"]')]);
  const afterNo = await plain.$$eval('a[href*="disksn="]', (links) => links.length);
  check(before === 2 && afterNo === 2 && deletes() === 0, `"No" deletes nothing (${before}, ${afterNo})`);
  await Promise.all([plain.waitForNavigation(), plain.click('input[value="Delete all"]')]);
  await Promise.all([plain.waitForNavigation(), plain.click('input[value="Yes"]')]);
  const afterYes = await plain.$$eval('a[href*="disksn="]', (links) => links.length);
  check(afterYes === 0, `"Yes" deletes the pre-configured disks (${afterYes} left)`);
  await noScript.close();

  // The cache fault takes the fast-write resource offline: the fast-write
  // list shows it in red.
  await open(`pageid=4&prevpgId=3&${local}&filter=E`);
  check((await page.content()).includes('no resources'), 'no fast-write resource is offline');
  ctl('fault', 'cache', 'adapter=A1');
  await open(`pageid=4&prevpgId=3&${local}&filter=E`, 'list-fastwrite-offline');
  const offline = await page.$$eval('font[color="#ff0000"]', (fonts) => fonts.map((f) => f.innerText));
  check(offline.includes('Offline'), `the fast-write resource is offline: ${offline.join(',')}`);
  ctl('clear', 'cache');

  // "Delete All Dormant" on the NVRAM list: dismissed, both entries stay;
  // accepted, the dormant one goes and the one in use stays.
  const nvram = () => ctl('config').split('\n').filter((l) => /^  nvram /.test(l)).map((l) => l.trim()).join('; ');
  await open(`pageid=4&prevpgId=3&${local}&filter=X`, 'list-nvram');
  const states = (await cells()).filter((t) => /^(Entry dormant|Resource in use)/.test(t));
  check(states.join('|') === 'Entry dormant 0%|Resource in use 0%', `the NVRAM list shows both states: ${states.join('|')}`);
  // Only the dormant entry links to its view.
  const linked = await page.$$eval('td a', (links) => links.map((a) => a.innerText.trim()));
  check(linked.includes('OLDR5') && !linked.includes('RAID5A'), `the dormant entry is a link: ${linked.join(',')}`);
  replies.accept = false;
  dialogs.length = 0;
  await page.click('input[value="Delete All Dormant"]');
  await waitFor(() => dialogs.length > 0, 'the dormant-delete confirmation');
  check(/delete all NVRAM Dormant entries/.test(dialogs[0]), `the browser asks first: ${JSON.stringify(dialogs[0])}`);
  check(nvram() === 'nvram OLDR5 serial=OLDR5_________K state=dormant; nvram RAID5A serial=RAID5A________K state=in-use',
        `dismissed, both entries stay (${nvram()})`);
  replies.accept = true;
  await Promise.all([page.waitForNavigation(), page.click('input[value="Delete All Dormant"]')]);
  check(nvram() === 'nvram RAID5A serial=RAID5A________K state=in-use', `accepted, only the dormant entry goes (${nvram()})`);

  check(outside.length === 0, `no request left the machine (${outside.join(' ')})`);
}, () => {
  levelService.close();
  fs.rmSync(hardwareDir, { recursive: true, force: true });
});
