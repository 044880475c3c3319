// The enclosure list, the enclosure view in both layouts with its detail
// boxes and level check, and the settings form, in chromium against the
// simulator's default system: enclosure E1 (model T, DRW1) and E2 (the
// standard model, DRW2) on node 11's loops.
//
//   node enclosure_browser_test.mjs <build dir> <hardware file> <screenshot dir>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import fs from 'node:fs';
import path from 'node:path';
import process from 'node:process';

import { check, countSubmissions, formToken, loadPlaywright, runChecks, startLevelService, startSystem, submissionsSent, waitFor,
  withToken } from './browser_env.mjs';

const [build, hardware, shots] = process.argv.slice(2);
const playwright = await loadPlaywright();
fs.mkdirSync(shots, { recursive: true });

const levelService = await startLevelService();
const levelPort = levelService.port;

const local = 'node=11&Local=1&adpsn=S0712011';
const e1 = 'elid=0004ace000000001';
const e2 = 'elid=0004ace000000002';

await runChecks(playwright, async (run) => {
  const system = await startSystem(build, hardware, { 'ssalink.txt': `127.0.0.1:${levelPort}/checklevels.cgi\n` });
  run.system = system;
  const { base } = system;
  // Queries made here in place of a form carry the pages' form token.
  const token = await formToken(base);
  const ctl = (...args) => system.simctl(...args);
  const listing = (name) => {
    const text = ctl('enclosures');
    const at = text.indexOf(`enclosure ${name} `);
    const next = text.indexOf('\nenclosure ', at + 1);
    return text.slice(at, next < 0 ? undefined : next);
  };
  const context = await run.browser.newContext();
  const page = await context.newPage();
  const dialogs = [];
  let answer = 'accept';
  page.on('dialog', async (dialog) => {
    dialogs.push(dialog.message());
    await (answer === 'accept' ? dialog.accept() : dialog.dismiss());
  });
  const open = async (query, shot) => {
    await page.goto(`${base}/ssa?${withToken(query, token)}`);
    if (shot) await page.screenshot({ path: path.join(shots, `${shot}.png`), fullPage: true });
    return page.content();
  };
  const dialogOf = async (selector) => {
    dialogs.length = 0;
    await page.click(selector);
    await waitFor(() => dialogs.length > 0, `the details of ${selector}`);
    return dialogs[0];
  };
  const submit = async (button) => Promise.all([page.waitForNavigation(), page.click(`input[value="${button}"]`)]);

  // The list: both enclosures, each linking to its view.
  ctl('fault', 'fan', 'enclosure=E2', 'n=2');
  let html = await open(`pageid=27&prevpgId=1&${local}`, 'enclosure-list');
  const ids = await page.$$eval('td a', (links) => links.map((a) => a.innerText.trim()));
  check(ids.includes('DRW1') && ids.includes('DRW2'), `the list shows both enclosures: ${ids.join(',')}`);
  check(/bgcolor="?#B8860B"?[^>]*>[^<]*<a[^>]*>DRW2/i.test(html), 'the enclosure with a failed fan is marked');
  ctl('clear', 'fan');

  // An enclosure whose status page cannot be read: its power supplies, fans
  // and temperature are not reported, and their cells stay blank.
  ctl('fault', 'no-status', 'enclosure=E2');
  await open(`pageid=27&prevpgId=1&${local}`);
  const cellsOf = async (id) => page.$$eval('tr', (rows, wanted) => {
    const row = rows.find((r) => r.querySelector('a') && r.querySelector('a').innerText.trim() === wanted);
    return row ? [...row.querySelectorAll('td')].map((td) => td.innerHTML.replace(/&nbsp;/g, ' ').trim()) : [];
  }, id);
  let cells = await cellsOf('DRW2');
  check(cells.length === 7 && cells.slice(1).every((c) => c === ''), `DRW2's elements are blank: ${JSON.stringify(cells)}`);
  ctl('clear', 'no-status');
  await open(`pageid=27&prevpgId=1&${local}`);
  cells = await cellsOf('DRW2');
  check(cells.length === 7 && cells.slice(1).every((c) => c !== ''), `and reported again: ${JSON.stringify(cells)}`);

  // The model T view: the nine-row grid, a slot's and a bypass card's details.
  await Promise.all([page.waitForNavigation(), page.click('a:text("DRW1")')]);
  check(page.url().includes('pageid=28') && page.url().includes(e1), `the link opens the view: ${page.url()}`);
  await page.screenshot({ path: path.join(shots, 'enclosure-model-t.png'), fullPage: true });
  html = await page.content();
  check(html.includes('rowspan="9"'), 'model T is drawn as its grid');
  // Every slot names its drive, each linked to that disk's view.
  const linked = await page.$$eval('a[href*="disksn="]', (links) => new Set(links.map((a) => /disksn=([^&]+)/.exec(a.href)[1])).size);
  check(linked === 16, `every one of the 16 drives is linked: ${linked}`);
  let box = await dialogOf('img[alt="Drive(Slot number: 1)"]');
  check(/DRIVE\t\t\S+\n\n(Usage|Type):\t\t/.test(box) && /Slot number:\t1/.test(box) && /Port 0\nLink:/.test(box),
        `a slot's details: ${JSON.stringify(box)}`);
  box = await dialogOf('img[alt="Bypass 4/5"]');
  check(/^\n\nBYPASS CARD\n\nBypass 4\/5\tDouble\nCable type on 04:\t40MB Copper/.test(box),
        `a bypass card's details: ${JSON.stringify(box)}`);

  // The level check opens its window with the enclosure's product and level.
  const [popup] = await Promise.all([context.waitForEvent('page'), page.click('input[value="Check Encl Version"]')]);
  await popup.waitForLoadState();
  check(/\?enc=SSA\+DRAWER\+\+DRW1&level=0000042&OS=NT4/.test(popup.url()), `the level check: ${popup.url()}`);
  await popup.close();

  // The standard view.
  await open(`pageid=28&prevpgId=27&${local}&${e2}`, 'enclosure-standard');
  html = await page.content();
  check(html.includes('(viewed from the front)') && !html.includes('rowspan="9"'), 'E2 is drawn in the standard layout');
  // A card that reports itself bypassed has no cable in use.
  ctl('fault', 'bypass-card', 'enclosure=E2', 'n=3', 'bypassed=1');
  await open(`pageid=28&prevpgId=27&${local}&${e2}`);
  box = await dialogOf('img[alt="Bypass 4/5"]');
  check(/Cable type on 04:\tNone\nCable type on 05:\t40MB Copper/.test(box), `a bypassed card: ${JSON.stringify(box)}`);
  ctl('clear', 'bypass-card');

  // Settings: thresholds and ID, then the view and the simulator show them.
  await open(`pageid=28&prevpgId=27&${local}&${e2}&action=Modify`, 'enclosure-settings');
  check(await page.isVisible('input[name="edsp"]'), 'the settings form is shown');
  await page.fill('input[name="lwt"]', '12');
  await page.fill('input[name="hwt"]', '40');
  await page.fill('input[name="edsp"]', 'NEW2');
  await submit('OK');
  check(/thresholds=55,40,12,5/.test(listing('E2')), `thresholds written: ${listing('E2')}`);
  check(/ id=NEW2 /.test(listing('E2')), `enclosure ID written: ${listing('E2')}`);
  html = await page.content();
  check(html.includes('<b>NEW2</b>') && page.url().includes('pageid=') , 'the view shows the new ID');

  // Values the form does not take: an alert and the old value back.
  await open(`pageid=28&prevpgId=27&${local}&${e2}&action=Modify`);
  for (const [field, value, old] of [['lwt', '30', '12'], ['hwt', '51', '40']]) {
    dialogs.length = 0;
    await page.fill(`input[name="${field}"]`, value);
    await page.press(`input[name="${field}"]`, 'Tab');
    await waitFor(() => dialogs.length > 0, `the limits alert of ${field}`);
    check(dialogs[0] === 'Invalid value. Value out of the limits.', `alert for ${field}=${value}: ${dialogs[0]}`);
    check(await page.inputValue(`input[name="${field}"]`) === old, `${field} is back to ${old}`);
  }

  // A bypass mode change: dismissed, nothing is sent; accepted, the mode is
  // set. The pair 8/9 ends slots 5-8 and 9-12: forced to bypass, it takes
  // their drives off the loop, while E2 is still read through D17 in slot 1.
  await page.selectOption('select[name="bpm04"]', '8');
  await countSubmissions(page);
  ctl('trace', 'clear');
  answer = 'dismiss';
  dialogs.length = 0;
  await page.click('input[value="OK"]');
  await waitFor(() => dialogs.length > 0, 'the bypass confirmation');
  check(/mode of a Bypass card/.test(dialogs[0]), `the browser asks: ${dialogs[0]}`);
  check(await submissionsSent(page) === 0, 'dismissed: the form is not submitted');
  check(!/2\/59\/16/.test(ctl('trace', '1000')), 'dismissed: no SES command reached the enclosure');
  check(/ 8:ok 9:ok /.test(listing('E2')), `dismissed: the modes stay (${listing('E2')})`);
  answer = 'accept';
  await submit('OK');
  check(/8:ok,forced=8 9:ok,forced=8/.test(listing('E2')), `accepted: cards 8 and 9 forced (${listing('E2')})`);
  check(/ 4:D20\(ses\) 5:D21\(bypassed\) .* 12:D28\(bypassed\) 13:D29\(ses\) /.test(listing('E2')),
        `slots 5 to 12 bypassed (${listing('E2')})`);
  const drives = async () => page.$$eval('img[alt^="Drive(Slot number: "]',
    (imgs) => [...new Set(imgs.map((i) => Number(i.alt.replace(/\D/g, ''))))].sort((a, b) => a - b).join(','));
  check(await drives() === '1,2,3,4,13,14,15,16', `the view shows the bypassed drives gone: ${await drives()}`);
  await page.screenshot({ path: path.join(shots, 'enclosure-bypassed.png'), fullPage: true });
  // Automatic again, through the same form: the drives come back.
  await open(`pageid=28&prevpgId=27&${local}&${e2}&action=Modify`);
  await page.selectOption('select[name="bpm04"]', '0');
  await submit('OK');
  check(/ 8:ok 9:ok /.test(listing('E2')) && / 5:D21\(ses\) /.test(listing('E2')), `automatic again (${listing('E2')})`);
  check((await drives()).split(',').length === 16, `the view shows every drive again: ${await drives()}`);

  // A swap bit reset: a replaced power supply.
  ctl('fault', 'power-supply', 'enclosure=E2', 'n=2');
  ctl('clear', 'power-supply');
  check(/power 1:ok 2:ok,swap/.test(listing('E2')), 'power supply 2 shows swapped');
  await open(`pageid=28&prevpgId=27&${local}&${e2}&action=Modify`);
  await page.check('input[name="pw01"]');
  await submit('OK');
  check(/power 1:ok 2:ok\n/.test(listing('E2')), `the swap bit was reset (${listing('E2')})`);

  // A pair forced to FInJ: the form offers no mode for it, and a change of
  // something else leaves it as it is.
  ctl('fault', 'bypass-card', 'enclosure=E2', 'n=3', 'mode=16');
  ctl('fault', 'bypass-card', 'enclosure=E2', 'n=4', 'mode=16');
  await open(`pageid=28&prevpgId=27&${local}&${e2}&action=Modify`);
  check(!(await page.$('select[name="bpm02"]')) && !!(await page.$('select[name="bpm00"]')),
        'no mode is offered for the pair in FInJ');
  await page.fill('input[name="hwt"]', '41');
  await submit('OK');
  check(/thresholds=55,41,12,5/.test(listing('E2')), `the threshold was written (${listing('E2')})`);
  check(/ 4:ok,forced=16\S* 5:ok,forced=16/.test(listing('E2')), `the pair stays in FInJ (${listing('E2')})`);
  ctl('clear', 'bypass-card');

  // An enclosure that keeps answering busy to a write: the page answers
  // within its wait with the busy message, and the ID stays as it was.
  ctl('fault', 'ses-busy', 'node=11', 'page=4', 'result=-2', 'count=100');
  await open(`pageid=28&prevpgId=27&${local}&${e2}&action=Modify`);
  await page.fill('input[name="edsp"]', 'BSY2');
  await submit('OK');
  html = await page.content();
  check(html.includes('Last transaction failed, busy.'), 'a busy enclosure shows the busy message');
  check(/ id=NEW2 /.test(listing('E2')), `the ID stays (${listing('E2')})`);
  ctl('clear', 'ses-busy');

  // A generation mismatch shows its message and changes nothing; a busy
  // enclosure shows its message when the view cannot read it.
  const unchanged = () => listing('E2').replace(/ generation=\d+/, '');
  const before = unchanged();
  ctl('fault', 'generation', 'enclosure=E2', 'count=5');
  await open(`pageid=28&prevpgId=27&${local}&${e2}&action=Modify`);
  await page.fill('input[name="hwt"]', '42');
  await page.fill('input[name="edsp"]', 'GEN2');
  await submit('OK');
  html = await page.content();
  check(html.includes('Last transaction failed, the resource is offline.'), 'a stale generation shows its message');
  check(html.includes('<b>NEW2</b>'), 'the view shows the enclosure as it is');
  check(unchanged() === before, `a stale generation changes nothing (${listing('E2')})`);
  ctl('clear', 'generation');
  // -17 (in transition) ends the library's attempts at once: every disk
  // of the adapter is tried once.
  ctl('fault', 'ses-busy', 'node=11', 'page=1', 'result=-17', 'count=100');
  html = await open(`pageid=28&prevpgId=27&${local}&${e2}`);
  check(/The enclosure was not found|Failed to get all the enclosure data/.test(html),
        'a busy enclosure shows its message');
  ctl('clear', 'ses-busy');

  // Forcing the pair 4/5 to bypass takes slots 1 to 8 off the loop, D17 with
  // them: E2 is read through the drives of the other slots. The
  // simulator's bypass-card fault sets the cards back to automatic.
  const listed = async () => {
    await open(`pageid=27&prevpgId=1&${local}`);
    return page.$$eval('td a', (links) => links.map((a) => a.innerText.trim()));
  };
  await open(`pageid=28&prevpgId=27&${local}&${e2}&action=Modify`);
  await page.selectOption('select[name="bpm02"]', '8');
  await submit('OK');
  check(await drives() === '9,10,11,12,13,14,15,16', `the view shows slots 9 to 16 only: ${await drives()}`);
  check((await listed()).includes('NEW2'), 'E2 stays in the list');
  ctl('fault', 'bypass-card', 'enclosure=E2', 'n=3', 'mode=0');
  ctl('fault', 'bypass-card', 'enclosure=E2', 'n=4', 'mode=0');
  ctl('clear', 'bypass-card');
  check(/ 1:D17\(ses\) 2:D18\(ses\) /.test(listing('E2')), `its drives are back (${listing('E2')})`);
}, () => levelService.close());
