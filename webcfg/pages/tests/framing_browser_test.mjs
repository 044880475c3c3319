// The pages in a frame of another site's page: a page on another loopback
// port shows the disk view in an all but invisible frame over a decoy
// button, and the user clicks the decoy where the view's "Flash on" is. The
// browser refuses to show the pages in that frame, so the light stays off;
// the pages' own frameset, of their own origin, still shows its three
// frames.
//
//   node framing_browser_test.mjs <build dir> <hardware file>
//
// Exits 77 (skipped) when chromium or playwright-core is not installed.
import process from 'node:process';

import { check, framingPage, loadPlaywright, openPage, runChecks, startForeignSite, startSystem, waitFor }
  from './browser_env.mjs';

const [build, hardware] = process.argv.slice(2);
const playwright = await loadPlaywright();
let foreign = null;

await runChecks(playwright, async (run) => {
  run.system = await startSystem(build, hardware);
  const { base } = run.system;
  const config = () => run.system.simctl('config');
  const diskLine = (name) => config().split('\n').find((l) => l.startsWith(`  disk ${name} `)) || '';
  const serial = /serial=(\S+)/.exec(diskLine('D10'))[1];
  const diskView = `${base}/ssa?pageid=6&prevpgId=4&node=11&Local=1&adpsn=S0712011&filter=A&disksn=${serial}`;

  const context = await run.browser.newContext({ viewport: { width: 1000, height: 800 } });
  const { page } = await openPage(context);
  // Where the view's button is when the view fills the window.
  await page.goto(diskView);
  const box = await page.locator('input[type=submit][value="Flash on"]').boundingBox();
  check(box !== null, 'the disk view offers Flash on');

  foreign = await startForeignSite({ '/prize': framingPage(diskView) });
  await page.goto(`${foreign.base}/prize`, { waitUntil: 'networkidle' });
  const shown = [];
  for (const frame of page.frames()) {
    if (frame === page.mainFrame()) continue;
    shown.push(await frame.evaluate(() => document.body ? document.body.innerText : '').catch(() => ''));
  }
  check(shown.length === 1 && !shown[0].includes('Disk view'), `the framed view is not shown (${JSON.stringify(shown)})`);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await page.waitForLoadState('networkidle');
  check(!/light=on/.test(diskLine('D10')), `the click on the decoy switches no light on (${diskLine('D10')})`);

  // The frameset, of the pages' own origin, shows its frames.
  await page.goto(`${base}/ssa`);
  const frame = (name) => page.frames().find((f) => f.name() === name);
  await waitFor(() => ['SSAMenu', 'SSAExplorer', 'RIRAra'].every((n) => frame(n)), 'the three frames');
  await frame('SSAExplorer').waitForSelector('a[name="S0712011"]');
  await frame('RIRAra').waitForSelector('text=S0712011');
  await frame('SSAMenu').waitForSelector('img[src="ssaelogb.gif"]');
  check(true, 'the frameset shows the menu bar, the explorer and the adapter list');
  // And the view's own button still works where the view is shown.
  await page.goto(diskView);
  await Promise.all([page.waitForNavigation(), page.click('input[type=submit][value="Flash on"]')]);
  await waitFor(() => /light=on/.test(diskLine('D10')), 'the light switched on by the page\'s button');
  check(true, 'the view\'s own Flash on switches the light on');
}, () => {
  if (foreign) foreign.close();
});
