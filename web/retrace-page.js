// The page around the engine: the start button and the data files, the music worklet, the
// canvas scan-out of screen through the colour table at every animation frame, the keys into
// the demonstration's key queue, full screen, and the trace download of ?trace=1.
'use strict'

const $ = (id) => document.getElementById(id)
const params = new URLSearchParams(location.search)
const traceWanted = params.get('trace') === '1'
const own = {}              // files the visitor picked or dropped, by their data-file name
let running = false
let audio = null
let node = null
let gain = null
// The page's own viewer keys: pause, and the volume of what is heard.
const viewer = { paused: false, volume: 100, muted: false }
window.retraceViewer = viewer

function setState(state, text) {
  $('state').dataset.state = state
  $('state').textContent = text || state
}

function printConsole(text) { $('console').textContent += text + '\n' }

// Timing of the sync: how late each row was raised after its first sample was heard.
const retraceStats = { rows: 0, lateSum: 0, lateMax: 0, animationFrames: 0 }
window.retraceStats = retraceStats

var Module = {
  print: printConsole,
  printErr: (text) => { printConsole(text); console.error(text) },
  onRuntimeInitialized() {
    $('start').disabled = false
    $('start').textContent = 'start'
    setState('ready')
  },
  retraceEnded(status) {
    running = false
    setState('ended', 'ended (status ' + status + ')')
    if (document.fullscreenElement) document.exitFullscreen()
    if (audio) audio.close()
    if (traceWanted) offerTrace()
  },
  retraceRowRaised(audibleMs) {
    const late = performance.now() - audibleMs
    retraceStats.rows++
    retraceStats.lateSum += late
    retraceStats.lateMax = Math.max(retraceStats.lateMax, late)
  },
  // The player's side in the page (src/player/web_player.cpp calls these).
  retraceMusic: {
    load(buffer) { node.port.postMessage({ cmd: 'load', data: buffer }, [buffer]) },
    play() { node.port.postMessage({ cmd: 'play' }) },
    jump(order) { node.port.postMessage({ cmd: 'jump', order }) },
    stop() { node.port.postMessage({ cmd: 'stop' }) },
    rate() { return audio.sampleRate },
  },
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

async function startAudio() {
  audio = new AudioContext()
  await audio.audioWorklet.addModule('retrace.worklet.js')
  node = new AudioWorkletNode(audio, 'retrace-music', { numberOfInputs: 0, outputChannelCount: [2] })
  gain = audio.createGain()
  node.connect(gain).connect(audio.destination)
  node.port.onmessage = (e) => {
    const m = e.data
    if (m.cmd === 'row') Module._web_music_row(m.order, m.pattern, m.row, audibleAt(m.frame / audio.sampleRate))
    else if (m.cmd === 'err') Module._web_music_failed()
  }
  await audio.resume()
}

async function dataFile(name) {
  if (own[name]) return new Uint8Array(await own[name].arrayBuffer())
  const response = await fetch(name)
  if (!response.ok) throw new Error('cannot load ' + name + ' (' + response.status + ')')
  return new Uint8Array(await response.arrayBuffer())
}

async function start() {
  if (running) return
  running = true
  $('start').disabled = true
  setState('starting')
  try {
    const audioReady = startAudio()   // inside the click: the browser lets it play
    const [archive, song] = await Promise.all([dataFile('vastel.dat'), dataFile('vastsong.xm')])
    await audioReady
    FS.mkdir('/data')
    FS.writeFile('/data/vastel.dat', archive)
    FS.writeFile('/data/vastsong.xm', song)
  } catch (error) {
    setState('failed', 'failed: ' + error.message)
    running = false
    return
  }
  $('welcome').hidden = true
  setState('playing')
  requestAnimationFrame(scanOut)
  Module.callMain(traceWanted ? ['--trace'] : [])
}

// --- picture: screen through the colour table, at the browser's refresh ---
const canvas = $('screen')
const context2d = canvas.getContext('2d', { alpha: false })
const image = context2d.createImageData(320, 200)
const pixels = new Uint32Array(image.data.buffer)
const colours = new Uint32Array(256)

function scanOut() {
  if (!running) return
  retraceStats.animationFrames++
  const heap = Module.HEAPU8
  const table = Module._web_colour_table()
  const screen = Module._web_screen()
  for (let i = 0; i < 256; i++) {
    const r = heap[table + 3 * i] & 63, g = heap[table + 3 * i + 1] & 63, b = heap[table + 3 * i + 2] & 63
    colours[i] = 0xff000000 | (((b * 255 / 63) | 0) << 16) | (((g * 255 / 63) | 0) << 8) | ((r * 255 / 63) | 0)
  }
  for (let i = 0; i < 64000; i++) pixels[i] = colours[heap[screen + i]]
  context2d.putImageData(image, 0, 0)
  requestAnimationFrame(scanOut)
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

function dosCodes(e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return []
  if (e.key in controlCodes) return [controlCodes[e.key]]
  if (e.key in scanCodes) return [0, scanCodes[e.key]]
  if (e.key in cp437Letters) return [cp437Letters[e.key]]
  if (e.key.length === 1 && e.key.charCodeAt(0) >= 32 && e.key.charCodeAt(0) < 127) return [e.key.charCodeAt(0)]
  return []
}

// --- the viewer keys, the page's own (they never reach the demonstration's key queue) ---
function showViewer() {
  const parts = ['playing']
  if (viewer.paused) parts[0] = 'paused'
  if (viewer.muted) parts.push('muted')
  else if (viewer.volume < 100) parts.push('volume ' + viewer.volume)
  setState(viewer.paused ? 'paused' : 'playing', parts.join(', '))
}

function setPaused(on) {
  viewer.paused = on
  // The music holds its place with the audio context; the flow holds in its next retrace wait.
  if (on) audio.suspend()
  Module._web_set_paused(on ? 1 : 0)
  if (!on) audio.resume()
  showViewer()
}

function setVolume(volume, muted) {
  viewer.volume = Math.max(0, Math.min(100, volume))
  viewer.muted = muted
  gain.gain.value = muted ? 0 : viewer.volume / 100
  showViewer()
}

function viewerKey(e) {
  if (e.ctrlKey || e.altKey || e.metaKey) return false
  if (e.key === ' ' || e.key === 'Pause') setPaused(!viewer.paused)
  else if (e.key === 'ArrowUp' || e.key === '+') setVolume(viewer.volume + 10, false)
  else if (e.key === 'ArrowDown' || e.key === '-') setVolume(viewer.volume - 10, false)
  else if (e.key === 'm' || e.key === 'M') setVolume(viewer.volume, !viewer.muted)
  else return false
  return true
}

document.addEventListener('keydown', (e) => {
  if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) { e.preventDefault(); toggleFullscreen(); return }
  if (!running) return
  if (viewerKey(e)) { e.preventDefault(); return }
  const codes = dosCodes(e)
  if (!codes.length) return
  e.preventDefault()
  for (const code of codes) Module._web_push_key(code)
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
$('stage').addEventListener('dblclick', toggleFullscreen)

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

// --- ?trace=1: the trace lines, collected in memory, as a download ---
function offerTrace() {
  const text = new TextDecoder().decode(FS.readFile('/retrace-trace.txt'))
  window.retraceTrace = text
  const link = document.createElement('a')
  link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }))
  link.download = 'retrace-trace.txt'
  link.textContent = 'download the trace'
  $('download').replaceChildren(link)
}
