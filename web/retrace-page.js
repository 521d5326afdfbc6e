// The page around the engine: what the browser must have, everything the run needs fetched with
// its progress before the click, the music worklet (or, without a sound output, its silent
// stand-in in a worker), one engine instance a run (play again makes another), the canvas
// scan-out of screen through the colour table at every animation frame, the keys into the
// demonstration's key queue, the viewer (pause, volume, seeking), full screen, the link to a
// moment (#t=1:30 or ?start=1:30) and the trace download of ?trace=1. The controls on the
// picture are retrace-controls.js.
'use strict'

const $ = (id) => document.getElementById(id)
const params = new URLSearchParams(location.search)
const traceWanted = params.get('trace') === '1'
const own = {}              // files the visitor picked or dropped, by their data-file name
const assets = {}           // the fetched files, by name
let running = false
let engine = null           // the running instance (createRetrace, from retrace.js)
let wasmModule = null       // retrace.wasm, compiled once at load
let audio = null
let node = null
let gain = null
let silent = null           // the worker that plays on its own clock when there is no sound output
let workletUrl = ''
// The page's own viewer: pause, the volume of what is heard, whether the run is silent.
const viewer = { paused: false, volume: 100, muted: false, silent: false }
window.retraceViewer = viewer

function setState(state, text) {
  $('state').dataset.state = state
  $('state').textContent = text || state
}

function printConsole(text) { $('console').textContent += text + '\n' }
const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms))

// Timing figures: how late each row was raised after its first sample was heard, when a palette
// flash was first drawn after it was heard, the retrace of every frame drawn, the time from the
// click to the first picture.
const retraceStats = { rows: 0, lateSum: 0, lateMax: 0, animationFrames: 0, flashes: [], shown: [],
                       clickMs: 0, firstPictureMs: -1 }
window.retraceStats = retraceStats
let flashHeardMs = -1   // the palette flash heard and not yet drawn

// --- what the browser must have ---
function missingFeature() {
  if (location.protocol === 'file:')
    return 'This page was opened from a file. Browsers run WebAssembly and audio worklets only for pages ' +
           'served over HTTP: in the folder of index.html run "python3 -m http.server 8000" and open ' +
           'http://localhost:8000/ (any web server will do).'
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function')
    return 'This browser has no WebAssembly, which the demonstration runs on. A current Firefox, Chromium, ' +
           'Chrome, Edge or Safari plays it.'
  if (!window.AudioContext || !window.AudioWorkletNode)
    return 'This browser has no AudioWorklet (or the page is not served from a secure origin), which ' +
           'plays the music. A current Firefox, Chromium, Chrome, Edge or Safari plays it.'
  return ''
}

// --- loading: every file the run needs, before the click, with the bytes shown ---
const PRELOAD = ['retrace.wasm', 'retrace.js', 'libopenmpt.worklet.js', 'retrace.worklet.js', 'vastel.dat', 'vastsong.xm']

function bytes(n) { return n.toLocaleString('en-US') + ' bytes' }

async function fetchAll() {
  const got = {}, total = {}
  const sum = (o) => Object.values(o).reduce((a, b) => a + b, 0)
  const show = () => {
    const done = sum(got), all = Math.max(sum(total), done)
    $('progress').value = all ? done / all : 0
    $('loaded').textContent = 'loaded ' + bytes(done) + ' of ' + bytes(all)
  }
  await Promise.all(PRELOAD.map(async (name) => {
    const response = await fetch(name)
    if (!response.ok) throw new Error('cannot load ' + name + ' (' + response.status + ')')
    total[name] = Number(response.headers.get('Content-Length')) || 0
    got[name] = 0
    const parts = []
    const reader = response.body.getReader()
    for (;;) {
      const { done, value } = await reader.read()
      if (done) break
      parts.push(value)
      got[name] += value.length
      total[name] = Math.max(total[name], got[name])
      show()
    }
    assets[name] = await new Blob(parts).arrayBuffer()
  }))
  show()
}

