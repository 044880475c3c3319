// The creation wizard in chromium against the simulator: a RAID-5 array and
// a RAID-10 array made from the resource list, hot spares from the free
// disks, "Auto" with too few candidates and with disks of two sizes, and
// forged submissions sent by plain HTTP.
//
//   node wizard_browser_test.mjs <build dir> <screenshot dir>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

import { check, formToken, loadPlaywright, runChecks, startSystem, waitFor, withToken } from './browser_env.mjs';

const [build, shots] = process.argv.slice(2);
const playwright = await loadPlaywright();
fs.mkdirSync(shots, { recursive: true });

// One adapter with cache: twelve free disks on loop L1 (network A) in an
// enclosure, three on loop L2 (network B), the first of them larger.
const lines = [
  'loop L1', 'loop L2',
  'adapter A1 port=1 node=11 level=10 serial=S0712011 uid=0004AC7100000000 bus=1 slot=3 priority=2 cache=1 sic0=L1 sic1=L2',
  'driver qvxssa version=1.20.0.7',
  'enclosure E1 id=DRW1 eli=0004ACE000000001 temperature=24 thresholds=55,45,10,5',
];
for (let i = 1; i <= 12; i++) lines.push(`disk D${String(i).padStart(2, '0')} loop=L1 enclosure=E1 slot=${i}${i === 12 ? ' ses=1' : ''}`);
lines.push('disk D13 loop=L2 blocks=17800000', 'disk D14 loop=L2', 'disk D15 loop=L2', '');
const hardwareDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hw'));
const hardware = path.join(hardwareDir, 'wizard.hw');
fs.writeFileSync(hardware, lines.join('\n'));

const local = 'node=11&Local=1&adpsn=S0712011';

