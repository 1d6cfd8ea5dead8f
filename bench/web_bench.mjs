// The web page's figures in every engine players use: Chromium, Firefox ESR
// and WebKitGTK, driven as the browser tests drive them
// (tests/web/engines.mjs). For each engine, side by side in one run and for
// each page given (this build, and an older one to compare with) and for a
// page that only changes a canvas every 10 ms (the engine's own floor): the
// frame period against a bare setTimeout(10) loop alone in the same engine,
// the game and the loop taking turns in one tab so that drift of the
// machine falls on both alike, as means over whole blocks (Firefox and
// WebKit round their clocks to 1 ms); and the time from a key's dispatch
// to the first canvas frame that shows the hand moved. Then, in Chromium:
// page size, time from navigation to the first frame, and a phone's screen
// with both thumbs moving on the pads, also with the CPU slowed four times,
// and the time from a touch to the first frame that shows it.
//
// usage: node bench/web_bench.mjs [--turns N] [--seconds S] [--presses N]
//            [--engines chromium,firefox,webkit] [--no-phone] PAGE [LABEL=PAGE...]
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { ENGINES, launch, sleep } from '../tests/web/engines.mjs';

const { values: opts, positionals } = parseArgs({
    allowPositionals: true,
    options: {
        turns: { type: 'string', default: '6' },
        seconds: { type: 'string', default: '3' },
        presses: { type: 'string', default: '50' },
        engines: { type: 'string', default: ENGINES.join(',') },
        'no-phone': { type: 'boolean', default: false },
    },
});
// Each page as LABEL=PATH; a bare path is labelled "this build".
const pages = positionals.map((arg) => {
    const at = arg.indexOf('=');
    const [label, path] = at > 0 ? [arg.slice(0, at), arg.slice(at + 1)] : ['this build', arg];
    return { label, path, url: pathToFileURL(path).href };
});
if (!pages.length)
    throw new Error('usage: node bench/web_bench.mjs [options] PAGE [LABEL=PAGE...]');
const turns = Number(opts.turns);
const presses = Number(opts.presses);
const block_ms = Number(opts.seconds) * 1000;
const page_path = pages[0].path;
const page_url = pages[0].url;
// The browser runs a page's first second or so slower: left out of every figure.
const warm_up_ms = 2000;
const first_frame_loads = 10;
// The game's rest, and the bare loop's.
const rest_ms = 10;
// Where the bare loop runs: a blank page of its own, a file as the game's
// is (Firefox opens no data: page after a file).
const blank_dir = mkdtempSync(path.join(tmpdir(), 'juggle-bench-'));
writeFileSync(path.join(blank_dir, 'blank.html'), '<!DOCTYPE html><title>bare</title>');
const blank_url = pathToFileURL(path.join(blank_dir, 'blank.html')).href;
process.on('exit', () => rmSync(blank_dir, { recursive: true, force: true }));
// The floor under any canvas game in an engine: a page that only puts 40
// ready rows on a 640x480 canvas every 10 ms, changed each time, so that
// what the engine spends showing a changed canvas is told apart from what
// the game's page does each frame. It has no hands: no keys are pressed on it.
writeFileSync(path.join(blank_dir, 'floor.html'), `<!DOCTYPE html><title>floor</title>
<canvas width="640" height="480"></canvas><script>
const g = document.querySelector('canvas').getContext('2d');
const a = g.createImageData(640, 480), b = g.createImageData(640, 480);
for (let i = 0; i < a.data.length; i += 4) { a.data[i + 3] = b.data[i + 3] = 255; b.data[i] = 200; }
let n = 0;
const step = () => { g.putImageData(n++ & 1 ? a : b, 0, 0, 0, 0, 640, 40); setTimeout(step, 10); };
step();
</script>`);
pages.push({ label: 'a changing canvas alone', url: pathToFileURL(path.join(blank_dir, 'floor.html')).href, keys: false });

// Stamps every rest of the game, seen from outside it: each rest asks the
// browser for one 10 ms timeout. (A frame with nothing new on the canvas
// puts nothing there, so counting canvas updates would miss frames.)
function stamp_rests(ms) {
    // Set for a whole context, it reaches the bare loop's blank page too,
    // which stamps its own ticks.
    if (location.href === 'about:blank')
        return;
    window.__frames = [];
    const set = window.setTimeout;
    window.setTimeout = function (f, delay, ...rest) {
        // A bare loop run in the game's page marks its own step.
        if (delay === ms && !f.bare)
            window.__frames.push(performance.now());
        return set.call(this, f, delay, ...rest);
    };
}

