// The array view, the disk view and their buttons in chromium against the
// simulator's default system, to which the test adds a RAID-5 array the host
// does not use, hot-spare pools for the RAID-10 array's members and a disk of
// another maker (fewer vital product data items).
//
//   node arrayviews_browser_test.mjs <build dir> <hardware file> <screenshot dir>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';

import { check, countSubmissions, formToken, loadPlaywright, runChecks, startSystem, submissionsSent, waitFor, withToken }
  from './browser_env.mjs';

const [build, defaultHardware, shots] = process.argv.slice(2);
const playwright = await loadPlaywright();
fs.mkdirSync(shots, { recursive: true });
const hardwareDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hw'));
const hardware = path.join(hardwareDir, 'arrays.hw');
let description = fs.readFileSync(defaultHardware, 'utf8')
  .replace('array RAID10A adapter=A1 kind=O members=D17,D18,D19,D20',
           'array RAID10A adapter=A1 kind=O members=D17,D18,D19,D20 pools=1,1,2,255')
  .replace(/^disk D36 loop=L3$/m, 'disk D36 loop=L3 vendor="OTHER   "');
description += 'array RAID5C adapter=A1 kind=K members=D22,D23,D24\n';
fs.writeFileSync(hardware, description);

const local = 'node=11&Local=1&adpsn=S0712011';
const node12 = 'node=12&Local=1&adpsn=S0712012';

