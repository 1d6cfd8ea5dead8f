// The web page's figures in real Chromium: page size, time from navigation
// to the first frame on the canvas, the frame period against a bare
// setTimeout(10) loop in the same browser, in interleaved blocks so that
// drift of the machine falls on both alike, and the time from a key's
// dispatch to the first canvas frame that shows the hand moved. Then the
// same on a phone's screen with both thumbs moving on the pads, also with
// the CPU slowed four times, and the time from a touch to the first frame
// that shows it.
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

// Chromium's phone emulation, landscape, as the touch tests use it.
const phone = { viewport: { width: 915, height: 412 }, deviceScaleFactor: 2.625, isMobile: true, hasTouch: true };
// How far out from a pad's centre the thumbs circle, in radii, and how often
// a touch screen reports them (about 120 times a second).
const thumb_reach = 0.7;
const thumb_report_ms = 8;
const latency_trials = 30;

// Each thumb pad's centre and radius on the page.
function pads_of(page) {
    return page.evaluate(() => Object.fromEntries([...document.querySelectorAll('[data-pad]')].map((el) => {
        const r = el.getBoundingClientRect();
        return [el.dataset.pad, { x: r.x + r.width / 2, y: r.y + r.height / 2, r: r.width / 2 }];
    })));
}

// Both thumbs down on their pads, circling the way a player's thumbs steer
// (a turn a second, through all eight directions), until stop() is called.
async function thumbs_moving(page) {
    const cdp = await page.context().newCDPSession(page);
    const pads = await pads_of(page);
    const at = (t) => [pads.left, pads.right].map((p, i) => ({
        id: i + 1,
        x: p.x + thumb_reach * p.r * Math.cos(2 * Math.PI * t / 1000 + i),
        y: p.y + thumb_reach * p.r * Math.sin(2 * Math.PI * t / 1000 + i),
    }));
    const start = Date.now();
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: at(0) });
    let running = true;
    const loop = (async () => {
        while (running) {
            await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: at(Date.now() - start) });
            await new Promise((resolve) => setTimeout(resolve, thumb_report_ms));
        }
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    })();
    return async () => {
        running = false;
        await loop;
        await cdp.detach();
    };
}

// The game on a phone of its own, its frames stamped, once it has drawn one.
async function phone_game(browser) {
    const context = await browser.newContext(phone);
    await context.addInitScript(stamp_frames);
    const game = await context.newPage();
    await game.goto(page_url);
    await game.waitForFunction(() => window.__frames.length > 0);
    return { context, game };
}

// Game frames on a phone with both thumbs moving and with none, against the
// bare loop in another tab, the three taking turns in the front as for the
// keys: the thumbs' share apart from the phone's own (a canvas drawn at 2.6
// device pixels to the CSS pixel).
async function thumbs_frame_period(browser, blocks, block_ms) {
    const { context, game } = await phone_game(browser);
    const bare = await context.newPage();
    await bare.goto('about:blank');
    await bare.evaluate(bare_loop);
    await game.bringToFront();
    await game.waitForTimeout(warm_up_ms);
    const thumbs_p = [], still_p = [], bare_p = [];
    for (let b = 0; b < blocks; b++) {
        await game.bringToFront();
        const stop = await thumbs_moving(game);
        thumbs_p.push(...periods(await frames_during(game, block_ms)));
        await stop();
        still_p.push(...periods(await frames_during(game, block_ms)));
        await bare.bringToFront();
        bare_p.push(...periods(await frames_during(bare, block_ms)));
    }
    await context.close();
    return { thumbs_p, still_p, bare_p };
}

// Game frames with the CPU slowed four times, with both thumbs moving and
// with none in turns, against a bare loop in the game's own page at the same
// time, which pays for the slow-down alike.
async function throttled_frame_period(browser, blocks, block_ms) {
    const { context, game } = await phone_game(browser);
    await game.waitForTimeout(warm_up_ms);
    const cdp = await context.newCDPSession(game);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
    await game.evaluate(() => {
        window.__bare = [];
        const step = () => {
            window.__bare.push(performance.now());
            setTimeout(step, 10);
        };
        setTimeout(step, 10);
    });
    const during = async (ms) => {
        await game.evaluate(() => { window.__frames = []; window.__bare = []; });
        await game.waitForTimeout(ms);
        return game.evaluate(() => ({ game: window.__frames, bare: window.__bare }));
    };
    const result = { thumbs_p: [], thumbs_bare_p: [], still_p: [], still_bare_p: [] };
    for (let b = 0; b < blocks; b++) {
        const stop = await thumbs_moving(game);
        const moving = await during(block_ms);
        await stop();
        const still = await during(block_ms);
        result.thumbs_p.push(...periods(moving.game));
        result.thumbs_bare_p.push(...periods(moving.bare));
        result.still_p.push(...periods(still.game));
        result.still_bare_p.push(...periods(still.bare));
    }
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: 1 });
    await context.close();
    return result;
}