const blobUrl = (data, type) => URL.createObjectURL(new Blob([data], { type }))

async function prepare() {
  const why = missingFeature()
  if (why) {
    $('notice').textContent = why
    $('start').textContent = 'cannot start'
    $('loaded').textContent = ''
    setState('unsupported', 'cannot start here')
    return
  }
  try {
    await fetchAll()
    wasmModule = await WebAssembly.compile(assets['retrace.wasm'])
    // The worklet imports libopenmpt from the copy fetched here.
    const lib = blobUrl(assets['libopenmpt.worklet.js'], 'text/javascript')
    workletUrl = blobUrl(new TextDecoder().decode(assets['retrace.worklet.js'])
      .replace("'./libopenmpt.worklet.js'", JSON.stringify(lib)), 'text/javascript')
    await new Promise((ok, fail) => {
      const script = document.createElement('script')
      script.src = blobUrl(assets['retrace.js'], 'text/javascript')
      script.onload = ok
      script.onerror = () => fail(new Error('the engine does not load'))
      document.body.append(script)
    })
    await prepareAudio()
  } catch (error) {
    setState('failed', 'failed: ' + error.message)
    $('loaded').textContent = error.message
    return
  }
  $('start').disabled = false
  $('start').textContent = linkStart() ? 'start at ' + linkStart() : 'start'
  setState('ready')
}

// The audio context made at load: it stays suspended until the click resumes it.
async function prepareAudio() {
  try {
    audio = new AudioContext()
    await audio.audioWorklet.addModule(workletUrl)
    node = new AudioWorkletNode(audio, 'retrace-music', { numberOfInputs: 0, outputChannelCount: [2] })
    gain = audio.createGain()
    node.connect(gain).connect(audio.destination)
    node.port.onmessage = (e) => musicMessage(e.data, audibleAt(e.data.frame / audio.sampleRate))
  } catch (error) {
    console.warn('no audio output: ' + error.message)
    audio = null
  }
}

// The performance.now() time at which a sample at this audio-context time is heard: the output
// timestamp pairs the context time being heard now with its performance time, which takes the
// output latency into account; without one, the context's own latency figures stand in.
function audibleAt(contextTime) {
  const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null
  if (stamp && stamp.performanceTime > 0)
    return stamp.performanceTime + (contextTime - stamp.contextTime) * 1000
  const latency = (audio.outputLatency || 0) + (audio.baseLatency || 0)
  return performance.now() + (contextTime - audio.currentTime + latency) * 1000
}

function musicMessage(m, audibleMs) {
  if (!engine) return
  if (m.cmd === 'row') engine._web_music_row(m.order, m.pattern, m.row, audibleMs)
  else if (m.cmd === 'err') engine._web_music_failed()
}

// Without a sound output the worklet's player runs in a worker on the worker's clock.
function startSilent() {
  viewer.silent = true
  silent = new Worker('retrace-silent.js', { type: 'module' })
  silent.postMessage({ cmd: 'init', url: workletUrl })
  silent.onmessage = (e) => musicMessage(e.data, e.data.at - performance.timeOrigin)
}

const musicPort = () => (silent || node.port)

// The engine's callbacks, for one run.
function engineOptions() {
  return {
    print: printConsole,
    printErr: (text) => { printConsole(text); console.error(text) },
    instantiateWasm(imports, ready) {
      WebAssembly.instantiate(wasmModule, imports).then((instance) => ready(instance, wasmModule))
      return {}
    },
    retraceEnded: ended,
    // An end before the run began (a link's start the song does not have).
    onExit(status) { if (running) ended(status) },
    retraceRowRaised(audibleMs, palette) {
      const late = performance.now() - audibleMs
      retraceStats.rows++
      retraceStats.lateSum += late
      retraceStats.lateMax = Math.max(retraceStats.lateMax, late)
      if (palette && flashHeardMs < 0) flashHeardMs = audibleMs
    },
    // The player's side in the page (src/player/web_player.cpp calls these).
    retraceMusic: {
      load(buffer) { musicPort().postMessage({ cmd: 'load', data: buffer }, [buffer]) },
      play(order, row, delay) { musicPort().postMessage({ cmd: 'play', order, row, delay }) },
      jump(order) { musicPort().postMessage({ cmd: 'jump', order }) },
      stop() { musicPort().postMessage({ cmd: 'stop' }) },
      unload() { musicPort().postMessage({ cmd: 'unload' }) },
      rate() { return silent ? 48000 : audio.sampleRate },
      silent() { return silent !== null },
    },
  }
}