await runChecks(playwright, async (run) => {
  const system = await startSystem(build, hardware);
  run.system = system;
  const { base } = system;
  // Queries made here in place of a form carry the pages' form token.
  const token = await formToken(base);
  const ctl = (...args) => system.simctl(...args);
  const config = () => ctl('config');
  const arrayLine = (name) => config().split('\n').find((l) => l.startsWith(`  array ${name} `)) || '';
  const serialOf = (disk) => (new RegExp(`^  disk ${disk} serial=(\\S+)`, 'm').exec(config()) || [])[1];
  // Adapter transactions that create (IACL opcode 7) since the trace was cleared.
  const creates = () => (ctl('trace', '100000').match(/ 2\/101\/6 parm=0700/g) || []).length;

  const context = await run.browser.newContext();
  const page = await context.newPage();
  const dialogs = [];
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message());
    await dialog.accept();
  });
  let step = 0;
  const shot = async (name) => page.screenshot({ path: path.join(shots, `wizard-${++step}-${name}.png`), fullPage: true });
  const press = async (value) => {
    await Promise.all([page.waitForNavigation(), page.click(`input[value="${value}"]`)]);
  };
  const pressRefused = async (value) => {
    dialogs.length = 0;
    await page.click(`input[value="${value}"]`);
    await waitFor(() => dialogs.length > 0, `the alert of ${value}`);
    return dialogs[dialogs.length - 1];
  };
  const boxes = () => page.$$('input[name="cArrCandSN"]');

  // RAID 5 from the resource list.
  await page.goto(`${base}/ssa?pageid=4&prevpgId=3&${local}&filter=K`);
  await shot('raid5-list');
  await press('Create array');
  await shot('raid5-attributes');
  check((await page.content()).includes('ATTRIBUTES'), 'the attribute page comes first');
  // The rebuild delay takes a text input: an out-of-range value is refused
  // by the browser and the default comes back.
  dialogs.length = 0;
  await page.fill('input[name="16"]', '99');
  await page.press('input[name="16"]', 'Tab');
  await waitFor(() => dialogs.length > 0, 'the limits alert');
  check(dialogs[0] === 'The value you have entered is not within the limits.', `alert 3710: ${dialogs[0]}`);
  check(await page.inputValue('input[name="16"]') === '10', 'the default is restored');
  await page.fill('input[name="16"]', '20');
  await page.fill('input[name="newarn"]', 'wizr5');
  await page.selectOption('select[name="numacomp"]', '3');
  await page.selectOption('select[name="12"]', '6');
  await page.selectOption('select[name="3"]', '64');
  await press('OK');
  await shot('raid5-candidates');
  check((await page.content()).includes('CANDIDATES'), 'the candidate page follows');
  const candidates = await boxes();
  check(candidates.length === 12, `the twelve disks of network A are candidates (${candidates.length})`);
  const locations = await page.$$eval('input[name^="l"]', (ls) => ls.map((l) => l.value));
  check(locations.length >= 1 && locations.every((l) => /^DRW1-([1-9]|1[0-2])$/.test(l)),
        `candidates in the enclosure carry their location (${locations.join(' ')})`);
  for (let i = 0; i < 3; i++) await candidates[i].check();
  dialogs.length = 0;
  await candidates[3].click();
  await waitFor(() => dialogs.length > 0, 'the too-many alert');
  check(dialogs[0] === 'Too many candidates selected.' && !(await candidates[3].isChecked()), `alert 3732: ${dialogs[0]}`);
  await candidates[2].uncheck();
  const tooFew = await pressRefused('Create');
  check(tooFew === 'Too few candidates selected.', `alert 3733: ${tooFew}`);
  check(page.url().includes('pageid=4') || (await page.content()).includes('CANDIDATES'), 'the page stays');
  await candidates[2].check();
  ctl('trace', 'clear');
  await press('Create');
  await shot('raid5-created');
  const r5 = arrayLine('wizr5');
  const [d1, d2, d3] = ['D01', 'D02', 'D03'];
  check(r5.includes(`members=${d1},${d2},${d3}`), `the simulator holds the array with the chosen disks: ${r5}`);
  check(/values=.*12:6/.test(r5) && /3:64/.test(r5) && /16:20/.test(r5), `and the chosen values: ${r5}`);
  check(creates() === 1, `one create reached the adapter (${creates()})`);
  check((await page.content()).includes('>wizr5<'), 'the resource list shows the new array');
  // The list is a page of its own: reloading it draws it again.
  await page.reload();
  check(creates() === 1 && !(await page.content()).includes('Failed to create array.'),
        'a reload of the list creates nothing and reports no failure');
  await page.goto(`${base}/ssa?pageid=3&prevpgId=1&${local}`);
  await shot('raid5-logical');
  check((await page.content()).includes('wizr5'), 'the logical view shows it too');

  // RAID 10 through "Confirm".
  await page.goto(`${base}/ssa?pageid=4&prevpgId=3&${local}&filter=O`);
  await press('Create array');
  await page.fill('input[name="newarn"]', 'wizr10');
  await page.selectOption('select[name="numacomp"]', '4');
  await press('OK');
  await shot('raid10-candidates');
  const r10 = await boxes();
  const rows = await Promise.all(r10.map((b) => b.getAttribute('value')));
  // Rows 0..3 are D04..D07; pair them in reverse.
  for (let i = 0; i < 4; i++) await r10[i].check();
  const orders = ['2 (Secondary)', '2 (Primary)', '1 (Secondary)', '1 (Primary)'];
  for (let i = 0; i < 4; i++) await page.selectOption(`select[name="r${rows[i].slice(0, 2)}"]`, orders[i]);
  await press('Confirm');
  await shot('raid10-confirm');
  const pairs = async () => page.$$eval('input[name="cArrCandSN"]', (inputs) => inputs.map((i) => i.value.slice(2, 17)));
  const serials = ['D04', 'D05', 'D06', 'D07'].map(serialOf);
  let shown = await pairs();
  check(shown.join() === [serials[3], serials[2], serials[1], serials[0]].join(),
        `the confirmation shows the chosen pairing (${shown.join(' ')})`);
  // Choosing the third position for the first component swaps the two.
  const selects = await page.$$('select[name^="r"]');
  await selects[0].selectOption({ index: 2 });
  const positions = await page.$$eval('select[name^="r"]', (ss) => ss.map((s) => s.selectedIndex));
  check([...positions].sort().join() === '0,1,2,3' && positions[0] === 2 && positions[2] === 0,
        `the orders stay a permutation (${positions.join()})`);
  await press('Refresh');
  shown = await pairs();
  check(shown.join() === [serials[1], serials[2], serials[3], serials[0]].join(), `refreshed in the new order (${shown.join(' ')})`);
  await press('Flash Primaries');
  await shot('raid10-flash');
  const lit = config().split('\n').filter((l) => / light=on/.test(l)).map((l) => /^  disk (\S+)/.exec(l)[1]);
  check(lit.sort().join() === 'D05,D07', `the primaries at the even places light (${lit.join()})`);
  check((await page.content()).includes('The primary resources are flashing.'), 'the page says so');
  await press('Flash All Off');
  check(!/light=on/.test(config()), 'all lights off');
  await press('Create');
  await shot('raid10-created');
  const line10 = arrayLine('wizr10');
  check(line10.includes('members=D05,D06,D07,D04'), `the array is made of the pairs shown: ${line10}`);

  // A duplicate order on row 0, which the browser check misses, is refused.
  ctl('trace', 'clear');
  // A submission sent by plain HTTP, not through the pages' forms.
  const forge = (query) => new Promise((resolve, reject) => {
    // The host's answers end their lines as the browser takes them.
    http.get(`${base}/ssa?${withToken(query, token)}`, { insecureHTTPParser: true }, (response) => {
      let text = '';
      response.setEncoding('latin1');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, location: response.headers.location || '', text }));
    }).on('error', reject);
  });
  const s8 = ['D08', 'D09', 'D10', 'D11'].map(serialOf);
  let q = `pageid=26&prevpgId=4&${local}&filter=O&newarn=dup10_________O&numacomp=4&1=512&21=A&17=1&answer=Create`;
  s8.forEach((s, i) => { q += `&cArrCandSN=0${i}${s}A&p0${i}=0`; });
  q += '&r00=1+(Primary)&r01=1+(Primary)&r02=2+(Primary)&r03=2+(Secondary)';
  let answer = await forge(q);
  check(/not%20in%20order/.test(answer.location) && creates() === 0 && !arrayLine('dup10'),
        `a duplicate order gets 6817 and nothing is sent (${answer.location})`);

  // Forged submissions: out-of-range value, 17 components, markup in the name.
  // Refused, they come back to the list through a redirect with the message.
  const list = `pageid=4&prevpgId=3&${local}&filter=K&action=Create+array&answer=Create`;
  const cands = (n) => Array.from({ length: n }, (_, i) => `&cArrCandSN=${String(i).padStart(2, '0')}${s8[i % 4]}A`).join('');
  for (const [args, message] of [
    ['&newarn=forged1_______K&numacomp=3&1=512&21=A&12=4&3=32&16=61', 'An RDV value is too big.'],
    ['&newarn=forged1_______K&numacomp=17&1=512&21=A&12=4&3=32&16=10', 'Too many components for the array.'],
    ['&newarn=%3Cscript%3Ex_____K&numacomp=3&1=512&21=A&12=4&3=32&16=10', 'Invalid array name.'],
  ]) {
    answer = await forge(list + args + cands(args.includes('numacomp=17') ? 17 : 3));
    const shown = decodeURIComponent(answer.location);
    check(answer.status === 302 && shown.includes(message) && !/[?&](action|answer)=/.test(shown) &&
          !answer.text.includes('<script>x') && creates() === 0, `forged: ${message}`);
  }

  // Hot spares from the free disks.
  await page.goto(`${base}/ssa?pageid=4&prevpgId=3&${local}&filter=Y`);
  await press('Create Hot-spare');
  await shot('hotspare-attributes');
  await press('OK');
  await shot('hotspare-candidates');
  const spares = await boxes();
  await spares[0].check();
  await spares[1].check();
  await press('Create');
  const made = config().split('\n').filter((l) => /^  hotspare /.test(l)).length;
  check(made === 2, `two hot spares are made (${made})`);

  // "Auto": too few candidates, then disks of two sizes.
  await page.goto(`${base}/ssa?pageid=4&prevpgId=3&${local}&filter=K`);
  await press('Create array');
  await page.fill('input[name="newarn"]', 'autor5');
  await page.selectOption('select[name="21"]', 'B');
  await page.selectOption('select[name="numacomp"]', '4');
  await press('Auto');
  await shot('auto-too-few');
  check((await page.content()).includes('Insufficient candidates'), 'Auto with too few candidates: 4720');
  check(!arrayLine('autor5'), 'and no array');
  await press('Create array');
  await page.fill('input[name="newarn"]', 'autor5');
  await page.selectOption('select[name="21"]', 'B');
  await page.selectOption('select[name="numacomp"]', '3');
  await press('Auto');
  await shot('auto-two-sizes');
  check((await page.content()).includes('Not all the components of the created array have the same size.'),
        'Auto with disks of two sizes: 7002');
  check(arrayLine('autor5').includes('members=D13,D14,D15'), `the array is made anyway: ${arrayLine('autor5')}`);
}, () => fs.rmSync(hardwareDir, { recursive: true, force: true }));
