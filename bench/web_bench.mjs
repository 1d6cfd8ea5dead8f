// The web page's figures in real Chromium: page size, time from navigation
// to the first frame on the canvas, the frame period against a bare
// setTimeout(10) loop in the same browser, in interleaved blocks so that
// drift of the machine falls on both alike, and the time from a key's
// dispatch to the first canvas frame that shows the hand moved.
//
// usage: node bench/web_bench.mjs PAGE [BLOCKS] [BLOCK_SECONDS] [PRESSES]
import { statSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const [page_path, blocks_arg = '10', seconds_arg = '3', presses_arg = '100'] = process.argv.slice(2);
const blocks = Number(blocks_arg);
const presses = Number(presses_arg);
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

// Notes when a key at the place of A or D was dispatched (the event's own
// time stamp, taken as the browser made it), and the first canvas frame
// after it whose row through the left hand shows the hand moved that way: a
// whole grey run of the disc's width, centred further on.
function watch_hand() {
    const grey = 0xaa, width = 640, reach = 330, diameter = 41;
    window.__press = null;
    window.addEventListener('keydown', (e) => {
        const p = window.__press;
        if (p && p.key === e.code && p.dispatched === null)
            p.dispatched = e.timeStamp;
    }, true);
    const hand_at = (data, y) => {
        let left = -1, right = -1;
        for (let x = 0; x < reach; x++) {
            const i = (y * width + x) * 4;
            if (data[i] === grey && data[i + 1] === grey && data[i + 2] === grey) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        return left >= 0 && right - left === diameter - 1 ? (left + right) / 2 : null;
    };
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
        const p = window.__press;
        const x = p ? hand_at(image.data, p.y) : null;
        if (x !== null) {
            if (p.dispatched !== null && p.shown === null && (x - p.x) * p.dir > 0)
                p.shown = performance.now();
            p.last_x = x;
        }
        return put.call(this, image, ...rest);
    };
}

// Presses at random moments, each held until the canvas shows the hand
// moved, then let go; the hand goes back and forth around where it starts.
async function key_latency(page, count) {
    const start = { x: 180, y: 380 }, room = 24, lo = 20, hi = 300;
    const times = [];
    let lost = 0, x = start.x, dir = 1;
    for (let i = 0; i < count; i++) {
        dir = x + room > hi ? -1 : x - room < lo ? 1 : -dir;
        const key = dir > 0 ? 'KeyD' : 'KeyA';
        await page.waitForTimeout(20 + Math.random() * 25);
        await page.evaluate(([k, y, x0, d]) => {
            window.__press = { key: k, y: y, x: x0, dir: d, dispatched: null, shown: null, last_x: x0 };
        }, [key, start.y, x, dir]);
        await page.keyboard.down(key);
        const shown = await page.waitForFunction(() => window.__press.shown !== null, null,
                                                 { timeout: 2000, polling: 'raf' }).catch(() => null);
        await page.keyboard.up(key);
        const p = await page.evaluate(() => window.__press);
        if (shown && p.dispatched !== null)
            times.push(p.shown - p.dispatched);
        else
            lost++;
        await page.waitForTimeout(100);
        x = await page.evaluate(() => window.__press.last_x);
    }
    return { times, lost };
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
    await context.addInitScript(watch_hand);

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

    await game.bringToFront();
    const { times, lost } = await key_latency(game, presses);
    const period = quantile(game_p, 0.5);
    const f = (v) => v.toFixed(1);
    console.log(`key dispatch to the canvas, ${presses} presses at random moments: min ${f(Math.min(...times))} ms,` +
                ` median ${f(quantile(times, 0.5))}, p90 ${f(quantile(times, 0.9))}, max ${f(Math.max(...times))},` +
                ` lost ${lost}; limit for a ${period.toFixed(2)} ms frame: median ${f(period / 2)}, p90 ${f(period * 0.9)}`);
} finally {
    await browser.close();
}
