// The music without a sound output (the browser's audio context stays suspended): the worklet's
// player (retrace.worklet.js) in a worker, rendering on the worker's own clock what an output
// would have played, so that the rows come on time and the run is the same, only silent. The
// worklet's globals are stood in for: its port is the worker's, its frame count is this clock's.
'use strict'

const RATE = 48000
const QUANTUM = 128
// Rendered this far ahead of the clock, as an output's buffer is: each row reaches the page
// before it is due, and the page raises it at the animation frame where it is.
const LEAD_MS = 40
let processor = null
let startMs = 0         // performance.now() at frame 0
let pausedAt = -1       // performance.now() the pause began, -1 while playing

globalThis.sampleRate = RATE
globalThis.currentFrame = 0
globalThis.AudioWorkletProcessor = class {
  constructor() {
    // A row's frame as the page's clock: when it would have been heard.
    this.port = {
      postMessage: (m) => postMessage(m.cmd === 'row' ? { ...m, at: performance.timeOrigin + startMs + m.frame * 1000 / RATE } : m),
      onmessage: null,
    }
  }
}
globalThis.registerProcessor = (name, Processor) => { processor = new Processor() }

const pending = []
onmessage = (e) => {
  const m = e.data
  if (m.cmd === 'init') start(m.url)
  else if (m.cmd === 'pause') {
    if (m.on && pausedAt < 0) pausedAt = performance.now()
    if (!m.on && pausedAt >= 0) { startMs += performance.now() - pausedAt; pausedAt = -1 }
  } else if (processor) processor.port.onmessage({ data: m })
  else pending.push(m)
}

const left = new Float32Array(QUANTUM), right = new Float32Array(QUANTUM)
function render() {
  if (pausedAt < 0) {
    const due = Math.floor((performance.now() + LEAD_MS - startMs) * RATE / 1000)
    while (currentFrame + QUANTUM <= due) {
      processor.process([], [[left, right]])
      globalThis.currentFrame += QUANTUM
    }
  }
  setTimeout(render, 5)
}

// The worklet's script as the page fetched it.
function start(url) {
  import(url).then(() => {
    startMs = performance.now()
    for (const m of pending) processor.port.onmessage({ data: m })
    render()
  })
}
