// The page in real headless browsers, Debian's chromium and firefox-esr (WebDriver BiDi), through
// puppeteer-core. In each: the page starts and shows changing pictures, the title's "jump ahead"
// control, pause, Esc; a seek by scene and by time, Esc while paused; a link to a moment; the
// silent run without a sound output; every run's trace checked by the native retrace --replay.
// In chromium also: the controls by touch on an emulated phone, the visitor's own files, the
// page opened from disk, the offline copy, and the start on a throttled link. It prints the
// figures of the page's timing and weight at the end.
// Usage: node test-page.mjs BUILD_WEB_DIR RETRACE_BINARY [OUT_DIR]
import http from 'node:http'
import fs from 'node:fs'
import path from 'node:path'
import { spawnSync } from 'node:child_process'
import puppeteer from 'puppeteer-core'

const [webDir, retrace, outDir = fs.mkdtempSync('/tmp/retrace-web-')] = process.argv.slice(2)
if (!webDir || !retrace) {
  console.error('usage: node test-page.mjs BUILD_WEB_DIR RETRACE_BINARY [OUT_DIR]')
  process.exit(2)
}
fs.mkdirSync(outDir, { recursive: true })
const root = path.resolve(webDir)
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json', '.svg': 'image/svg+xml' }
const pause = (ms) => new Promise((ok) => setTimeout(ok, ms))
let failures = 0, passes = 0
const check = (ok, what) => {
  console.log((ok ? 'ok   ' : 'FAIL ') + what)
  if (ok) passes++
  else failures++
}
const figures = []

// The page's folder over HTTP on the loopback address (workers and fetch need a server).
const server = http.createServer((req, res) => {
  const name = path.join(root, path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)))
  const file = name.endsWith(path.sep) ? path.join(name, 'index.html') : name
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404).end()
    return
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Content-Length': fs.statSync(file).size })
  fs.createReadStream(file).pipe(res)
})
await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
const base = `http://127.0.0.1:${server.address().port}/`

// The folder is the page alone: no build files, nothing that is not served on purpose.
const pageFiles = ['index.html', 'retrace-page.js', 'retrace-controls.js', 'retrace.js', 'retrace.wasm',
  'retrace.worklet.js', 'retrace-silent.js', 'libopenmpt.worklet.js', 'vastel.dat', 'vastsong.xm', 'sw.js',
  'manifest.webmanifest', 'icon.svg']
const extra = fs.readdirSync(root).filter((f) => !pageFiles.includes(f))
check(extra.length === 0, 'the page folder holds the page only' + (extra.length ? ': also ' + extra.join(', ') : ''))
const weight = pageFiles.map((f) => [f, fs.statSync(path.join(root, f)).size])
figures.push('page weight: ' + weight.reduce((a, [, n]) => a + n, 0).toLocaleString('en-US') + ' bytes (' +
             weight.sort((a, b) => b[1] - a[1]).map(([f, n]) => f + ' ' + Math.round(n / 1024) + ' KiB').join(', ') + ')')

const lit = (page) => page.evaluate(() => {
  const c = document.getElementById('screen')
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
  let lit = 0, hash = 0
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] | d[i + 1] | d[i + 2]) lit++
    hash = (hash * 31 + d[i] + d[i + 1] * 7 + d[i + 2] * 13) >>> 0
  }
  return { lit, hash }
})
const text = (page, selector) => page.$eval(selector, (e) => e.textContent)
const stats = (page) => page.evaluate(() => window.retraceStats)
const hud = (page) => page.evaluate(() => {
  const w = engine._web_music_where()
  return { position: w >> 8, row: w & 255, scene: engine._web_scene(), seeking: engine._web_seeking() }
})

async function open(browser, query, setup) {
  const page = await browser.newPage()
  page.on('pageerror', (e) => console.log('page error: ' + e.message))
  page.on('console', (m) => { if (m.type() === 'error') console.log('page console: ' + m.text()) })
  if (setup) await setup(page)
  await page.goto(base + 'index.html' + query)
  await page.waitForSelector('#state[data-state="ready"]', { timeout: 60000 })
  return page
}

