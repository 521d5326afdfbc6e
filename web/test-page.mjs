// The page in a real headless browser (Debian's chromium through puppeteer-core): it loads, the
// start button starts it, the canvas shows changing, non-black pictures for 10 s, Esc ends it
// with "ended" shown, and the trace the page offers replays exactly in the native program.
// Usage: node test-page.mjs BUILD_WEB_DIR RETRACE_BINARY [OUT_DIR]
import http from 'node:http'
import fs from 'node:fs'
import path from 'node:path'
import { spawnSync } from 'node:child_process'
import puppeteer from 'puppeteer-core'

// CPU seconds used so far by a process and all its descendants (Linux /proc).
function treeCpuSeconds(root) {
  const children = new Map()
  const own = new Map()
  for (const pid of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8')
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ')
      const parent = Number(fields[1])
      own.set(Number(pid), Number(fields[11]) + Number(fields[12]))
      if (!children.has(parent)) children.set(parent, [])
      children.get(parent).push(Number(pid))
    } catch { /* the process ended meanwhile */ }
  }
  let ticks = 0
  const todo = [root]
  while (todo.length) {
    const pid = todo.pop()
    ticks += own.get(pid) || 0
    todo.push(...(children.get(pid) || []))
  }
  return ticks / 100   // USER_HZ
}

const [webDir, retrace, outDir = fs.mkdtempSync('/tmp/retrace-web-')] = process.argv.slice(2)
if (!webDir || !retrace) {
  console.error('usage: node test-page.mjs BUILD_WEB_DIR RETRACE_BINARY [OUT_DIR]')
  process.exit(2)
}
fs.mkdirSync(outDir, { recursive: true })
const root = path.resolve(webDir)
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' }

// The page's folder over HTTP on the loopback address (workers and fetch need a server).
const server = http.createServer((req, res) => {
  const name = path.join(root, path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)))
  if (!name.startsWith(root + path.sep) || !fs.existsSync(name) || fs.statSync(name).isDirectory()) {
    res.writeHead(404).end()
    return
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' })
  fs.createReadStream(name).pipe(res)
})
await new Promise((ok) => server.listen(0, '127.0.0.1', ok))
const url = `http://127.0.0.1:${server.address().port}/index.html?trace=1`

const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync']
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox')
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args,
  headless: true, protocolTimeout: 600000 })
let failures = 0
const check = (ok, what) => { console.log((ok ? 'ok   ' : 'FAIL ') + what); if (!ok) failures++ }

