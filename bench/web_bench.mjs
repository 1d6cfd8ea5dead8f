// The web page's figures in real Chromium: page size, time from navigation
// to the first frame on the canvas, and the frame period against a bare
// setTimeout(10) loop in the same browser, in interleaved blocks so that
// drift of the machine falls on both alike.
//
// usage: node bench/web_bench.mjs PAGE [BLOCKS] [BLOCK_SECONDS]
import { statSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [page_path, blocks_arg = '10', seconds_arg = '3'] = process.argv.slice(2);
const blocks = Number(blocks_arg);
const block_ms = Number(seconds_arg) * 1000;
const page_url = pathToFileURL(page_path).href;
// The browser runs its first second or so slower: left out of every figure.
const warm_up_ms = 2000;
const first_frame_loads = 10;

// Stamps every canvas update, seen from outside the game: the page shows a
// frame with one putImageData per rest.
function stamp_frames() {
    window.__frames = [];
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        window.__frames.push(performance.now());
        return put.apply(this, args);
    };
}

// The loop a frame can never beat: nothing but the 10 ms rest.
function bare_loop() {
    window.__frames = [];
    const step = () => {
        window.__frames.push(performance.now());
        setTimeout(step, 10);
    };
    setTimeout(step, 10);
}

function periods(stamps) {
    const p = [];
    for (let i = 1; i < stamps.length; i++)
        p.push(stamps[i] - stamps[i - 1]);
    return p;
}

function quantile(values, q) {
    const v = [...values].sort((a, b) => a - b);
    return v[Math.min(v.length - 1, Math.floor(q * v.length))];
}

async function frames_during(page, ms) {
    const from = await page.evaluate(() => window.__frames.length);
    await page.waitForTimeout(ms);
    return page.evaluate((n) => window.__frames.slice(n), from);
}

const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
});
try {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.addInitScript(stamp_frames);

    console.log(`page: ${statSync(page_path).size} bytes (${page_path})`);

    const game = await context.newPage();
    const firsts = [];
    for (let i = 0; i < first_frame_loads; i++) {
        await game.goto(page_url);
        await game.waitForFunction(() => window.__frames.length > 0);
        firsts.push(await game.evaluate(() => window.__frames[0]));
    }
    console.log(`navigation to first frame, ${first_frame_loads} loads: median ${quantile(firsts, 0.5).toFixed(1)} ms,` +
                ` min ${Math.min(...firsts).toFixed(1)}, max ${Math.max(...firsts).toFixed(1)}`);

    const bare = await context.newPage();
    await bare.goto('about:blank');
    await bare.evaluate(bare_loop);
    await game.waitForTimeout(warm_up_ms);

    // One page runs at a time: the other waits on a blank page.
    const game_p = [], bare_p = [];
    for (let b = 0; b < blocks; b++) {
        await bare.evaluate(() => { window.__frames = []; });
        await game.bringToFront();
        game_p.push(...periods(await frames_during(game, block_ms)));
        await bare.bringToFront();
        bare_p.push(...periods(await frames_during(bare, block_ms)));
    }
    const line = (what, q) => {
        const g = quantile(game_p, q), r = quantile(bare_p, q);
        console.log(`frame period, ${what}: game ${g.toFixed(2)} ms / bare setTimeout(10) ${r.toFixed(2)} ms = ${(g / r).toFixed(3)}`);
    };
    console.log(`${blocks} blocks of ${block_ms / 1000} s each way, interleaved: ${game_p.length} game frames, ${bare_p.length} bare`);
    line('median', 0.5);
    line('99th percentile', 0.99);
} finally {
    await browser.close();
}
