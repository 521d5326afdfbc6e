// The page's music player: libopenmpt (from the chiptune3 package) in an audio worklet, playing
// the module copy whose W cells are cleared. It reports every row it starts with the frame of
// the audio context at which the row's first sample lies, so the page can raise the row when it
// is heard, and it applies a jump only where the playing row ends, as the demonstration asks.
// The same file runs in retrace-silent.js's worker when the page has no sound output.
import libopenmptPromise from './libopenmpt.worklet.js'

let openmpt = null
let ready = libopenmptPromise().then((m) => { openmpt = m })

const CHUNK = 16          // frames per read: a row's start is placed within this many frames
const RENDER_PARAM_MASTERGAIN_MILLIBEL = 1
const RENDER_PARAM_STEREO_SEPARATION = 2
const RENDER_PARAM_INTERPOLATION = 3

class RetraceMusic extends AudioWorkletProcessor {
  constructor() {
    super()
    this.module = 0
    this.left = 0
    this.right = 0
    this.playing = false
    this.jump = -1
    this.lastOrder = -1
    this.lastRow = -1
    this.startFrame = 0     // the context frame the first row plays at (a seek's landing)
    // Messages are handled in order, each once libopenmpt has loaded.
    this.port.onmessage = (e) => { ready = ready.then(() => this.message(e.data)) }
  }

  message(m) {
    if (m.cmd === 'load') this.load(m.data)
    else if (m.cmd === 'play') this.play(m.order, m.row, m.delay)
    else if (m.cmd === 'jump') this.jump = m.order
    else if (m.cmd === 'stop') { this.playing = false; this.jump = -1 }
    else if (m.cmd === 'unload') this.unload()
  }

  // From row `row` of order position `order`, after `delay` seconds of silence.
  play(order, row, delay) {
    if (!this.module) return
    openmpt._openmpt_module_set_position_order_row(this.module, order, row)
    this.playing = true
    this.jump = -1
    this.lastOrder = this.lastRow = -1
    this.startFrame = currentFrame + Math.round(delay * sampleRate)
  }

  load(buffer) {
    this.unload()
    const bytes = new Uint8Array(buffer)
    const file = openmpt._malloc(bytes.length)
    openmpt.HEAPU8.set(bytes, file)
    this.module = openmpt._openmpt_module_create_from_memory(file, bytes.length, 0, 0, 0)
    openmpt._free(file)
    if (!this.module) { this.port.postMessage({ cmd: 'err' }); return }
    openmpt._openmpt_module_set_repeat_count(this.module, -1)   // loops at its restart position
    openmpt._openmpt_module_set_render_param(this.module, RENDER_PARAM_STEREO_SEPARATION, 100)
    // As loud as the native player's output (its WAV).
    openmpt._openmpt_module_set_render_param(this.module, RENDER_PARAM_MASTERGAIN_MILLIBEL, 230)
    openmpt._openmpt_module_set_render_param(this.module, RENDER_PARAM_INTERPOLATION, 4)
    this.left = openmpt._malloc(4 * CHUNK)
    this.right = openmpt._malloc(4 * CHUNK)
  }

  unload() {
    this.playing = false
    if (this.module) openmpt._openmpt_module_destroy(this.module)
    if (this.left) openmpt._free(this.left)
    if (this.right) openmpt._free(this.right)
    this.module = this.left = this.right = 0
  }

  // A row started in the frames just read (at frame `at` of the context).
  rowStarted(order, row, at) {
    if (this.jump >= 0) {
      // The jump asked for during the previous row: this row is row 0 at that order position.
      order = this.jump
      row = 0
      this.jump = -1
      openmpt._openmpt_module_set_position_order_row(this.module, order, 0)
    }
    this.lastOrder = order
    this.lastRow = row
    const pattern = openmpt._openmpt_module_get_order_pattern(this.module, order)
    this.port.postMessage({ cmd: 'row', order, pattern, row, frame: at })
  }

  process(inputs, outputs) {
    if (!this.playing) return true
    const out = outputs[0]
    let offset = Math.max(0, Math.min(out[0].length, this.startFrame - currentFrame))
    for (; offset < out[0].length;) {
      // While a jump waits, read one frame at a time, so the old row stops where it ends.
      const want = Math.min(this.jump >= 0 ? 1 : CHUNK, out[0].length - offset)
      const got = openmpt._openmpt_module_read_float_stereo(this.module, sampleRate, want, this.left, this.right)
      if (got === 0) break
      out[0].set(openmpt.HEAPF32.subarray(this.left / 4, this.left / 4 + got), offset)
      out[1].set(openmpt.HEAPF32.subarray(this.right / 4, this.right / 4 + got), offset)
      const order = openmpt._openmpt_module_get_current_order(this.module)
      const row = openmpt._openmpt_module_get_current_row(this.module)
      if (order !== this.lastOrder || row !== this.lastRow) this.rowStarted(order, row, currentFrame + offset)
      offset += got
    }
    return true
  }
}

registerProcessor('retrace-music', RetraceMusic)