// From a touch's dispatch (its event's time stamp) to the first frame put on
// the canvas with the left hand moved, and how much of it passed before the
// page's handler ran: the thumb put down off the pad's centre (pointerdown),
// or moved out of the dead zone (pointerrawupdate or pointermove). The hand
// goes right and left in turn along its start row, where the frame shows it
// by the first grey pixel of the row.
async function touch_to_frame(browser) {
    const context = await browser.newContext(phone);
    await context.addInitScript(() => {
        const row = 380, half = 320, grey = 0xaa;
        const edge = (data) => {
            for (let x = 0; x < half; x++) {
                const i = (row * 640 + x) * 4;
                if (data[i] === grey && data[i + 1] === grey && data[i + 2] === grey)
                    return x;
            }
            return -1;
        };
        window.__latency = { armed: false };
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (image, ...rest) {
            const l = window.__latency;
            const result = put.call(this, image, ...rest);
            const e = edge(image.data);
            if (l.armed && l.touched !== undefined && e !== l.edge) {
                l.armed = false;
                l.shown = performance.now();
            }
            l.last_edge = e;
            return result;
        };
        for (const type of ['pointerdown', 'pointerrawupdate', 'pointermove'])
            window.addEventListener(type, (e) => {
                const l = window.__latency;
                const wanted = l.wait_for_down ? type === 'pointerdown' : type !== 'pointerdown';
                if (l.armed && l.touched === undefined && wanted) {
                    l.touched = e.timeStamp;
                    l.handled = performance.now();
                }
            }, true);
    });
    const game = await context.newPage();
    await game.goto(page_url);
    await game.waitForFunction(() => window.__latency.last_edge > 0);
    await game.waitForTimeout(warm_up_ms);
    const cdp = await context.newCDPSession(game);
    const pad = (await pads_of(game)).left;
    const touch = (type, x) => cdp.send('Input.dispatchTouchEvent',
        { type, touchPoints: type === 'touchEnd' ? [] : [{ id: 1, x, y: pad.y }] });
    const result = { down: [], move: [] };
    for (let i = 0; i < latency_trials; i++) {
        const side = i % 2 ? -1 : 1;
        const push_x = pad.x + side * thumb_reach * pad.r;
        for (const how of ['down', 'move']) {
            if (how === 'move')
                await touch('touchStart', pad.x);
            await game.waitForTimeout(50);
            await game.evaluate((down) => {
                const l = window.__latency;
                Object.assign(l, { armed: true, touched: undefined, shown: undefined, edge: l.last_edge, wait_for_down: down });
            }, how === 'down');
            await touch(how === 'down' ? 'touchStart' : 'touchMove', push_x);
            await game.waitForFunction(() => window.__latency.shown !== undefined);
            const l = await game.evaluate(() => window.__latency);
            result[how].push({ total: l.shown - l.touched, to_page: l.handled - l.touched });
            await touch('touchEnd');
            // Back where it was: the same time the other way.
            await touch('touchStart', pad.x - side * thumb_reach * pad.r);
            await game.waitForTimeout(60);
            await touch('touchEnd');
        }
    }
    await context.close();
    return result;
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

    // Its pages would go on running beside the phone's.
    await context.close();

    const ratio = (what, game_p, bare_p, q) => {
        const g = quantile(game_p, q), r = quantile(bare_p, q);
        console.log(`${what}: game ${g.toFixed(2)} ms / bare setTimeout(10) ${r.toFixed(2)} ms = ${(g / r).toFixed(3)}`);
    };
    // Fewer blocks on the phone: each of them has three turns.
    const phone_blocks = Math.max(1, Math.round(blocks / 2)), throttled_blocks = Math.max(1, Math.round(blocks / 4));
    const thumbs = await thumbs_frame_period(browser, phone_blocks, block_ms);
    console.log(`phone in landscape: ${phone_blocks} blocks of ${block_ms / 1000} s each way, ${thumbs.thumbs_p.length} game ` +
                `frames with both thumbs moving, ${thumbs.still_p.length} without, ${thumbs.bare_p.length} bare`);
    for (const [what, q] of [['median', 0.5], ['99th percentile', 0.99]]) {
        ratio(`frame period with both thumbs moving, ${what}`, thumbs.thumbs_p, thumbs.bare_p, q);
        ratio(`frame period with no thumb, ${what}`, thumbs.still_p, thumbs.bare_p, q);
    }
    const latency = await touch_to_frame(browser);
    for (const [how, what] of [['down', 'a thumb put down'], ['move', 'a thumb moved out of the dead zone']]) {
        const total = latency[how].map((l) => l.total), to_page = latency[how].map((l) => l.to_page);
        console.log(`touch to first frame with the hand moved, ${what}, ${total.length} times: ` +
                    `median ${quantile(total, 0.5).toFixed(1)} ms, max ${Math.max(...total).toFixed(1)}; ` +
                    `of it, dispatch to the page's handler: median ${quantile(to_page, 0.5).toFixed(1)} ms`);
    }
    const throttled = await throttled_frame_period(browser, throttled_blocks, block_ms);
    console.log(`phone, CPU slowed 4x, bare loop in the game's page: ${throttled_blocks} blocks of ${block_ms / 1000} s each way, ` +
                `${throttled.thumbs_p.length} game frames with both thumbs moving, ${throttled.still_p.length} without`);
    for (const [what, q] of [['median', 0.5], ['99th percentile', 0.99]]) {
        ratio(`slowed 4x, frame period with both thumbs moving, ${what}`, throttled.thumbs_p, throttled.thumbs_bare_p, q);
        ratio(`slowed 4x, frame period with no thumb, ${what}`, throttled.still_p, throttled.still_bare_p, q);
    }
} finally {
    await browser.close();
}