try {
  const page = await browser.newPage()
  page.on('pageerror', (e) => console.log('page error: ' + e.message))
  page.on('console', (m) => { if (m.type() === 'error') console.log('page console: ' + m.text()) })
  await page.setViewport({ width: 960, height: 900 })
  await page.goto(url)
  await page.waitForSelector('#state[data-state="ready"]', { timeout: 30000 })
  check(true, 'the page loads and offers its start button')
  await page.click('#start')
  await page.waitForSelector('#state[data-state="playing"]', { timeout: 30000 })
  check(true, 'the start button starts the demonstration')

  // Ten seconds of pictures: a screenshot and the canvas' own figures every second.
  const cpuBefore = await page.metrics()
  const browserCpuBefore = treeCpuSeconds(browser.process().pid)
  const wallBefore = Date.now()
  const framesBefore = await page.evaluate(() => window.retraceStats.animationFrames)
  const seen = []
  for (let s = 1; s <= 10; s++) {
    await new Promise((ok) => setTimeout(ok, 1000))
    if (s === 2) await page.keyboard.press('1')   // during the title: jump ahead
    await (await page.$('#screen')).screenshot({ path: path.join(outDir, `second-${String(s).padStart(2, '0')}.png`) })
    seen.push(await page.evaluate(() => {
      const c = document.getElementById('screen')
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
      let lit = 0, hash = 0
      for (let i = 0; i < d.length; i += 4) {
        if (d[i] | d[i + 1] | d[i + 2]) lit++
        hash = (hash * 31 + d[i] + d[i + 1] * 7 + d[i + 2] * 13) >>> 0
      }
      return { lit, hash }
    }))
  }
  const cpuAfter = await page.metrics()
  const browserCpu = treeCpuSeconds(browser.process().pid) - browserCpuBefore
  const wall = (Date.now() - wallBefore) / 1000
  const frames = (await page.evaluate(() => window.retraceStats.animationFrames)) - framesBefore
  check(seen.every((s) => s.lit > 0), 'every second the canvas shows a non-black picture (' + seen.map((s) => s.lit).join(' ') + ' lit pixels)')
  check(new Set(seen.map((s) => s.hash)).size >= 5, 'the pictures change (' + new Set(seen.map((s) => s.hash)).size + ' different of 10)')

  // Space pauses: the picture stands still and the state says so; Space again goes on. The
  // trace taken below still passes the replay, pause and all.
  const canvasHash = () => page.evaluate(() => {
    const c = document.getElementById('screen')
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data
    let hash = 0
    for (let i = 0; i < d.length; i += 4) hash = (hash * 31 + d[i] + d[i + 1] * 7 + d[i + 2] * 13) >>> 0
    return hash
  })
  await page.keyboard.press('Space')
  await new Promise((ok) => setTimeout(ok, 400))
  const pausedA = await canvasHash()
  await new Promise((ok) => setTimeout(ok, 1500))
  const pausedB = await canvasHash()
  const pausedState = await page.$eval('#state', (e) => e.textContent)
  await page.keyboard.press('Space')
  await new Promise((ok) => setTimeout(ok, 1500))
  const resumed = await canvasHash()
  const resumedState = await page.$eval('#state', (e) => e.textContent)
  check(pausedA === pausedB && pausedState.startsWith('paused') && resumed !== pausedB && resumedState.startsWith('playing'),
        'Space pauses (the picture stands still for 1.5 s: "' + pausedState + '") and Space goes on ("' + resumedState + '")')

  // Esc: noticed at the music's next sync command; the run ends through the abort.
  await page.keyboard.press('Escape')
  await page.waitForSelector('#state[data-state="ended"]', { timeout: 30000 })
  const stateText = await page.$eval('#state', (e) => e.textContent)
  check(stateText.includes('ended'), 'Esc ends it: "' + stateText + '"')

  const trace = await page.evaluate(() => window.retraceTrace || '')
  const tracePath = path.join(outDir, 'page-trace.txt')
  fs.writeFileSync(tracePath, trace)
  check(trace.trim().endsWith('E 255'), 'the page offers its trace, ending with the abort')
  // The jump takes effect where the row being rendered ends: the worklet renders a little ahead
  // of what is heard, so that row is the one the flow saw or, at most, the one after it.
  const lines = trace.split('\n')
  const jump = lines.indexOf('J 15')
  const rows = [...new Set(lines.slice(jump > 0 ? jump : lines.length).filter((l) => l.startsWith('S ')))]
  const before = lines.slice(0, Math.max(jump, 0)).filter((l) => l.startsWith('S ')).pop()
  const landed = rows.slice(0, 3).indexOf('S 15 0')
  check(jump > 0 && (landed === 1 || (landed === 2 && rows[0] === before)),
        `"1" jumps to position 15 where the row ends (${before}: then ${rows.slice(0, 3).join(', ')})`)
  const run = spawnSync(retrace, ['--replay', tracePath, '--data', webDir], { encoding: 'utf8' })
  const replay = (run.stdout || '') + (run.stderr || '')
  const replayOk = run.status === 0
  check(replayOk, 'the page\'s trace passes retrace --replay: ' + (run.stderr || '').trim().split('\n').pop())

  // The visitor's own files, through the file picker: a damaged song ends the run with the
  // player's message and status 255.
  const own = await browser.newPage()
  await own.goto(url.replace('?trace=1', ''))
  await own.waitForSelector('#state[data-state="ready"]', { timeout: 30000 })
  const damaged = path.join(outDir, 'damaged.xm')
  fs.writeFileSync(damaged, fs.readFileSync(path.join(webDir, 'vastsong.xm')).subarray(0, 100))
  await (await own.$('#files')).uploadFile(damaged, path.join(webDir, 'vastel.dat'))
  await own.click('#start')
  await own.waitForSelector('#state[data-state="ended"]', { timeout: 30000 })
  const ownText = await own.$eval('#console', (e) => e.textContent)
  check(ownText.includes('music player') && (await own.$eval('#state', (e) => e.textContent)).includes('255'),
        'picked files are played: a damaged song ends with "' + ownText.split('\n').find((l) => l.includes('music player')) + '"')
  await own.close()

  const stats = await page.evaluate(() => window.retraceStats)
  const task = cpuAfter.TaskDuration - cpuBefore.TaskDuration
  console.log(`cost: tab main thread busy ${(100 * task / wall).toFixed(1)} %, all browser processes ` +
              `${(100 * browserCpu / wall).toFixed(1)} % of one core over ${wall.toFixed(1)} s, ` +
              `${(frames / wall).toFixed(1)} animation frames/s`)
  console.log(`sync: ${stats.rows} rows raised, on average ${(stats.lateSum / stats.rows).toFixed(2)} ms ` +
              `after they became audible, at most ${stats.lateMax.toFixed(2)} ms`)
  console.log('screenshots and trace in ' + outDir)
} finally {
  await browser.close()
  server.close()
}
console.log(`${12 - failures} passed, ${failures} failed`)
process.exit(failures ? 1 : 0)