async function startRun(page) {
  await page.click('#start')
  await page.waitForSelector('#state[data-state="playing"]', { timeout: 30000 })
}

// The run's end, its trace and the trace's replay by the native program.
async function endAndReplay(page, name, status) {
  await page.waitForSelector('#state[data-state="ended"]', { timeout: 30000 })
  const state = await text(page, '#state')
  const trace = await page.evaluate(() => window.retraceTrace || '')
  const file = path.join(outDir, name + '-trace.txt')
  fs.writeFileSync(file, trace)
  const run = spawnSync(retrace, ['--replay', file, '--data', webDir], { encoding: 'utf8' })
  check(state.includes('status ' + status) && trace.trim().endsWith('E ' + status) && run.status === 0,
        `${name}: ends with "${state}"; its trace replays: ` + (run.stderr || '').trim().split('\n').pop())
  return trace
}

// Frames of the 70 Hz retrace the page drew at its animation frames: the share never drawn and
// the largest step, over a stretch of steady play.
function frameChoice(shown) {
  if (shown.length < 2) return 'no frames'
  let step = 0
  const seen = new Set(shown)
  for (let i = 1; i < shown.length; i++) step = Math.max(step, shown[i] - shown[i - 1])
  const span = shown[shown.length - 1] - shown[0] + 1
  return `${(100 * (span - seen.size) / span).toFixed(1)} % of ${span} frames never drawn, largest step ${step}`
}

// The share of the tab's main thread busy over ms of play (chromium's metrics only).
async function mainThreadBusy(page, ms) {
  try {
    const before = await page.metrics()
    await pause(ms)
    const after = await page.metrics()
    return `; main thread busy ${(100 * (after.TaskDuration - before.TaskDuration) / (ms / 1000)).toFixed(1)} %`
  } catch {
    return ''
  }
}

const mean = (a) => (a.length ? a.reduce((x, y) => x + y, 0) / a.length : 0)
function flashFigure(s) {
  return `palette flashes drawn ${mean(s.flashes).toFixed(1)} ms on average after they were heard ` +
         `(at most ${Math.max(0, ...s.flashes).toFixed(1)} ms, ${s.flashes.length} flashes); rows raised ` +
         `${(s.lateSum / Math.max(1, s.rows)).toFixed(1)} ms after (at most ${s.lateMax.toFixed(1)} ms)`
}

// Natural play: pictures for 8 s with the title's jump control clicked, pause and resume, Esc.
async function naturalRun(browser, name) {
  const page = await open(browser, '?trace=1')
  await startRun(page)
  const seen = []
  let jumped = false
  for (let s = 1; s <= 8; s++) {
    await pause(1000)
    if (s === 2 && await page.$eval('#jump', (e) => !e.hidden)) {
      await page.click('#jump')
      jumped = true
    }
    seen.push(await lit(page))
  }
  check(seen.every((s) => s.lit > 0) && new Set(seen.map((s) => s.hash)).size >= 4,
        `${name}: the canvas shows changing pictures (${new Set(seen.map((s) => s.hash)).size} different of 8)`)
  const s = await stats(page)
  const busy = await mainThreadBusy(page, 3000)
  figures.push(`${name}: first picture ${s.firstPictureMs.toFixed(0)} ms after the click; ${flashFigure(s)}; ` +
               frameChoice(s.shown.slice(30)) + busy)
  // Whole factors: the picture's device pixels are whole multiples of 320 and 200.
  await page.evaluate(() => document.getElementById('whole').click())
  await pause(200)
  const size = await page.evaluate(() => {
    const box = document.getElementById('screen').getBoundingClientRect()
    return [box.width * devicePixelRatio, box.height * devicePixelRatio].map((n) => Math.round(n * 1000) / 1000)
  })
  await page.evaluate(() => document.getElementById('whole').click())
  check(size[0] % 320 === 0 && size[1] % 200 === 0 && size[0] > 0,
        `${name}: "×n" enlarges by whole factors (${size[0]}x${size[1]} device pixels)`)
  // Tab moves to the page's controls outside full screen; it does not reach the demonstration.
  await page.keyboard.press('Tab')
  const focused = await page.evaluate(() => document.activeElement.tagName + ' ' + (document.activeElement.id || ''))
  await page.evaluate(() => document.activeElement.blur())
  check(/^(BUTTON|INPUT) /.test(focused), `${name}: Tab reaches the controls (${focused})`)
  await page.keyboard.press(' ')
  await pause(400)
  const a = await lit(page)
  await pause(1200)
  const b = await lit(page)
  const badge = await page.$eval('#badge', (e) => !e.hidden)
  await page.keyboard.press(' ')
  await pause(1200)
  const c = await lit(page)
  check(a.hash === b.hash && badge && c.hash !== b.hash, `${name}: Space pauses (picture still, badge shown) and goes on`)
  await page.keyboard.press('Escape')
  const trace = await endAndReplay(page, name + '-natural', 255)
  const lines = trace.split('\n')
  check(jumped && lines.includes('J 15') && lines.includes('S 15 0'), `${name}: the "jump ahead" control jumps to position 15`)
  // Play again: a new run in the same page.
  await page.click('#again')
  await page.waitForSelector('#state[data-state="playing"]', { timeout: 30000 })
  await pause(1500)
  await page.keyboard.press('Escape')
  await endAndReplay(page, name + '-again', 255)
  await page.close()
}

