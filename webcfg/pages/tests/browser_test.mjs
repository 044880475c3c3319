// The pages as a user meets them: the web host with the plug-in, storbase and
// the simulator daemon, in Debian's chromium. The browser reaches nothing but
// the host and a level-check service this test serves on loopback.
//
//   node browser_test.mjs <build dir> <hardware file> [<screenshot dir>]
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import http from 'node:http';
import path from 'node:path';
import process from 'node:process';

import { check, loadPlaywright, openPage, runChecks, startSystem, waitFor } from './browser_env.mjs';

const [build, hardware, shots] = process.argv.slice(2);
const playwright = await loadPlaywright();

// The level-check service of ssalink.txt, on a loopback port of its own.
const levelRequests = [];
const levelService = http.createServer((request, response) => {
  levelRequests.push(request.url);
  response.writeHead(200, { 'Content-Type': 'text/html' });
  response.end('<html><body>levels checked</body></html>');
});
await new Promise((r) => levelService.listen(0, '127.0.0.1', r));
const levelPort = levelService.address().port;

await runChecks(playwright, async (run) => {
  run.system = await startSystem(build, hardware, { 'ssalink.txt': `127.0.0.1:${levelPort}/checklevels.cgi\n` });
  const { base, port } = run.system;

  const context = await run.browser.newContext();
  const outside = [];
  await context.route('**/*', (route) => {
    const host = new URL(route.request().url()).host;
    if (host === `127.0.0.1:${port}` || host === `127.0.0.1:${levelPort}`) return route.continue();
    outside.push(route.request().url());
    return route.abort();
  });
  const { page, dialogs } = await openPage(context);

  // The window of three frames.
  await page.goto(`${base}/ssa`);
  const frames = () => Object.fromEntries(page.frames().map((f) => [f.name(), f]));
  await waitFor(() => ['SSAMenu', 'SSAExplorer', 'RIRAra'].every((n) => n in frames()), 'the three frames');
  check(true, 'the frameset loads with its menu, explorer and main frames');
  let explorer = frames().SSAExplorer;
  await explorer.waitForSelector('a[name="S0712011"]');
  const joints = await explorer.$$eval('img', (images) => images.filter((i) => i.complete && i.naturalWidth > 0).length);
  check(joints >= 2, `the explorer's pictures load (${joints})`);

  // Open the adapter, then the resources this computer uses.
  await explorer.click('a[name="S0712011"]');
  await explorer.waitForSelector('a[name="C"]');
  check(true, 'opening the adapter shows its resource types');
  explorer = frames().SSAExplorer;
  await explorer.click('a[name="C"]');
  await explorer.waitForFunction(() => document.URL.includes('filter=C'));
  explorer = frames().SSAExplorer;
  const names = await explorer.$$eval('a[target="RIRAra"][name]', (links) => links.map((l) => l.textContent));
  check(names.includes('RAID5A') && names.length >= 5, `the open filter lists its resources: ${names.join(', ')}`);
  if (shots) await page.screenshot({ path: path.join(shots, 'explorer.png') });

  // A resource's hint: the status line while hovered, the summary on a click.
  const hint = explorer.locator('a[href=""]:has(img[alt="Resource"])').first();
  await hint.hover();
  const status = await explorer.evaluate(() => window.status);
  check(status === 'Resource', `hovering a resource puts its hint in the status line (${status})`);
  dialogs.length = 0;
  await hint.click();
  await waitFor(() => dialogs.length > 0, 'the hint alert');
  check(/^RESOURCE\n\n/.test(dialogs[0]) && /Status:/.test(dialogs[0]), `the hint shows its text: ${JSON.stringify(dialogs[0])}`);

  // Close the filter again: the state travels in the explorer's own URL.
  await explorer.click('a[name="C"]');
  await explorer.waitForFunction(() => !document.URL.includes('filter=C'));
  check(true, 'the open filter closes again');

  // The check-versions button warns, then opens its own window.
  dialogs.length = 0;
  const menu = frames().SSAMenu;
  const [popup] = await Promise.all([context.waitForEvent('page'), menu.click('img[src="ssacvers.gif"]')]);
  check(/could take some time/.test(dialogs[0] || ''), 'the version check warns before it starts');
  await popup.waitForLoadState();
  const windowName = await popup.evaluate(() => window.name).catch(() => '');
  const opened = popup.url();
  check(windowName === 'CheckVersions', `the version check opens the window CheckVersions (${windowName})`);
  check(/^http:\/\/127\.0\.0\.1:\d+\/checklevels\.cgi\?check=ALL&OS=NT4&/.test(opened) &&
        opened.startsWith(`http://127.0.0.1:${levelPort}/`) && levelRequests.length === 1,
        `the popup goes to the level check with the installed levels: ${opened}`);
  check(outside.length === 0, `no request left the machine (${outside.join(' ')})`);
}, () => levelService.close());