// "#t=1:30" or "?start=1:30": where the run starts ('' from the beginning).
function linkStart() {
  const hash = /(?:^#|&)t=([^&]*)/.exec(location.hash)
  return hash ? decodeURIComponent(hash[1]) : (params.get('start') || '')
}

async function dataFile(name) {
  if (own[name]) return new Uint8Array(await own[name].arrayBuffer())
  return new Uint8Array(assets[name])
}

async function start() {
  if (running || !wasmModule) return
  running = true
  retraceStats.clickMs = performance.now()
  retraceStats.firstPictureMs = -1
  $('start').disabled = true
  $('again').hidden = true
  setState('starting')
  // A sound output that does not start within a second (no device): the run plays silently.
  // The engine's instance is made meanwhile.
  const made = createRetrace(engineOptions())
  let sound = false
  if (audio) {
    await Promise.race([audio.resume().catch(() => {}), sleep(1000)])
    sound = audio.state === 'running'
  }
  if (!sound && !silent) startSilent()
  let files
  try {
    files = await Promise.all([dataFile('vastel.dat'), dataFile('vastsong.xm')])
    engine = await made
  } catch (error) {
    setState('failed', 'failed: ' + error.message)
    running = false
    return
  }
  engine.FS.mkdir('/data')
  engine.FS.writeFile('/data/vastel.dat', files[0])
  engine.FS.writeFile('/data/vastsong.xm', files[1])
  $('welcome').hidden = true
  viewer.paused = false
  if (window.retraceControls) window.retraceControls.started()
  showViewer()
  if (viewer.silent) toast('no sound output: playing silently on the page\'s own clock', 5000)
  requestAnimationFrame(animationFrame)
  const args = traceWanted ? ['--trace'] : []
  if (linkStart()) args.push('--start', linkStart())
  engine.callMain(args)
}

function ended(status) {
  running = false
  setState('ended', 'ended (status ' + status + ')')
  if (document.fullscreenElement) document.exitFullscreen()
  if (audio && audio.state === 'running') audio.suspend()
  if (traceWanted) offerTrace()
  $('again').hidden = false
  if (window.retraceControls) window.retraceControls.ended()
}

// --- picture: screen through the colour table, at the browser's refresh ---
const canvas = $('screen')
const context2d = canvas.getContext('2d', { alpha: false })
const image = context2d.createImageData(320, 200)
const pixels = new Uint32Array(image.data.buffer)
const colours = new Uint32Array(256)

function animationFrame() {
  if (!running) return
  retraceStats.animationFrames++
  // The rows heard by now first, so that their colour changes are in this picture.
  engine._web_raise_audible_rows()
  const heap = engine.HEAPU8
  const table = engine._web_colour_table()
  const screen = engine._web_screen()
  for (let i = 0; i < 256; i++) {
    const r = heap[table + 3 * i] & 63, g = heap[table + 3 * i + 1] & 63, b = heap[table + 3 * i + 2] & 63
    colours[i] = 0xff000000 | (((b * 255 / 63) | 0) << 16) | (((g * 255 / 63) | 0) << 8) | ((r * 255 / 63) | 0)
  }
  for (let i = 0; i < 64000; i++) pixels[i] = colours[heap[screen + i]]
  context2d.putImageData(image, 0, 0)
  const now = performance.now()
  if (retraceStats.firstPictureMs < 0 && engine._web_retrace() > 0) retraceStats.firstPictureMs = now - retraceStats.clickMs
  if (flashHeardMs >= 0) {
    retraceStats.flashes.push(now - flashHeardMs)
    flashHeardMs = -1
  }
  if (!engine._web_seeking() && retraceStats.shown.length < 100000) retraceStats.shown.push(engine._web_retrace())
  if (window.retraceControls) window.retraceControls.frame()
  requestAnimationFrame(animationFrame)
}

// --- keys: DOS console codes, as the window sends them ---
// Keys without a character: 0, then the PC scan code. F1, F12 and the browser's own shortcuts
// (with Ctrl, Alt or Meta) stay with the browser, as the window keeps its own keys.
const scanCodes = {
  F2: 60, F3: 61, F4: 62, F5: 63, F6: 64, F7: 65, F8: 66, F9: 67, F10: 68,
  Home: 71, ArrowUp: 72, PageUp: 73, ArrowLeft: 75, ArrowRight: 77, End: 79, ArrowDown: 80,
  PageDown: 81, Insert: 82, Delete: 83,
}
const controlCodes = { Escape: 27, Enter: 13, Backspace: 8, Tab: 9 }
// Letters a Finnish or German keyboard types that code page 437 has.
const cp437Letters = { 'ä': 0x84, 'Ä': 0x8e, 'ö': 0x94, 'Ö': 0x99, 'å': 0x86, 'Å': 0x8f, 'ü': 0x81, 'Ü': 0x9a,
  'é': 0x82, 'É': 0x90, 'ß': 0xe1 }
// Keys the browser keeps outside full screen: Tab moves between the page's controls.
const browserKeys = { Tab: 'the next control' }
const controlKeys = [' ', 'Enter']

function dosCodes(e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return []
  if (e.key in browserKeys && !document.fullscreenElement) return []
  if (e.key in controlCodes) return [controlCodes[e.key]]
  if (e.key in scanCodes) return [0, scanCodes[e.key]]
  if (e.key in cp437Letters) return [cp437Letters[e.key]]
  if (e.key.length === 1 && e.key.charCodeAt(0) >= 32 && e.key.charCodeAt(0) < 127) return [e.key.charCodeAt(0)]
  return []
}

// --- the viewer, the page's own (its keys never reach the demonstration's key queue) ---
function showViewer() {
  const parts = [viewer.paused ? 'paused' : 'playing']
  if (viewer.silent) parts.push('silent')
  if (viewer.muted) parts.push('muted')
  else if (viewer.volume < 100) parts.push('volume ' + viewer.volume)
  setState(viewer.paused ? 'paused' : 'playing', parts.join(', '))
  if (window.retraceControls) window.retraceControls.viewerChanged()
}

function toast(text, ms) {
  if (window.retraceControls) window.retraceControls.toast(text, ms)
}

function setPaused(on) {
  if (!running) return
  viewer.paused = on
  // The music holds its place; the flow holds in its next retrace wait.
  if (silent) silent.postMessage({ cmd: 'pause', on })
  else if (on) audio.suspend()
  engine._web_set_paused(on ? 1 : 0)
  if (!on && !silent) audio.resume()
  showViewer()
}

function setVolume(volume, muted) {
  viewer.volume = Math.max(0, Math.min(100, volume))
  viewer.muted = muted
  if (gain) gain.gain.value = muted ? 0 : viewer.volume / 100
  showViewer()
  toast(muted ? 'muted' : 'volume ' + viewer.volume, 2000)
}

// A seek, as the window's: to the start of scene `scene` (1..21), or to a time of the music (ms);
// the run starts over and fast-forwards exactly there.
function seekTo(scene) {
  if (!running) return
  engine._web_seek_scene(Math.max(1, Math.min(21, scene)))
  toast('seeking', 1000)
}

function seekTime(ms) {
  if (!running) return
  engine._web_seek_time(Math.max(0, ms))
  toast('seeking', 1000)
}

// The scene before or after the one playing (or asked for last).
let sceneAsked = 0
function stepScene(step) {
  if (!running) return
  const from = engine._web_seeking() && sceneAsked ? sceneAsked : engine._web_scene() || 1
  sceneAsked = Math.max(1, Math.min(21, from + step))
  seekTo(sceneAsked)
}

// Esc while paused ends the run at once, as closing the window does.
function endNow() {
  if (running) engine._web_close()
}

function viewerKey(e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return false
  if (e.key === ' ' || e.key === 'Pause') setPaused(!viewer.paused)
  else if (e.key === 'ArrowUp' || e.key === '+') setVolume(viewer.volume + 10, false)
  else if (e.key === 'ArrowDown' || e.key === '-') setVolume(viewer.volume - 10, false)
  else if (e.key === 'm' || e.key === 'M') setVolume(viewer.volume, !viewer.muted)
  else if (e.key === 'ArrowLeft' || e.key === 'PageUp') stepScene(-1)
  else if (e.key === 'ArrowRight' || e.key === 'PageDown') stepScene(1)
  else if (e.key === 'Home') seekTo(1)
  else if (e.key === 'Escape' && viewer.paused) endNow()
  else return false
  return true
}

document.addEventListener('keydown', (e) => {
  if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) { e.preventDefault(); toggleFullscreen(); return }
  if (!running) return
  // A focused control keeps its own keys outside full screen: a button Space and Enter, the
  // timeline and the volume their arrows.
  const control = e.target.closest && e.target.closest('button, input')
  if (control && !document.fullscreenElement && (controlKeys.includes(e.key) || control.type === 'range')) return
  if (viewerKey(e)) { e.preventDefault(); return }
  const codes = dosCodes(e)
  if (!codes.length) return
  e.preventDefault()
  for (const code of codes) engine._web_push_key(code)
})