// A seek by scene (the control), one by time (the timeline), then Esc while paused.
async function seekRun(browser, name) {
  const page = await open(browser, '?trace=1')
  await startRun(page)
  await pause(1500)
  await page.evaluate(() => document.getElementById('next').click())
  await page.waitForFunction(() => engine._web_scene() === 2 && !engine._web_seeking(), { timeout: 30000 })
  await pause(1000)
  // 1:30 on the timeline: 90 s of rows of 0.12 s, row 750 of the song (position 11 row 46).
  await page.evaluate(() => {
    const t = document.getElementById('timeline')
    t.value = String(Math.round(1000 * 750 / (20 * 64 + 62)))
    t.dispatchEvent(new Event('change'))
  })
  await page.waitForFunction(() => engine._web_scene() === 12 && !engine._web_seeking(), { timeout: 60000 })
  await pause(1000)
  const at = await hud(page)
  check(at.position === 11 && at.row > 46, `${name}: the timeline seeks to 1:30 (now p${at.position} r${at.row})`)
  await page.keyboard.press(' ')
  await pause(300)
  await page.keyboard.press('Escape')
  const trace = await endAndReplay(page, name + '-seek', 255)
  const jumps = trace.split('\n').filter((l) => l.startsWith('F '))
  check(jumps.includes('F 2 1 0') && jumps.some((l) => /^F t (89|90)[0-9]{9}$/.test(l)),
        `${name}: the trace holds both seeks (${jumps.join(', ')})`)
  await page.close()
}

// A link to a moment: #t=1:30 starts there.
async function linkRun(browser, name) {
  const page = await open(browser, '?trace=1#t=1:30')
  const label = await text(page, '#start')
  await startRun(page)
  await page.waitForFunction(() => !engine._web_seeking() && engine._web_scene() > 0, { timeout: 60000 })
  await pause(800)
  const at = await hud(page)
  await page.keyboard.press('Escape')
  const trace = await endAndReplay(page, name + '-link', 255)
  check(label === 'start at 1:30' && trace.startsWith('A 1:30 -') && at.position === 11,
        `${name}: #t=1:30 starts at 1:30 ("${label}", p${at.position} r${at.row})`)
  await page.close()
  // A moment past the end: the engine's message and status 2, as for --start.
  const late = await open(browser, '#t=9:00')
  await late.click('#start')
  await late.waitForSelector('#state[data-state="ended"]', { timeout: 30000 })
  const said = (await text(late, '#console')).split('\n').find((l) => l.includes('link')) || ''
  check((await text(late, '#state')).includes('status 2') && said.includes('9:00'), `${name}: a link past the end: "${said}"`)
  await late.close()
}

