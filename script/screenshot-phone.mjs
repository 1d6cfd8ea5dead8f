#!/usr/bin/env node
// Build the page (script/web) and save docs/phone.png: the page on a phone
// in landscape, in Chromium's phone emulation, a few seconds into a game
// with a thumb on each pad.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const run = (command) => execFileSync(join(root, command), { cwd: root, stdio: ['ignore', 'ignore', 'inherit'] });
run('script/browser-driver');
run('script/web');
const { chromium } = await import('playwright-core');

const version = /^CMAKE_PROJECT_VERSION:STATIC=(.*)$/m.exec(readFileSync(join(root, 'build/web/CMakeCache.txt'), 'utf8'))[1];
const page_url = pathToFileURL(join(root, `dist/juggle-${version}.html`)).href;
const output = join(root, 'docs/phone.png');
// Long enough for three balls to be in the air.
const play_ms = 3500;
// The thumbs: the left one pushing up and in, the right one in, this far
// out from their pads' centres (in radii).
const reach = 0.6;
const thumbs = { left: -Math.PI / 4, right: Math.PI };

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
try {
    const context = await browser.newContext({
        viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true,
    });
    const page = await context.newPage();
    await page.goto(page_url);
    await page.waitForTimeout(play_ms);
    const pads = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('[data-pad]')].map((el) => {
        const r = el.getBoundingClientRect();
        return [el.dataset.pad, { x: r.x + r.width / 2, y: r.y + r.height / 2, r: r.width / 2 }];
    })));
    const cdp = await context.newCDPSession(page);
    const touchPoints = Object.entries(thumbs).map(([hand, angle], i) => ({
        id: i + 1,
        x: pads[hand].x + reach * pads[hand].r * Math.cos(angle),
        y: pads[hand].y + reach * pads[hand].r * Math.sin(angle),
    }));
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints });
    // A few frames of steering.
    await page.waitForTimeout(150);
    mkdirSync(dirname(output), { recursive: true });
    await page.screenshot({ path: output, scale: 'css' });
    console.log(`wrote ${output}`);
} finally {
    await browser.close();
}