// --- full screen: the browser keeps Esc for leaving it unless the keyboard is locked ---
function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen()
  else $('stage').requestFullscreen().catch(() => {})
}
document.addEventListener('fullscreenchange', () => {
  if (!navigator.keyboard) return
  if (document.fullscreenElement) navigator.keyboard.lock(['Escape']).catch(() => {})
  else navigator.keyboard.unlock()
})
$('fullscreen').addEventListener('click', toggleFullscreen)
$('stage').addEventListener('dblclick', (e) => { if (e.target === canvas) toggleFullscreen() })

// --- the visitor's own data files ---
function takeFiles(files) {
  for (const f of files) {
    const name = f.name.toLowerCase()
    if (name.endsWith('.dat')) own['vastel.dat'] = f
    else if (name.endsWith('.xm')) own['vastsong.xm'] = f
  }
  $('chosen').textContent = Object.entries(own).map(([k, f]) => k + ': ' + f.name).join(', ')
}
$('files').addEventListener('change', (e) => takeFiles(e.target.files))
$('welcome').addEventListener('dragover', (e) => { e.preventDefault(); $('welcome').classList.add('dragging') })
$('welcome').addEventListener('dragleave', () => $('welcome').classList.remove('dragging'))
$('welcome').addEventListener('drop', (e) => {
  e.preventDefault()
  $('welcome').classList.remove('dragging')
  takeFiles(e.dataTransfer.files)
})
$('start').addEventListener('click', start)
$('again').addEventListener('click', start)

// --- ?trace=1: the trace lines, collected in memory, as a download ---
function offerTrace() {
  const text = new TextDecoder().decode(engine.FS.readFile('/retrace-trace.txt'))
  window.retraceTrace = text
  const link = document.createElement('a')
  link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }))
  link.download = 'retrace-trace.txt'
  link.textContent = 'download the trace'
  $('download').replaceChildren(link)
}

// --- offline: the service worker caches the page once it has been visited ---
if ('serviceWorker' in navigator && location.protocol !== 'file:')
  navigator.serviceWorker.register('sw.js').catch((error) => console.warn('no offline copy: ' + error.message))

prepare()