// Without a sound output (the audio context never leaves "suspended") the run plays silently.
async function silentRun(browser, name) {
  const page = await open(browser, '?trace=1', (p) => p.evaluateOnNewDocument(() => {
    AudioContext.prototype.resume = function () { return new Promise(() => {}) }
    Object.defineProperty(BaseAudioContext.prototype, 'state', { get: () => 'suspended' })
  }))
  await startRun(page)
  await pause(4000)
  const state = await text(page, '#state')
  const s = await stats(page)
  const toast = await text(page, '#toast')
  const said = await text(page, '#console')
  check(state.includes('silent') && s.rows > 20 && toast.includes('silently') && said.includes('no sound output'),
        `${name}: without sound output it plays silently ("${state}", "${toast}", ${s.rows} rows)`)
  figures.push(`${name} silent: ${flashFigure(s)}`)
  await page.keyboard.press('Escape')
  await endAndReplay(page, name + '-silent', 255)
  await page.close()
}

// A phone: the controls come with a tap and go 2 s later; pause and end by touch.
async function phoneRun(browser) {
  const page = await browser.newPage()
  await page.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 })
  await page.goto(base + 'index.html?trace=1')
  await page.waitForSelector('#state[data-state="ready"]', { timeout: 60000 })
  await page.tap('#start')
  await page.waitForSelector('#state[data-state="playing"]', { timeout: 30000 })
  await pause(2500)
  const hiddenBefore = await page.$eval('#controls', (e) => e.classList.contains('hidden'))
  const box = await (await page.$('#screen')).boundingBox()
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 3)
  await pause(300)
  const shown = await page.$eval('#controls', (e) => !e.classList.contains('hidden'))
  await pause(2500)
  const hiddenAfter = await page.$eval('#controls', (e) => e.classList.contains('hidden'))
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 3)
  await pause(300)
  await page.tap('#play')
  await pause(300)
  const paused = await text(page, '#state')
  await page.screenshot({ path: path.join(outDir, 'phone.png') })
  check(hiddenBefore && shown && hiddenAfter && paused.startsWith('paused'),
        'phone: a tap shows the controls, 2 s later they go, the pause button pauses ("' + paused + '")')
  await page.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 3 })
  await pause(300)
  const sideways = await (await page.$('#stage')).boundingBox()
  check(sideways.height >= 389, `phone sideways: the picture takes the whole height (${Math.round(sideways.width)}x${Math.round(sideways.height)})`)
  await page.tap('#end')   // paused: at once
  await endAndReplay(page, 'phone', 255)
  await page.close()
}

async function ownFilesRun(browser) {
  const page = await open(browser, '')
  const damaged = path.join(outDir, 'damaged.xm')
  fs.writeFileSync(damaged, fs.readFileSync(path.join(webDir, 'vastsong.xm')).subarray(0, 100))
  await (await page.$('#files')).uploadFile(damaged, path.join(webDir, 'vastel.dat'))
  await page.click('#start')
  await page.waitForSelector('#state[data-state="ended"]', { timeout: 30000 })
  const out = await text(page, '#console')
  check(out.includes('music player') && (await text(page, '#state')).includes('255'),
        'picked files are played: a damaged song ends with "' + out.split('\n').find((l) => l.includes('music player')) + '"')
  await page.close()
}

async function fromDiskRun(browser) {
  const page = await browser.newPage()
  await page.goto('file://' + path.join(root, 'index.html'))
  await page.waitForSelector('#state[data-state="unsupported"]', { timeout: 10000 })
  const notice = await text(page, '#notice')
  check(notice.includes('http.server'), 'opened from disk it says how to serve it: "' + notice.slice(0, 60) + '…"')
  await page.close()
}