// Stamps the first canvas update, for the time to the first frame.
function stamp_first_put() {
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
        if (window.__first_put === undefined)
            window.__first_put = performance.now();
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
        // WebKitGTK stamps a key with the X server's time, which ran 15-22 ms
        // ahead of performance.now() here: a key cannot reach the page after
        // its handler runs, so the handler's time bounds it there.
        if (p && p.key === e.code && p.dispatched === null)
            p.dispatched = Math.min(e.timeStamp, performance.now());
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
// The page is asked every few milliseconds whether the frame has shown.
async function key_latency(tab, count) {
    const start = { x: 180, y: 380 }, room = 24, lo = 20, hi = 300, patience_ms = 2000;
    const times = [];
    let lost = 0, x = start.x, dir = 1;
    for (let i = 0; i < count; i++) {
        dir = x + room > hi ? -1 : x - room < lo ? 1 : -dir;
        const key = dir > 0 ? 'KeyD' : 'KeyA';
        await sleep(20 + Math.random() * 25);
        await tab.evaluate(([k, y, x0, d]) => {
            window.__press = { key: k, y: y, x: x0, dir: d, dispatched: null, shown: null, last_x: x0 };
        }, [key, start.y, x, dir]);
        await tab.key('down', key);
        const end = Date.now() + patience_ms;
        let p;
        do {
            await sleep(5);
            p = await tab.evaluate(() => window.__press);
        } while (p.shown === null && Date.now() < end);
        await tab.key('up', key);
        if (p.shown !== null && p.dispatched !== null)
            times.push(p.shown - p.dispatched);
        else
            lost++;
        await sleep(100);
        x = await tab.evaluate(() => window.__press.last_x);
    }
    return { times, lost };
}

// The loop a frame can never beat: nothing but the 10 ms rest.
function bare_loop(ms) {
    window.__frames = [];
    const step = () => {
        window.__frames.push(performance.now());
        setTimeout(step, ms);
    };
    setTimeout(step, ms);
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

// The processor time in ms that the processes this benchmark started (the
// browser, its driver, its X server) have used so far, all their threads:
// what the frames cost, however busy the machine is with other work.
function browser_cpu_ms() {
    const tick_ms = 10; // Linux's USER_HZ
    const stat = (pid) => {
        try {
            const s = readFileSync(`/proc/${pid}/stat`, 'latin1');
            return s.slice(s.lastIndexOf(')') + 2).split(' ');
        } catch {
            return null;  // gone meanwhile
        }
    };
    const children = new Map();
    for (const pid of readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
        const f = stat(pid);
        if (f)
            children.set(f[1], [...(children.get(f[1]) ?? []), { pid, f }]);
    }
    let ms = 0;
    const add = (pid) => {
        for (const c of children.get(pid) ?? []) {
            ms += (Number(c.f[11]) + Number(c.f[12])) * tick_ms;
            add(c.pid);
        }
    };
    add(String(process.pid));
    return ms;
}

// The mean period of the stamps taken during one block: whole spans, so
// that a clock rounded to 1 ms costs 2 ms over hundreds of frames.
async function block_period(tab) {
    const from = await tab.evaluate(() => window.__frames.length);
    const cpu_from = browser_cpu_ms();
    await sleep(block_ms);
    const stamps = await tab.evaluate((n) => window.__frames.slice(n), from);
    const cpu = browser_cpu_ms() - cpu_from;
    return { span: stamps[stamps.length - 1] - stamps[0], frames: stamps.length - 1, cpu };
}

// One engine, each page in turn with a bare loop in a blank page between
// them, alone in the tab each time: the frame period per page against the
// loop's, as the mean over all blocks with the range of the blocks' means,
// and the time from a key to the canvas.
async function engine_figures(engine) {
    const browser = await launch(engine);
    try {
        const tab = await browser.open();
        const blocks = { bare: [] };
        for (let t = 0; t < turns; t++) {
            for (const page of pages) {
                await tab.goto(page.url);
                await sleep(warm_up_ms);
                await tab.evaluate(stamp_rests, rest_ms);
                (blocks[page.label] ??= []).push(await block_period(tab));
            }
            await tab.goto(blank_url);
            await tab.evaluate(bare_loop, rest_ms);
            await sleep(warm_up_ms / 4);
            blocks.bare.push(await block_period(tab));
        }
        const keys = {};
        for (const page of pages.filter((p) => p.keys !== false)) {
            await tab.goto(page.url);
            await sleep(warm_up_ms);
            await tab.evaluate(watch_hand);
            keys[page.label] = await key_latency(tab, presses);
        }
        return { blocks, keys };
    } finally {
        await browser.close();
    }
}

function mean_period(blocks) {
    const sum = (f) => blocks.reduce((s, b) => s + f(b), 0);
    const each = blocks.map((b) => b.span / b.frames);
    return {
        mean: sum((b) => b.span) / sum((b) => b.frames), min: Math.min(...each), max: Math.max(...each),
        cpu: sum((b) => b.cpu) / sum((b) => b.frames),
    };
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
    await context.addInitScript(stamp_rests, rest_ms);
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
    await bare.evaluate(bare_loop, rest_ms);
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
        step.bare = true;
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

const f = (v, digits = 1) => v.toFixed(digits);
const engines = opts.engines.split(',');
console.log(`${engines.length} engines, ${turns} turns of ${block_ms / 1000} s for each page and for a bare ` +
            `setTimeout(${rest_ms}) loop in a blank page, taking turns in one tab; ${presses} key presses a page`);
const rows = [];
for (const engine of engines) {
    // One engine failing (WebKitGTK's driver drops a session whose page it
    // finds hung on a busy machine) leaves the others' figures standing.
    const figures = await engine_figures(engine).catch((e) => {
        console.log(`${engine} failed: ${e.message.split('\n')[0]}`);
        rows.push({ engine, page: 'failed', frame: '-', bare: '-', ratio: '-', cpu: '-', key: '-', lost: '-' });
        return null;
    });
    if (!figures)
        continue;
    const { blocks, keys } = figures;
    const bare = mean_period(blocks.bare);
    for (const page of pages) {
        const game = mean_period(blocks[page.label]);
        const { times, lost } = keys[page.label] ?? { times: [], lost: '-' };
        const row = {
            engine, page: page.label,
            frame: `${f(game.mean, 2)} (${f(game.min, 2)}-${f(game.max, 2)})`,
            bare: `${f(bare.mean, 2)} (${f(bare.min, 2)}-${f(bare.max, 2)})`,
            ratio: f(game.mean / bare.mean, 3),
            cpu: `${f(game.cpu, 2)} / ${f(bare.cpu, 2)}`,
            key: times.length ? `${f(quantile(times, 0.5))} / ${f(quantile(times, 0.9))}` : '-',
            lost,
        };
        rows.push(row);
        console.log(JSON.stringify(row));
    }
}
console.log('\n| engine | page | game ms a frame, mean (blocks) | bare setTimeout(10) ms (blocks) | ratio (goal <= 1.02) |' +
            ' key to canvas ms, median / p90 (goal: median <= 8) | presses lost | browser CPU ms a frame / a bare tick |');
console.log('|---|---|---|---|---|---|---|---|');
for (const r of rows)
    console.log(`| ${r.engine} | ${r.page} | ${r.frame} | ${r.bare} | ${r.ratio} | ${r.key} | ${r.lost} | ${r.cpu} |`);
if (opts['no-phone'] || !engines.includes('chromium'))
    process.exit(0);

// Chromium alone from here: what only its automation can do (touch, a
// slowed CPU), on the first page.
const chromium_browser = await launch('chromium');
const browser = chromium_browser.native;
try {
    const context = await browser.newContext({ viewport: { width: 800, height: 600 } });
    await context.addInitScript(stamp_first_put);

    console.log(`\npage: ${statSync(page_path).size} bytes (${page_path})`);

    const game = await context.newPage();
    const firsts = [];
    for (let i = 0; i < first_frame_loads; i++) {
        await game.goto(page_url);
        await game.waitForFunction(() => window.__first_put !== undefined);
        firsts.push(await game.evaluate(() => window.__first_put));
    }
    console.log(`navigation to first frame, ${first_frame_loads} loads: median ${quantile(firsts, 0.5).toFixed(1)} ms,` +
                ` min ${Math.min(...firsts).toFixed(1)}, max ${Math.max(...firsts).toFixed(1)}`);

    // Its pages would go on running beside the phone's.
    await context.close();

    const ratio = (what, game_p, bare_p, q) => {
        const g = quantile(game_p, q), r = quantile(bare_p, q);
        console.log(`${what}: game ${g.toFixed(2)} ms / bare setTimeout(10) ${r.toFixed(2)} ms = ${(g / r).toFixed(3)}`);
    };
    // Half as many turns slowed down: each has the game in it twice.
    const phone_blocks = Math.max(1, turns), throttled_blocks = Math.max(1, Math.round(turns / 2));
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
    await chromium_browser.close();
}
