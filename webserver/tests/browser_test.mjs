// storwebd as a user meets it: the service SSADVN beside the simulator, in
// Debian's chromium. The menu bar's buttons and the explorer's links lead
// to what the server serves. An Admin logs in, opens the user list, creates a user
// on the form (not with its name alone), adds and deletes an address through the prompt, sees a
// locked address in red and resets it, changes her level, reads the trace page and logs in
// again through the menu bar's Re-login (a link from elsewhere cannot log
// out); a page of another site that frames the disk view over a decoy gets
// no click through; a View user sees no buttons and is
// refused New; a Configure user makes an array with the creation wizard,
// and a delete the adapter refuses is not sent again by a reload; the
// diagnostics refused with an SRN show it as the link to its help.
// Every change is read back from the user store file without the server's
// code.
//
//   node browser_test.mjs <build dir> <hardware file>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import process from 'node:process';
import { foreignActionPage, framingPage, loadPlaywright, startForeignSite, waitFor }
  from '../../webcfg/pages/tests/browser_env.mjs';

const [build, hardware] = process.argv.slice(2);
const chromiumPath = '/usr/bin/chromium';
const playwright = await loadPlaywright();

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures++;
}

const state = fs.mkdtempSync(path.join(os.tmpdir(), 'wd'));
const env = { ...process.env, SSA_STATE_DIR: state };
const run = (program, args, input) =>
  spawnSync(path.join(build, program), args, { env, input, encoding: 'utf8' });
const scramble = 0x5a;
const adminPassword = 'Br0wserAdm';
const viewPassword = 'brView22';
const newPassword = 'n3wUser';
const makerPassword = 'mak3rPass';

// The user store read without the server's code.
function readStore(file) {
  const b = fs.readFileSync(file);
  const users = {};
  for (let at = 8; at + 27 <= b.length;) {
    const access = b[at + 22];
    const text = (from) => {
      let s = '';
      for (let i = 0; i < 11; i++) {
        const c = b[from + i] ^ ((access + scramble) & 255);
        if (c === 0) break;
        s += String.fromCharCode(c);
      }
      return s;
    };
    const name = text(at);
    const user = { password: text(at + 11), access, addresses: [] };
    const count = b.readUInt32LE(at + 23);
    at += 27;
    for (let i = 0; i < count && at + 4 <= b.length; i++, at += 4) user.addresses.push(b.readUInt32LE(at));
    users[name] = user;
  }
  return users;
}

async function freePort() {
  const s = net.createServer();
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  const port = s.address().port;
  await new Promise((r) => s.close(r));
  return port;
}

// A log-in attempt from another loopback address, as the lock-out counts it.
function getFrom(localAddress, port, user, password) {
  return new Promise((resolve) => {
    const request = http.get({ host: '127.0.0.1', port, path: '/ssa?pageid=20', localAddress,
                               auth: `${user}:${password}` }, (response) => {
      response.resume();
      response.on('end', () => resolve(response.statusCode));
    });
    request.on('error', () => resolve(0));
  });
}