await runChecks(playwright, async (run) => {
  const system = await startSystem(build, hardware);
  run.system = system;
  const { base } = system;
  // Queries made here in place of a form carry the pages' form token.
  const token = await formToken(base);
  const ctl = (...args) => system.simctl(...args);
  ctl('clock', 'speed=0');
  const context = await run.browser.newContext();
  // Dialogs: confirmations as `answer` says, prompts with `promptText`.
  const dialogs = [];
  let answer = 'accept';
  let promptText = '';
  let page;
  const newTab = async () => {
    page = await context.newPage();
    page.on('dialog', async (dialog) => {
      dialogs.push(dialog.message());
      if (answer !== 'accept') await dialog.dismiss();
      else if (dialog.type() === 'prompt') await dialog.accept(promptText);
      else await dialog.accept();
    });
  };
  await newTab();
  const open = async (query, shot) => {
    await page.goto(`${base}/ssa?${withToken(query, token)}`);
    if (shot) await page.screenshot({ path: path.join(shots, `${shot}.png`), fullPage: true });
    return page.content();
  };
  const shot = (name) => page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
  const click = async (value) => Promise.all([page.waitForNavigation(),
                                              page.click(`input[type=submit][value="${value}"]`)]);
  const cells = async () => page.$$eval('td', (tds) => tds.map((td) => td.innerText.trim()));
  const valueOf = (texts, label) => texts[texts.indexOf(label) + 1];
  const config = () => ctl('config');
  const line = (name) => config().split('\n').find((l) => l.startsWith(`  disk ${name} `)) || '';
  const arrayLine = (name) => config().split('\n').find((l) => l.startsWith(`  array ${name} `)) || '';
  const serialOf = (name) => /serial=(\S+)/.exec(line(name))[1];
  const memberLinks = async () => page.$$eval('a[href*="disksn="]', (as) => as.map((a) => new URL(a.href).searchParams.get('disksn')));
  const messages = async () => page.$$eval('img[src$="error.gif"], img[src$="warn.gif"], img[src$="info.gif"]',
                                           (imgs) => imgs.map((i) => i.nextSibling?.textContent?.trim() || ''));
  const arrayView = (name, letter) => `pageid=5&prevpgId=4&${local}&filter=${letter}&arrname=${name}`;
  const diskView = (name, extra = '') => `pageid=6&prevpgId=4&${local}&filter=A&disksn=${serialOf(name)}${extra}`;
  // The disk view as the physical view links to it.
  const physicalDiskView = (name) => `pageid=6&prevpgId=2&${local}&wrap=1&disksn=${serialOf(name)}`;
  const sentOps = (op) => (ctl('trace', '100000').match(new RegExp(` 2/101/6 parm=${op}`, 'g')) || []).length;

  // The RAID-5 and RAID-10 views list the simulator's members in its order.
  for (const [name, letter] of [['RAID5A________K', 'K'], ['RAID10A_______O', 'O']]) {
    await open(arrayView(name, letter), `array-${letter}`);
    const members = /members=(\S+)/.exec(arrayLine(name.replace(/_+.$/, '')))[1].split(',').map(serialOf);
    const shown = await memberLinks();
    check(shown.join() === members.join(), `${name}'s components are the simulator's: ${shown.join()}`);
    check(valueOf(await cells(), 'Number of components') === String(members.length), `${name} counts its components`);
  }
  const pairs = (await cells()).filter((t) => /\((Primary|Secondary)\)$/.test(t));
  check(pairs.join() === '1 (Primary),1 (Secondary),2 (Primary),2 (Secondary)', `RAID-10 pairs: ${pairs.join()}`);
  const poolCells = await page.$$eval('td[bgcolor=lightgreen]', (tds) => tds.map((td) => `${td.innerText}x${td.rowSpan}`));
  check(poolCells.join() === '1x2,2x1', `RAID-10 pool cells: ${poolCells.join()}`);

  // A member fails: the array is degraded; a hot spare takes its place and
  // its rebuild advances on the stepped clock.
  ctl('disk', 'D02', 'fail');
  await open(arrayView('RAID5A________K', 'K'), 'array-degraded');
  let texts = await cells();
  check(/degraded/i.test(valueOf(texts, 'Status')), `a failed member degrades the array: ${valueOf(texts, 'Status')}`);
  ctl('clock', 'step=11000');
  await open(arrayView('RAID5A________K', 'K'));
  texts = await cells();
  const first = /(\d+)%/.exec(valueOf(texts, 'Status'))?.[1];
  check((await memberLinks()).includes(serialOf('D09')), 'the hot spare D09 is a component now');
  ctl('clock', 'step=10000');
  await open(arrayView('RAID5A________K', 'K'), 'array-rebuilding');
  texts = await cells();
  const second = /(\d+)%/.exec(valueOf(texts, 'Status'))?.[1];
  check(first !== undefined && Number(second) > Number(first), `the rebuild advances: ${first}% then ${second}%`);
  ctl('clock', 'step=30000');

  // Component exchange from a member's disk view: free disks and the blank
  // place; the chosen disk rebuilds.
  await open(arrayView('RAID5A________K', 'K'));
  await Promise.all([page.waitForNavigation(), page.click(`a[href*="disksn=${serialOf('D03')}"]`)]);
  await click('Comp. Exchange');
  await shot('exchange');
  const candidates = await page.$$eval('input[name=compExch]', (rs) => rs.map((r) => r.value));
  texts = await cells();
  check(candidates.includes(serialOf('D10')) && texts.includes('Blank reserved'),
        `the candidates are free disks and the blank place: ${candidates.length}`);
  await page.check(`input[name=compExch][value="${serialOf('D10')}"]`);
  await click('Exchange');
  const members5 = arrayLine('RAID5A');
  check(/D10\(rebuilding\)/.test(members5) && !/D03/.test(members5), `D10 replaces D03 and rebuilds: ${members5}`);
  ctl('clock', 'step=30000');
  // Without a choice, nothing is exchanged.
  await open(`pageid=6&prevpgId=5&${local}&filter=K&arrname=RAID5A________K&disksn=${serialOf('D10')}&action=Comp.%20Exchange&answer=Exchange`);
  check((await messages()).some((m) => /No resource selected as exchange/.test(m)), 'no choice: no exchange');

  // Format, Certify and Service Mode come with the physical view's link only.
  await open(diskView('D11'));
  for (const button of ['Format', 'Certify', 'Service Mode'])
    check(await page.$(`input[value="${button}"]`) === null, `${button} is absent when not from the physical view`);
  await open(physicalDiskView('D11'), 'disk-physical');
  for (const button of ['Format', 'Certify', 'Service Mode'])
    check(await page.$(`input[value="${button}"]`) !== null, `${button} is offered from the physical view`);
  // Confirmed and prompted: 524-byte blocks, with progress.
  dialogs.length = 0;
  promptText = '524';
  await click('Format');
  check(/Are you sure you want to format this resource/.test(dialogs[0] || '') && dialogs.length === 2,
        `the format asks and prompts: ${dialogs.length}`);
  ctl('clock', 'step=5000');
  await open(physicalDiskView('D11'), 'disk-formatting');
  check(/Formatting|format/i.test(valueOf(await cells(), 'Status')) && /\d+%/.test(valueOf(await cells(), 'Status')),
        `the disk formats with progress: ${valueOf(await cells(), 'Status')}`);
  ctl('clock', 'step=20000');
  check(/blocksize=524/.test(line('D11')), `formatted to 524-byte blocks: ${line('D11')}`);
  // Without script the confirmation page asks; its "Yes" formats 512.
  const noScript = await run.browser.newContext({ javaScriptEnabled: false });
  const plain = await noScript.newPage();
  await plain.goto(`${base}/ssa?${physicalDiskView('D12')}`);
  ctl('trace', 'clear');
  await Promise.all([plain.waitForNavigation(), plain.click('input[value="Format"]')]);
  check((await plain.content()).includes('Are you sure you want to format this resource ?'), 'the confirmation page asks');
  check(sentOps('1900') === 0, 'nothing is formatted before the answer');
  await Promise.all([plain.waitForNavigation(), plain.click('input[value="Yes"]')]);
  const format = /2\/101\/6 parm=1900\S*/.exec(ctl('trace', '100000'))?.[0] || '';
  check(sentOps('1900') === 1, `"Yes" formats: ${format}`);
  await noScript.close();
  ctl('clock', 'step=30000');
  // Certify.
  await open(physicalDiskView('D13'));
  await click('Certify');
  ctl('clock', 'step=5000');
  await open(physicalDiskView('D13'));
  check(/certif/i.test(valueOf(await cells(), 'Status')), `the disk certifies: ${valueOf(await cells(), 'Status')}`);
  ctl('clock', 'step=30000');

  // Diagnostics ask first; the result is the disk's.
  await open(physicalDiskView('D14'));
  await click('Diagnostics');
  check((await messages()).some((m) => /completed successfully/.test(m)), 'the disk test passes');
  ctl('fault', 'iacl-result', 'adapter=A1', 'op=24', 'result=-17');
  await open(physicalDiskView('D14'));
  await click('Diagnostics');
  check((await messages()).some((m) => /resource is offline/.test(m)), 'an injected test result is reported');

  // Attach proposes the next free number in hex; "0A" attaches as 10.
  await open(diskView('D14'));
  await click('Attach');
  await shot('attach');
  const proposed = await page.$eval('input[name=diskNum]', (i) => i.value);
  check(proposed === '06', `the next free number is proposed: ${proposed}`);
  await page.fill('input[name=diskNum]', '0A');
  await click('Attach');
  check(/role="attached 10/.test(line('D14')), `"0A" attaches as 10: ${line('D14')}`);
  // A disk with a master boot record: "Delete MBR and Attach" clears it.
  await open(diskView('D16'));
  await click('Attach');
  texts = (await messages()).join(' ');
  check(/Master Boot Record/.test(texts), 'the attach page tells of the boot record');
  dialogs.length = 0;
  await click('Delete MBR and Attach');
  check(dialogs.length === 1 && /attached/.test(line('D16')), `attached after the confirmation: ${line('D16')}`);
  const area = fs.readFileSync(path.join(system.state, 'qvxsim/configuration'), 'utf8').split('\n').find((l) => l.startsWith('area D16 '));
  check(area !== undefined && /boot=0+( |$)/.test(area), 'the boot block is cleared');

  // Detach and Delete answered "No" send nothing, on a disk of this host as
  // on an array it does not use (another host may).
  answer = 'dismiss';
  for (const [query, button] of [[arrayView(serialOf('D08'), 'C'), 'Detach'], [arrayView(serialOf('D08'), 'C'), 'Delete'],
                                 [arrayView('RAID5C________K', 'K'), 'Delete']]) {
    await open(query);
    await countSubmissions(page);
    ctl('trace', 'clear');
    dialogs.length = 0;
    await page.click(`input[value="${button}"]`);
    await waitFor(() => dialogs.length > 0, `the ${button} confirmation`);
    check(await submissionsSent(page) === 0, `${button} answered "No" submits nothing`);
    check(ctl('trace', '100').trim() === '', `${button} answered "No" sends nothing`);
  }
  check(arrayLine('RAID5C') !== '', 'the unused array is still there');
  answer = 'accept';

  // The access round trip on an attached disk.
  const attachedView = (name) => `pageid=6&prevpgId=4&${local}&filter=C&disksn=${serialOf(name)}`;
  for (const [button, text] of [['NoAccess', 'no access'], ['Public', 'public'], ['Private', 'private to this adapter']]) {
    await open(attachedView('D08'));
    await click(button);
    check(valueOf(await cells(), 'Access') === text, `${button} reads back as ${text} (${valueOf(await cells(), 'Access')})`);
  }

  // Delete FW on the attached disk with a fast-write resource.
  check(/fastwrite/.test(config()), 'D07 has a fast-write resource');
  await open(attachedView('D07'));
  await click('Delete FW');
  check(!/^  fastwrite /m.test(config()), 'Delete FW deletes it');

  // Create FW over an attached ('C') disk: the fast-write attribute page,
  // then "OK" makes the resource, and the view shows its values.
  await open(arrayView(serialOf('D08'), 'C'));
  await click('Create FW');
  await shot('array-create-fw');
  check((await page.content()).includes('Create fast write') && await page.$('input[value="OK"]') !== null,
        'Create FW shows the fast-write attribute page');
  await click('OK');
  await shot('array-fw-created');
  const fastWrite = config().split('\n').find((l) => l.startsWith('  fastwrite ')) || '';
  check(fastWrite.includes(serialOf('D08').slice(0, 14)), `the simulator holds D08's fast-write resource: ${fastWrite}`);
  check((await page.content()).includes('FW Attributes') && await page.$('input[value="Delete FW"]') !== null,
        'the view shows the fast-write values and offers Delete FW');

  // Assign Hot-spare Pool from the RAID-10 view: the pool of every member.
  await open(arrayView('RAID10A_______O', 'O'));
  promptText = '3';
  await click('Assign Hot-spare Pool');
  await shot('array-pool-assigned');
  const pools = await page.$$eval('td[bgcolor=lightgreen]', (tds) => tds.map((td) => `${td.innerText}x${td.rowSpan}`));
  check(pools.join() === '3x4', `the members are assigned pool 3: ${pools.join()}`);

  // Service Mode wraps the disk; a middle disk of the open loop is refused.
  // (It then goes back to the physical view, which may not answer yet.)
  await open(physicalDiskView('D15'));
  await Promise.all([page.waitForNavigation().catch(() => {}), page.click('input[type=submit][value="Service Mode"]')]);
  const l1 = ctl('loops').split('\n').find((l) => l.startsWith('loop L1 '));
  check(/wrapped/.test(line('D15')) && !/closed/.test(l1), `Service Mode wraps the disk and opens the loop: ${l1}`);
  await newTab();
  await open(`${physicalDiskView('D05')}&action=Service%20Mode`);
  check((await messages()).some((m) => /does not comply with the conditions to be wrapped/.test(m)) &&
        !/wrapped/.test(line('D05')), 'a middle disk of an open loop gets 4645');

  // The disk of another maker shows fewer items and no level check.
  await open(`pageid=6&prevpgId=4&${node12}&filter=A&disksn=${serialOf('D36')}`, 'disk-few-items');
  texts = await cells();
  check(texts.includes('Product ID') && !texts.includes('ROS revision'), `another maker's disk shows fewer items: ${texts.join('|')}`);
  check(await page.$('input[value="Check Code Level"]') === null, 'and no level check');
  await open(diskView('D31'), 'disk-eight-items');
  texts = await cells();
  check(texts.includes('HDE Serial Number') && await page.$('input[value="Check Code Level"]') !== null,
        'a disk of the maker shows eight items and the level check');

  // Modify Attribs: the modify page, a new data scrub rate, and the
  // simulator and the view both hold it.
  await open(arrayView('RAID5C________K', 'K'));
  const before = valueOf(await cells(), 'Data scrub rate');
  check(/^\d+$/.test(before || ''), `the view shows the array's values (data scrub rate ${before})`);
  await click('Modify Attribs');
  await shot('array-modify');
  const rate = before === '2' ? '3' : '2';
  await page.selectOption('select[name="12"]', rate);
  await click('Modify');
  check(new RegExp(`values=\\S*\\b12:${rate}\\b`).test(arrayLine('RAID5C')),
        `the simulator holds the new rate ${rate}: ${arrayLine('RAID5C')}`);
  check(valueOf(await cells(), 'Data scrub rate') === rate && (await page.content()).includes('Array view'),
        `the array view shows it again: ${valueOf(await cells(), 'Data scrub rate')}`);

  // Delete on the view of an attached array asks; the adapter refuses (the
  // attachment is built on the array). The refusal shows on an address
  // without the action, so a reload sends no second delete.
  await open(arrayView('RAID5A________K', 'C'));
  ctl('trace', 'clear');
  dialogs.length = 0;
  await click('Delete');
  check(dialogs.length === 1 && dialogs[0].includes('Are you sure you want to delete this resource ?'),
        `Delete of the attached array asks first (${dialogs.join(' | ')})`);
  check(sentOps('0800') === 1, 'answered "Yes", the delete goes out once');
  check((await messages()).some((m) => m.startsWith('Failed to detach resource.')), `the refusal shows: ${await messages()}`);
  const kept = new URL(page.url()).searchParams;
  check(!kept.has('action') && !kept.has('answer') && kept.get('arrname') === 'RAID5A________K',
        `the address the browser keeps is the view's, without the action: ${page.url()}`);
  await page.reload();
  check((await page.content()).includes('Array view') && sentOps('0800') === 1, 'a reload sends no second delete');
  check(arrayLine('RAID5A') !== '', 'the attached array is still there');

  // Delete on the view of a RAID-5 array the host does not use: a link from
  // elsewhere deletes nothing; the button asks, then deletes.
  const crossSite = await new Promise((resolve) => {
    const request = http.get(`${base}/ssa?${arrayView('RAID5C________K', 'K')}&action=Delete`,
                             { headers: { Origin: 'http://elsewhere.example' } }, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    request.on('error', () => resolve(0));
  });
  check(arrayLine('RAID5C') !== '', `a cross-site Delete deletes nothing (${crossSite})`);
  await open(arrayView('RAID5C________K', 'K'), 'array-unused');
  ctl('trace', 'clear');
  dialogs.length = 0;
  await click('Delete');
  check(dialogs.length === 1 && dialogs[0].includes('Are you sure you want to delete this resource ?') &&
        dialogs[0].includes('Deleting an SSA resource has the same effect as removing a disk drive.'),
        `Delete asks first (${dialogs.join(' | ')})`);
  check(sentOps('0800') === 1 && arrayLine('RAID5C') === '', 'answered "Yes", Delete sends once and the array is gone');
}, () => {
  fs.rmSync(hardwareDir, { recursive: true, force: true });
});
