// The physical view, the hot-spare pool pages (with creating a pool, adding a
// spare and changing a pool's attributes through the wizard) and the
// all-resources list in chromium against the simulator, with pools in every
// state (pools.hw).
//
//   node pools_browser_test.mjs <build dir> <hardware file> <screenshot dir>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';

import { check, formToken, loadPlaywright, openPage, runChecks, startSystem, waitFor, withToken } from './browser_env.mjs';

const [build, hardware, shots] = process.argv.slice(2);
const playwright = await loadPlaywright();
fs.mkdirSync(shots, { recursive: true });

const local = 'node=11&Local=1&adpsn=S0712011';
const node12 = 'node=12&Local=1&adpsn=S0712012';

// The pool status the pages show for a pool's flags and hot-spare count.
function poolStatus(flags, spares) {
  if (flags & 0x20) return 'Mixed';
  if (flags & 0x08) return 'Inconsistent';
  if (flags & 0x04) return 'Critical';
  if (flags & 0x02) return 'Reduced';
  if (spares === 0) return 'Empty';
  if (flags & 0x01) return 'Inadequate';
  if (flags & 0x10) return 'Unused';
  return 'Full';
}

await runChecks(playwright, async (run) => {
  const system = await startSystem(build, hardware);
  run.system = system;
  const { base } = system;
  // Queries made here in place of a form carry the pages' form token.
  const token = await formToken(base);
  const ctl = (...args) => system.simctl(...args);
  const context = await run.browser.newContext();
  const { page, dialogs } = await openPage(context);
  const open = async (query, shot) => {
    const response = await page.goto(`${base}/ssa?${withToken(query, token)}`);
    if (shot) await page.screenshot({ path: path.join(shots, `${shot}.png`), fullPage: true });
    return { status: response.status(), html: await page.content() };
  };
  const text = async () => page.innerText('body');

  // The serial the pages show for each disk name (its 5th to 12th characters).
  const shown = {};
  for (const line of ctl('config').split('\n')) {
    const m = /^  disk (\S+) serial=\S{4}(\S{8})/.exec(line);
    if (m) shown[m[1]] = m[2];
  }
  // The disks of one loop in the order port 1 meets them.
  const cabling = (loop) => {
    const line = ctl('loops').split('\n').find((l) => l.startsWith(`loop ${loop} `));
    return line.split(':')[1].split(' - ').map((d) => d.trim().replace('(wrapped)', '')).filter((d) => /^D\d+$/.test(d));
  };
  // The disk rows of each network's table, top to bottom.
  const networks = async () => page.$$eval('table[border]', (tables) =>
    tables.map((t) => [...t.querySelectorAll('a[href*="pageid=6"]')].map((a) => a.innerText.trim())));

  // Physical view ---------------------------------------------------------
  await open(`pageid=2&prevpgId=1&${local}`, 'physical-closed');
  let [netA, netB] = await networks();
  const expectA = cabling('L1').map((d) => shown[d]);
  check(JSON.stringify(netA) === JSON.stringify(expectA), `network A in cabling order: ${netA.join(' ')}`);
  check(JSON.stringify(netB) === JSON.stringify(cabling('L2').map((d) => shown[d])), 'network B in cabling order');
  let body = await text();
  check(!/Break/.test(body), 'no break on closed loops');
  check(body.includes(`(Failed)`) && body.includes('(Power)'), 'the failed and the powerless disk are marked');
  // storbase reports the fast-write disk by its own use with its fast-write
  // state: its picture and hint say so.
  const fastWrite = await page.$$eval('a[onclick*="Fast write"] img', (imgs) => imgs.map((i) => i.getAttribute('src')));
  check(fastWrite.length === 1 && fastWrite[0].startsWith('fw'), `the fast-write disk is marked: ${fastWrite}`);
  // The other server's adapter on the loop names its ports.
  dialogs.length = 0;
  const adapters = await page.$$('a[onclick*="Remote"]');
  if (adapters.length > 0) await adapters[0].click();
  await waitFor(() => dialogs.length > 0, 'the remote adapter alert');
  check(/S0712021/.test(dialogs[0]) && /In: A\d, Out: A\d/.test(dialogs[0]), `the remote adapter's ports: ${JSON.stringify(dialogs[0])}`);
  check(await page.$('input[value="Reset service mode"]') === null, 'no reset offered while the loops are closed');

  ctl('fault', 'link-down', 'node=11', 'sic=0', 'position=4');
  await open(`pageid=2&prevpgId=1&${local}`, 'physical-link-down');
  body = await text();
  check(/\bBreak\b/.test(body) && !/wrapped/.test(body), 'a link down opens network A with a break row');
  ctl('clear', 'link-down');

  ctl('disk', 'D14', 'wrap');
  await open(`pageid=2&prevpgId=1&${local}`, 'physical-service-mode');
  check((await text()).includes('Break, at least 1 resource wrapped'), 'service mode breaks the loop at one wrapped disk');
  dialogs.length = 0;
  await Promise.all([page.waitForNavigation(), page.click('input[value="Reset service mode"]')]);
  check(/Reset takes up to 1 min/.test(dialogs[0] || ''), 'the reset says how long it takes');
  check(!ctl('loops').includes('(wrapped)') && !/Break/.test(await text()), 'the reset closes the loop again');
  ctl('disk', 'D14', 'wrap');
  await Promise.all([page.waitForNavigation(), page.click('input[value="Refresh"]')]);
  check(ctl('loops').includes('(wrapped)'), 'a later Refresh does not reset again');
  await Promise.all([page.waitForNavigation(), page.click('input[value="Reset service mode"]')]);

  // A SIC the adapter lacks, and a miswired loop, draw without failing.
  let result = await open(`pageid=2&prevpgId=1&${node12}`, 'physical-absent-sic');
  body = await text();
  check(result.status === 200 && /Unable to get resources\.|Empty/.test(body) && body.includes('B2'),
        'an absent SIC draws its network empty');
  ctl('fault', 'miswire', 'node=11', 'sic=1', 'kind=sic-to-sic');
  result = await open(`pageid=2&prevpgId=1&${local}`, 'physical-miswired');
  check(result.status === 200 && (await text()).includes('B2'), 'a miswired loop draws');
  ctl('clear', 'miswire');

  // Pool list ---------------------------------------------------------------
  // Node 11's pools as the simulator holds them, in its order.
  const simPoolRecords = () => {
    const pools = [];
    let adapter = null;
    for (const line of ctl('pools').split('\n')) {
      const a = /^adapter (\S+)/.exec(line);
      if (a) adapter = a[1];
      const m = /^  pool (\S+) spares=(\d+) size=(\d+) minimum=(\d+) flags=0x([0-9a-f]+)/.exec(line);
      if (m && adapter === 'A1')
        pools.push({ ref: m[1], spares: Number(m[2]), size: Number(m[3]), minimum: Number(m[4]), flags: parseInt(m[5], 16) });
    }
    return pools;
  };
  const simPools = () => simPoolRecords().map((p) => ({ ref: p.ref, status: poolStatus(p.flags, p.spares) }));
  const simPool = (ref) => simPoolRecords().find((p) => p.ref === ref);
  const listed = async (shot) => {
    await open(`pageid=24&prevpgId=3&${local}&filter=Y`, shot);
    return page.$$eval('tr', (rows) => rows.map((r) => {
      const link = r.querySelector('a[href*="hpId="]');
      if (!link) return null;
      const ref = /hpId=([AB]\d+)/.exec(link.getAttribute('href'))[1];
      return { ref, status: r.querySelectorAll('td')[2].innerText.trim() };
    }).filter((r) => r));
  };
  let pools = await listed('pool-list');
  check(JSON.stringify(pools) === JSON.stringify(simPools()), `the pool list is the simulator's: ${JSON.stringify(pools)}`);
  check(pools.length > 0 && pools[0].ref.startsWith('A'), 'network A first');
  check(!(await text()).includes('from a pool that is different'), 'no takeover warning yet');

  // A member of RAID10A (pool B3) fails while B3's spare is down: B0's spare
  // takes its place.
  ctl('disk', 'D23', 'fail');
  ctl('disk', 'D17', 'fail');
  ctl('clock', 'step=11000');
  await waitFor(() => /B3 .*flags=0x[0-9a-f]*[2367abef][0-9a-f]/.test(ctl('pools')), 'the takeover', 10000);
  ctl('disk', 'D23', 'return');
  pools = await listed('pool-list-takeover');
  check(pools.find((p) => p.ref === 'B3')?.status === 'Mixed', `B3 is mixed after the takeover: ${JSON.stringify(pools)}`);
  check((await text()).includes('replaced with hot-spares from a pool that is different'), 'the takeover warning');

  // Pool view ---------------------------------------------------------------
  const view = (ref, extra = '', shot) => open(`pageid=25&prevpgId=24&${local}&filter=Y&hpId=${ref}${extra}`, shot);
  await view('A1', '', 'pool-view-a1');
  const spareLinks = await page.$$eval('a[href*="disksn="]', (as) => as.map((a) => a.getAttribute('href')));
  check(spareLinks.some((h) => h.includes('pageid=6') && h.includes(`hpId=A1`) && h.includes(shown.D10)),
        `A1's spare links to its disk view: ${spareLinks.join(' ')}`);
  check((await text()).includes('Too large'), 'a spare too small for the RAID5A members: Too large');
  await view('A0', '', 'pool-view-a0');
  body = await text();
  check(body.includes('Good') && body.includes('Unprotected'), 'A0: MIRROR1 Good, the RAID-0 members Unprotected');
  await view('B3', '', 'pool-view-b3');
  check((await text()).includes('Wrong pool'), 'the member B0 took over: Wrong pool');

  // Creating, filling and changing pools through the wizard -----------------
  const press = (value) => Promise.all([page.waitForNavigation(), page.click(`input[value="${value}"]`)]);
  const candidates = () => page.$$eval('input[name="cArrCandSN"]', (boxes) => boxes.map((b) => b.value));
  // The full serial of each disk, and the disks of each network's loop.
  const serialOf = {};
  for (const line of ctl('config').split('\n')) {
    const m = /^  disk (\S+) serial=(\S+)/.exec(line);
    if (m) serialOf[m[1]] = m[2];
  }
  const onLoop = (loop) => new Set(cabling(loop).map((d) => serialOf[d]));

  // A new pool on network B takes the first number B has no pool with.
  const usedB = new Set(simPoolRecords().filter((p) => p.ref.startsWith('B')).map((p) => Number(p.ref.slice(1))));
  let nextB = 0;
  while (usedB.has(nextB)) nextB++;
  await listed();
  await press('Create Hot-spare Pool');
  await page.screenshot({ path: path.join(shots, 'pool-create-attributes.png'), fullPage: true });
  await page.selectOption('select[name="21"]', 'B');
  const offered = await page.inputValue('input[name="44"]');
  check(offered === String(nextB), `choosing network B offers its next free pool number ${nextB} (${offered})`);
  await press('OK');
  await page.screenshot({ path: path.join(shots, 'pool-create-candidates.png'), fullPage: true });
  const onB = onLoop('L2');
  const offeredB = await candidates();
  const spareB = offeredB.find((v) => onB.has(v));
  check(spareB !== undefined && offeredB.every((v) => onB.has(v)), `the disks of network B alone are candidates: ${offeredB}`);
  await page.check(`input[name="cArrCandSN"][value="${spareB}"]`);
  await press('Create');
  await page.screenshot({ path: path.join(shots, 'pool-created.png'), fullPage: true });
  const created = simPool(`B${nextB}`);
  check(created?.spares === 1, `the simulator holds pool B${nextB} with the chosen spare: ${JSON.stringify(created)}`);
  check(!page.url().includes('answer='), `the list after Create is a page of its own: ${page.url()}`);
  // Reloading it shows the list again and creates nothing.
  const poolCount = simPoolRecords().length;
  await page.reload();
  body = await text();
  check(!body.includes('Unable to create hot-spare pool.') && simPoolRecords().length === poolCount,
        'a reload after Create creates nothing and reports no failure');
  pools = await listed();
  check(pools.some((p) => p.ref === `B${nextB}`), `the list shows B${nextB}: ${JSON.stringify(pools)}`);

  // "Add hot-spare" on A0 puts one more disk of network A into it.
  const sparesA0 = simPool('A0').spares;
  await view('A0');
  await press('Add hot-spare');
  await page.screenshot({ path: path.join(shots, 'pool-add-candidates.png'), fullPage: true });
  const onA = onLoop('L1');
  const offeredA = await candidates();
  const spareA = offeredA.find((v) => onA.has(v));
  check(spareA !== undefined && offeredA.every((v) => onA.has(v)), `the disks of network A alone are candidates: ${offeredA}`);
  await page.check(`input[name="cArrCandSN"][value="${spareA}"]`);
  await press('Add');
  await page.screenshot({ path: path.join(shots, 'pool-added.png'), fullPage: true });
  check(simPool('A0').spares === sparesA0 + 1, `A0 holds one spare more: ${JSON.stringify(simPool('A0'))}`);

  // A pool without spares: MIRROR1 assigned to pool A5, which has none. Its
  // members are unprotected (not too large), and "Add hot-spare" offers the
  // disks of network A.
  await open(`pageid=5&prevpgId=4&${local}&filter=G&arrname=MIRROR1_______G&action=Assign+Hot-spare+Pool&hpId=5`);
  check(simPool('A5')?.spares === 0, `MIRROR1 is assigned to the empty pool A5: ${JSON.stringify(simPool('A5'))}`);
  await view('A5', '', 'pool-view-empty');
  body = await text();
  check(body.includes('Empty') && body.includes('Unprotected') && !body.includes('Too large'),
        'the empty pool: Empty, its components unprotected and not too large');
  await press('Add hot-spare');
  body = await text();
  const offeredEmpty = await candidates();
  check(!body.includes('An RDV value is too small.') && offeredEmpty.length > 0 && offeredEmpty.every((v) => onA.has(v)),
        `"Add hot-spare" on the empty pool offers the disks of network A: ${offeredEmpty}`);
  await page.check(`input[name="cArrCandSN"][value="${offeredEmpty[0]}"]`);
  await press('Add');
  check(simPool('A5')?.spares === 1, `A5 holds the spare: ${JSON.stringify(simPool('A5'))}`);
  body = await text();
  check(body.includes('Good') && !body.includes('Unprotected'), 'and protects MIRROR1 now');

  // "Modify Attribs" on A1 changes the number of spares it is configured for.
  const before = simPool('A1');
  await view('A1');
  await press('Modify Attribs');
  await page.screenshot({ path: path.join(shots, 'pool-modify.png'), fullPage: true });
  const shownSize = await page.inputValue('input[name="45"]');
  check(shownSize === String(before.size), `the form shows A1's configured size ${before.size} (${shownSize})`);
  const wanted = before.size + 1;
  await page.fill('input[name="45"]', String(wanted));
  await press('Modify');
  await page.screenshot({ path: path.join(shots, 'pool-modified.png'), fullPage: true });
  const after = simPool('A1');
  check(after.size === wanted && after.minimum === before.minimum && after.spares === before.spares,
        `A1 is configured for ${wanted} spares, the rest kept: ${JSON.stringify(after)}`);

  // Deleting the default pool sends nothing; deleting B2 moves its spare to B0.
  ctl('trace', 'clear');
  await view('A0');
  const refreshLines = ctl('trace', '100000').split('\n').length;
  ctl('trace', 'clear');
  await view('A0', '&action=Delete');
  body = await text();
  check(body.includes('Unavailable action.') && body.includes('Unable to delete hot-spare pool.'),
        'the default pool is not deleted');
  check(ctl('trace', '100000').split('\n').length === refreshLines, 'deleting A0 sends nothing');
  await view('B2');
  await Promise.all([page.waitForNavigation(), page.click('input[value="Delete"]')]);
  check(page.url().includes('pageid=24'), `after a delete the list is shown: ${page.url()}`);
  check(!/pool B2 /.test(ctl('pools')), 'the simulator no longer holds B2');

  // All resources -----------------------------------------------------------
  await open('pageid=23&prevpgId=0&filter=K', 'all-resources-k');
  body = await text();
  check(body.includes('S0712011') && body.includes('S0712012') && body.includes('RAID5A') && body.includes('RAID5B'),
        'the RAID-5 arrays of both adapters');
  await open('pageid=23&prevpgId=0&filter=C', 'all-resources-c');
  const letters = await page.$$eval('tr', (rows) => rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.innerText.trim())));
  const withLetters = letters.filter((cells) => cells.length >= 3 && /^[0-9A-F]{2}h$/.test(cells[1]) && /^[A-Z]/.test(cells[2]));
  check(withLetters.length >= 2, `attached disks with their drive letters: ${JSON.stringify(withLetters)}`);
  await open('pageid=23&prevpgId=0&filter=D');
  check((await text()).includes('the filter does not exist'), 'the disk filter is refused (4402)');
});