let browser;
const web = path.join(state, 'web');
const store = path.join(web, 'RirAra.sec');
try {
  const sim = run('qvxsim/qvxsimd', ['--hardware', hardware, '--background']);
  if (sim.status !== 0) throw new Error(`qvxsimd did not start: ${sim.stderr}`);
  fs.mkdirSync(path.join(web, 'gifs'), { recursive: true });
  for (const f of fs.readdirSync(path.join(build, 'webcfg/site')))
    if (f.endsWith('.gif')) fs.copyFileSync(path.join(build, 'webcfg/site', f), path.join(web, 'gifs', f));
  fs.cpSync(path.join(build, 'webcfg/site/help'), path.join(web, 'help'), { recursive: true });
  fs.writeFileSync(path.join(web, 'dvntrace.txt'), 'first <line>\n\n indented\nsecond\n');
  const port = await freePort();
  const key = 'SYSTEM\\CurrentControlSet\\Services\\SSADVN\\Parameters';
  run('platform/regctl', ['set', key, 'AppDirectory', 'sz', web]);
  run('platform/regctl', ['set', key, 'AppPortNumber', 'sz', String(port)]);
  run('platform/regctl', ['set', key, 'AppBindAddress', 'sz', '127.0.0.1']);
  check(run('webserver/storwebuser', ['add', 'admin', 'admin'], `${adminPassword}\n`).status === 0, 'storwebuser adds the Admin');
  run('webserver/storwebuser', ['add', 'viewer', 'view'], `${viewPassword}\n`);
  run('webserver/storwebuser', ['add', 'maker', 'configure'], `${makerPassword}\n`);
  run('platform/scctl', ['create', 'SSADVN', path.join(build, 'webserver/storwebd')]);
  const started = run('platform/scctl', ['start', 'SSADVN']);
  if (started.status !== 0) throw new Error(`storwebd did not start: ${started.stderr}`);
  const base = `http://127.0.0.1:${port}`;

  browser = await playwright.chromium.launch({ executablePath: chromiumPath, args: ['--no-sandbox'] });
  const outside = [];
  const admin = await browser.newContext({ httpCredentials: { username: 'admin', password: adminPassword } });
  // The server, and the other site's page when there is one.
  const allowed = new Set([`127.0.0.1:${port}`]);
  await admin.route('**/*', (route) => {
    if (allowed.has(new URL(route.request().url()).host)) return route.continue();
    outside.push(route.request().url());
    return route.abort();
  });
  const page = await admin.newPage();
  const dialogs = [];
  let promptAnswer = '';
  page.on('dialog', async (d) => {
    dialogs.push(`${d.type()}:${d.message()}`);
    if (d.type() === 'prompt') await d.accept(promptAnswer);
    else await d.accept();
  });

  // The pages built so far, through the same dispatcher and the back-end's
  // handlers in storwebd's own process: the frames and the explorer tree.
  await page.goto(`${base}/ssa`);
  const frames = () => Object.fromEntries(page.frames().map((f) => [f.name(), f]));
  await waitFor(() => ['SSAMenu', 'SSAExplorer', 'RIRAra'].every((n) => n in frames()), 'the three frames');
  const explorer = frames().SSAExplorer;
  check(explorer !== undefined, 'the frameset loads behind the log-in');
  await explorer.waitForSelector('a[name="S0712011"]');
  await explorer.click('a[name="S0712011"]');
  await explorer.waitForSelector('a[name="C"]');
  check(true, 'the explorer shows the simulated adapter and opens it, answered in process');
  // The menu bar's buttons lead to what this server serves: its security
  // button to the user list, in the main frame.
  const menuBar = frames().SSAMenu;
  const buttons = await menuBar.$$eval('a[href]', (as) => as.map((a) => ({ href: a.href, target: a.target })));
  const security = buttons.find((b) => b.href.endsWith('/ssa?pageid=20'));
  check(security !== undefined && security.target === 'RIRAra', `the security button opens the user list (${JSON.stringify(buttons)})`);
  const login = { headers: { Authorization: `Basic ${Buffer.from(`admin:${adminPassword}`).toString('base64')}` } };
  for (const b of buttons.filter((x) => !/pageid=33$|action=Re-login/.test(x.href))) {
    const r = await admin.request.get(b.href, login);
    check(r.status() === 200, `the menu bar's ${b.href} answers (${r.status()})`);
  }
  // The explorer's links answer too, a pool's hot spare with its disk view.
  await explorer.goto(`${base}/ssa?pageid=30&adp=S0712011&filter=Y&Y_0=A0`);
  const links = await explorer.$$eval('a[target="RIRAra"]', (as) => as.map((a) => a.href));
  for (const href of links) {
    const r = await admin.request.get(href, { ...login, maxRedirects: 0 });
    check(r.status() === 200 && !(await r.text()).includes('Invalid network identification.'), `${href} answers`);
  }

  // The user list, then New with the form of page 21.
  let response = await page.goto(`${base}/ssa?pageid=20`);
  check(response.status() === 200, 'the Admin logs in and sees the user list');
  check(await page.locator('a', { hasText: 'viewer' }).count() === 1, 'the list names the View user');
  const bg = await page.evaluate(() => fetch('/background.gif').then((r) => r.status));
  check(bg === 200, 'the pictures are served');
  await page.click('input[value="New"]');
  await page.waitForSelector('input[name="sname"]');
  const shown = await page.locator('input[name="spword"]').evaluateAll((fields) => fields.map((f) => f.value));
  check(shown.length === 2 && shown.every((v) => v === ''), `the New form's passwords are empty (${JSON.stringify(shown)})`);
  // A name alone makes no user: the form says so and sends nothing.
  await page.fill('input[name="sname"]', 'carol');
  const refusal = 'Received an empty or corrupted security record.';
  const dialogsBefore = dialogs.length;
  await page.click('input[value="OK"]');
  await waitFor(() => dialogs.length > dialogsBefore, 'the form to answer OK');
  check(dialogs.slice(dialogsBefore).some((d) => d.includes(refusal)) && !readStore(store).carol,
        `OK with a name only is refused by the form (${dialogs.slice(dialogsBefore).join(' ')})`);
  await page.locator('input[name="spword"]').nth(0).fill(newPassword);
  await page.locator('input[name="spword"]').nth(1).fill(newPassword);
  await page.selectOption('select[name="saccess"]', 'Configure');
  const sent = [];
  const onRequest = (r) => sent.push(`${r.method()} ${r.url()}`);
  page.on('request', onRequest);
  await Promise.all([page.waitForNavigation(), page.click('input[value="OK"]')]);
  page.off('request', onRequest);
  check(sent.length > 0 && sent[0].startsWith('POST ') && !sent.some((r) => r.includes(newPassword)),
        `the form posts and no URL carries the password (${sent.join(' ')})`);
  let users = readStore(store);
  check(users.carol && users.carol.password === newPassword && users.carol.access === 0x60,
        'the new user is in the file with her password and level Configure');
  check(await page.locator('a', { hasText: 'carol' }).count() === 1, 'and on the user list');

  // An address through the prompt, then deleted through its check box.
  await page.click('a:has-text("carol")');
  await page.waitForSelector('input[value="Add IP Address"]');
  promptAnswer = '127.0.0.2';
  await Promise.all([page.waitForLoadState('load'), page.click('input[value="Add IP Address"]')]);
  await page.waitForSelector('input[name="scrip"]');
  users = readStore(store);
  check(users.carol.addresses.length === 1 && users.carol.addresses[0] === 0x7f000002,
        'the address entered at the prompt is in the file');
  promptAnswer = '127.0.0.300';
  await page.click('input[value="Add IP Address"]');
  check(dialogs.some((d) => /wrong format/.test(d)), 'the prompt refuses an address part above 255');

  // Three wrong passwords from the listed address lock it: red, then reset.
  for (let i = 0; i < 3; i++) await getFrom('127.0.0.2', port, 'carol', 'wrong');
  check(await getFrom('127.0.0.2', port, 'carol', newPassword) === 401, 'the locked address is refused');
  await page.goto(`${base}/ssa?pageid=32&srcd=carol`);
  check(await page.locator('font[color="red"]', { hasText: '127.0.0.2' }).count() === 1, 'the locked address is red');
  await page.check('input[name="scrip"]');
  await Promise.all([page.waitForLoadState('load'), page.click('input[value="Reset IP Address"]')]);
  check(await getFrom('127.0.0.2', port, 'carol', newPassword) === 200, 'after the reset she logs in again');
  await page.goto(`${base}/ssa?pageid=32&srcd=carol`);
  await page.check('input[name="scrip"]');
  await Promise.all([page.waitForLoadState('load'), page.click('input[value="Delete IP Address"]')]);
  check(readStore(store).carol.addresses.length === 0, 'the deleted address is gone from the file');

  // Modify from her record: the form shows the mask, OK with a new level
  // keeps the password and comes back to her record.
  await Promise.all([page.waitForNavigation(), page.click('input[value="Modify"]')]);
  await page.selectOption('select[name="saccess"]', 'View');
  await Promise.all([page.waitForNavigation(), page.click('input[value="OK"]')]);
  const landed = new URL(page.url());
  check(landed.searchParams.getAll('pageid').join() === '32' && landed.searchParams.get('srcd') === 'carol' &&
        (await page.content()).includes('Security Record view</h1>'),
        `after Modify the browser shows her record (${landed.search})`);
  users = readStore(store);
  check(users.carol.access === 0x40 && users.carol.password === newPassword,
        'the new level is in the file and the password is kept');

  // A page of another site, with no referrer, asks for a new Admin as a
  // picture and as a form that submits itself, while the Admin's browser is
  // logged in here: refused, the store keeps its users.
  const foreign = await startForeignSite({
    '/pictures': foreignActionPage([`${base}/ssa?pageid=21&action=New&answer=OK&sname=evil&spword=ev1lpw` +
                                    '&spword=ev1lpw&saccess=Admin']),
    '/form': foreignActionPage([], [`${base}/ssa?pageid=21&action=New&answer=OK&sname=evil2&spword=ev1lpw` +
                                    '&spword=ev1lpw&saccess=Admin']),
  });
  allowed.add(new URL(foreign.base).host);
  try {
    await page.goto(`${foreign.base}/pictures`, { waitUntil: 'networkidle' });
    await page.goto(`${foreign.base}/form`, { waitUntil: 'commit' });
    await page.waitForURL((u) => u.toString().startsWith(base));
    await page.waitForLoadState('load');
    check((await page.content()).includes('appropriate privileges'), 'the form is answered with the security message');
    users = readStore(store);
    check(!users.evil && !users.evil2, `no user of the other site's making (${Object.keys(users).join(' ')})`);
  } finally {
    foreign.close();
  }

  // A page of another site frames the disk view over a decoy: the browser
  // shows nothing of it there, and a click on the decoy switches no light.
  const simConfig = () => run('qvxsim/qvxsimctl', ['config']).stdout;
  const diskLine = () => simConfig().split('\n').find((l) => l.startsWith('  disk D10 ')) || '';
  const diskView = `${base}/ssa?pageid=6&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=A` +
                   `&disksn=${/serial=(\S+)/.exec(diskLine())[1]}`;
  await page.setViewportSize({ width: 1000, height: 800 });
  await page.goto(diskView);
  const box = await page.locator('input[type=submit][value="Flash on"]').boundingBox();
  const framing = await startForeignSite({ '/prize': framingPage(diskView) });
  allowed.add(new URL(framing.base).host);
  try {
    await page.goto(`${framing.base}/prize`, { waitUntil: 'networkidle' });
    const inFrames = await Promise.all(page.frames().filter((f) => f !== page.mainFrame())
      .map((f) => f.evaluate(() => (document.body ? document.body.innerText : '')).catch(() => '')));
    check(inFrames.length === 1 && !inFrames[0].includes('Disk view'), 'the framed disk view is not shown');
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForLoadState('networkidle');
    check(!/light=on/.test(diskLine()), `the click on the decoy switches no light on (${diskLine()})`);
  } finally {
    framing.close();
  }

  // The trace page, numbered and escaped.
  await page.goto(`${base}/ssa?pageid=34`);
  const pre = await page.locator('pre').innerText();
  check(/^1\. +first <line>\n2\. +second/.test(pre), `the trace page numbers its lines (${JSON.stringify(pre)})`);

  // Re-login answers 401, but only with the pages' form token: a link from
  // elsewhere does not log the user out.
  response = await page.goto(`${base}/ssa?pageid=20&action=Re-login`);
  check(response.status() === 200 && (await page.content()).includes('appropriate privileges'),
        `Re-login without the form token is refused (${response.status()})`);
  const token = await page.evaluate(() => document.querySelector('input[name="ftoken"]').value);
  response = await page.goto(`${base}/ssa?pageid=20&action=Re-login&ftoken=${token}`);
  check(response.status() === 401, 'Re-login is answered 401');
  // The menu bar offers it to every logged-in user: the whole window then
  // asks for a log-in.
  await page.goto(`${base}/ssa`);
  let menu;
  await waitFor(() => (menu = page.frames().find((f) => f.name() === 'SSAMenu')), 'the menu bar');
  const relogin = menu.locator('a', { hasText: 'Re-login' });
  check(await relogin.count() === 1, 'the menu bar has Re-login');
  await relogin.hover();
  check(await menu.evaluate(() => window.status) === 'Re-login', 'its status line names it');
  const [challenged] = await Promise.all([
    page.waitForResponse((r) => r.url().includes('action=Re-login')),
    relogin.click(),
  ]);
  check(challenged.status() === 401 && challenged.headers()['www-authenticate'] === 'BASIC realm="DVN"',
        `Re-login asks the browser for a name and password (${challenged.status()})`);
  await page.waitForFunction(() => document.body && document.body.innerText.includes('NOT AUTHORISED'));
  check(page.frames().length === 1, 'the log-in question replaces the whole window');

  // A View user: no buttons, and New is refused.
  const viewer = await browser.newContext({ httpCredentials: { username: 'viewer', password: viewPassword } });
  const vpage = await viewer.newPage();
  await vpage.goto(`${base}/ssa?pageid=20`);
  check(await vpage.locator('input[type="submit"]').count() === 0, 'a View user sees no buttons on the user list');
  const vtoken = await vpage.evaluate(() => document.querySelector('input[name="ftoken"]').value);
  await vpage.goto(`${base}/ssa?pageid=20&action=New&ftoken=${vtoken}`);
  check((await vpage.content()).includes('You are not authorised to perform the New action.'),
        'a View user gets 5104 for New');

  // A Configure user makes a RAID-5 array with the creation wizard; the
  // candidate in the drawer shows where it sits.
  const maker = await browser.newContext({ httpCredentials: { username: 'maker', password: makerPassword } });
  const mpage = await maker.newPage();
  const press = async (value) => {
    await Promise.all([mpage.waitForNavigation(), mpage.click(`input[value="${value}"]`)]);
  };
  const local = 'node=11&Local=1&adpsn=S0712011';
  await mpage.goto(`${base}/ssa?pageid=4&prevpgId=3&${local}&filter=K`);
  await press('Create array');
  check((await mpage.content()).includes('ATTRIBUTES'), 'the wizard starts with the attributes');
  await mpage.fill('input[name="newarn"]', 'webr5');
  await mpage.selectOption('select[name="numacomp"]', '3');
  await press('OK');
  const candidates = await mpage.$$('input[name="cArrCandSN"]');
  check(candidates.length === 7, `the free disks of network A are the candidates (${candidates.length})`);
  const locations = await mpage.$$eval('input[name^="l"]', (ls) => ls.map((l) => l.value));
  check(locations.join() === 'DRW1-10,DRW1-11,DRW1-12,DRW1-13,DRW1-14,DRW1-15,DRW1-16',
        `each shows its drawer and slot (${locations})`);
  for (let i = 0; i < 3; i++) await candidates[i].check();
  await press('Create');
  const config = run('qvxsim/qvxsimctl', ['config']).stdout;
  check(/^  array webr5 /m.test(config), 'the simulator holds the new array');
  check((await mpage.content()).includes('>webr5<'), 'the resource list shows it');
  // Behind the log-in as in the web host: Delete on the view of an
  // attached array asks, the adapter refuses (the attachment is built on
  // it), and the refusal shows on an address without the action, so that a
  // reload sends no second delete.
  const deletes = () => (run('qvxsim/qvxsimctl', ['trace', '100000']).stdout.match(/ 2\/101\/6 parm=0800/g) || []).length;
  const asked = [];
  mpage.on('dialog', async (dialog) => {
    asked.push(dialog.message());
    await dialog.accept();
  });
  await mpage.goto(`${base}/ssa?pageid=5&prevpgId=4&${local}&filter=C&arrname=RAID5A________K`);
  run('qvxsim/qvxsimctl', ['trace', 'clear']);
  await press('Delete');
  check(asked.length === 1 && asked[0].includes('Are you sure you want to delete this resource ?') && deletes() === 1,
        'Delete of the attached array asks, then goes out once');
  const kept = new URL(mpage.url()).searchParams;
  check(!kept.has('action') && !kept.has('answer') && (await mpage.content()).includes('Failed to detach resource.'),
        `the refusal shows on the view's address, without the action: ${mpage.url()}`);
  await mpage.reload();
  check((await mpage.content()).includes('Array view') && deletes() === 1, 'a reload sends no second delete');
  // NonCDiagnostics meets the health check's SRN: behind the log-in too the
  // view shows it, after the redirect, as the link to its help.
  run('qvxsim/qvxsimctl', ['fault', 'health-srn', 'node=11', 'srn=4A123']);
  await mpage.goto(`${base}/ssa?pageid=1&prevpgId=0&${local}`);
  await press('NonCDiagnostics');
  run('qvxsim/qvxsimctl', ['clear', 'health-srn']);
  const srn = mpage.locator('a[href="help/ssasrn.htm#4A123"]');
  check(await srn.count() === 1 && (await srn.textContent()) === '4A123' &&
        !new URL(mpage.url()).searchParams.has('action'),
        `the refused diagnostics show their SRN as the link to its help: ${mpage.url()}`);

  // A View user is not offered the wizard.
  await vpage.goto(`${base}/ssa?pageid=4&prevpgId=3&${local}&filter=K`);
  check(!(await vpage.content()).includes('value="Create array"'), 'a View user is not offered Create array');

  check(outside.length === 0, `no request left the machine (${outside.join(' ')})`);
  const log = fs.readFileSync(path.join(state, 'services/SSADVN/output.log'), 'utf8');
  check(![adminPassword, viewPassword, newPassword, makerPassword].some((p) => log.includes(p)),
        'no password in the service output');
} catch (error) {
  console.log(`FAIL ${error.stack || error}`);
  failures++;
  const file = path.join(state, 'services/SSADVN/output.log');
  if (fs.existsSync(file)) console.log(`--- output.log\n${fs.readFileSync(file, 'utf8').slice(-2000)}`);
} finally {
  if (browser) await browser.close();
  run('platform/scctl', ['stop', 'SSADVN']);
  const pidFile = path.join(state, 'qvxsim/qvxsimd.pid');
  if (fs.existsSync(pidFile)) {
    try { process.kill(Number(fs.readFileSync(pidFile, 'utf8')), 'SIGTERM'); } catch {}
  }
  // The directory goes once both have ended; the server first finishes the
  // requests in progress, which may wait a minute for the logger.
  const serverRuns = () => /RUNNING|PENDING/.test(run('platform/scctl', ['query', 'SSADVN']).stdout || '');
  await waitFor(() => !serverRuns() && !fs.existsSync(pidFile), 'the server and the simulator to end', 90000)
    .catch((error) => console.log(`${error.message}: their directory goes all the same`));
  fs.rmSync(state, { recursive: true, force: true });
}
console.log(failures === 0 ? 'all browser checks passed' : `${failures} browser checks failed`);
process.exit(failures === 0 ? 0 : 1);