// Once visited, the page starts without the network.
async function offlineRun(browser) {
  const page = await open(browser, '')
  await page.waitForFunction(() => navigator.serviceWorker.ready.then(() => navigator.serviceWorker.controller !== null), { timeout: 30000 })
    .catch(() => {})
  await page.reload()
  await page.waitForSelector('#state[data-state="ready"]', { timeout: 60000 })
  await page.setOfflineMode(true)
  await page.reload()
  const ok = await page.waitForSelector('#state[data-state="ready"]', { timeout: 30000 }).then(() => true, () => false)
  check(ok, 'offline, the visited page loads and offers its start')
  await page.setOfflineMode(false)
  await page.close()
}

// The start on a 1.6 Mbit/s link: the loading's progress, then the first picture after the click.
async function throttledRun(browser) {
  // A context of its own: no service worker, no cache from the runs before.
  const context = await browser.createBrowserContext()
  const page = await context.newPage()
  const cdp = await page.target().createCDPSession()
  await cdp.send('Network.enable')
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 150,
    downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 })
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true })
  const began = Date.now()
  await page.goto(base + 'index.html')
  await pause(3000)
  const progress = await text(page, '#loaded')
  await page.waitForSelector('#state[data-state="ready"]', { timeout: 120000 })
  const loaded = Date.now() - began
  await page.click('#start')
  await page.waitForFunction(() => window.retraceStats.firstPictureMs >= 0, { timeout: 30000 })
  const s = await stats(page)
  check(/loaded [\d,]+ bytes of [\d,]+ bytes/.test(progress), `throttled: the loading shows its bytes ("${progress}")`)
  figures.push(`throttled (1.6 Mbit/s, 150 ms): ready after ${(loaded / 1000).toFixed(1)} s, first picture ` +
               `${s.firstPictureMs.toFixed(0)} ms after the click`)
  await context.close()
}

// The main thread's long tasks (over 50 ms) after the click, chromium only.
async function longTasks(browser) {
  const page = await open(browser, '', (p) => p.evaluateOnNewDocument(() => {
    window.longTasks = []
    new PerformanceObserver((list) => { for (const e of list.getEntries()) window.longTasks.push([e.startTime, e.duration]) })
      .observe({ type: 'longtask', buffered: true })
  }))
  await startRun(page)
  await pause(3000)
  const tasks = await page.evaluate(() => window.longTasks.filter(([at]) => at >= window.retraceStats.clickMs))
  figures.push('long tasks in the 3 s after the click: ' +
               (tasks.length ? tasks.map(([, d]) => d.toFixed(0) + ' ms').join(', ') : 'none'))
  await page.keyboard.press('Escape')
  await page.close()
}

const chromiumArgs = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync']
if (process.getuid && process.getuid() === 0) chromiumArgs.push('--no-sandbox')

try {
  const chromium = process.env.CHROMIUM === 'none' ? null : await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: chromiumArgs, headless: true, protocolTimeout: 600000 })
  if (chromium) try {
    await naturalRun(chromium, 'chromium')
    await seekRun(chromium, 'chromium')
    await linkRun(chromium, 'chromium')
    await silentRun(chromium, 'chromium')
    await phoneRun(chromium)
    await ownFilesRun(chromium)
    await fromDiskRun(chromium)
    await offlineRun(chromium)
    await longTasks(chromium)
    await throttledRun(chromium)
  } finally {
    await chromium.close()
  }
  if (process.env.FIREFOX !== 'none') {
    const firefox = await puppeteer.launch({ product: 'firefox', protocol: 'webDriverBiDi', headless: true,
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr', protocolTimeout: 600000 })
    try {
      await naturalRun(firefox, 'firefox')
      await seekRun(firefox, 'firefox')
      await linkRun(firefox, 'firefox')
      await silentRun(firefox, 'firefox')
    } finally {
      await firefox.close()
    }
  }
} catch (error) {
  check(false, 'the browser test ran through: ' + (error.stack || error))
} finally {
  server.close()
}
console.log('\nfigures:\n  ' + figures.join('\n  '))
console.log('traces in ' + outDir)
console.log(`${passes} passed, ${failures} failed`)
process.exit(failures ? 1 : 0)
