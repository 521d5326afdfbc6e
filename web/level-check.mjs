// The page's music as loud as the native program's: the first minute of the built-in song through
// libopenmpt with the worklet's render settings (retrace.worklet.js), against the native WAV of
// the same minute (retrace --headless --wav --end 1:00). Their RMS levels must agree within
// 0.5 dB. Usage: node level-check.mjs SONG NATIVE_WAV
import fs from 'node:fs'
import libopenmptPromise from './node_modules/chiptune3/libopenmpt.worklet.js'

const [songPath, wavPath] = process.argv.slice(2)
if (!songPath || !wavPath) {
  console.error('usage: node level-check.mjs SONG NATIVE_WAV')
  process.exit(2)
}

// The worklet's settings, read from its source so that the check follows it.
const worklet = fs.readFileSync(new URL('./retrace.worklet.js', import.meta.url), 'utf8')
const param = (name) => Number(new RegExp(name + ', (-?\\d+)\\)').exec(worklet)[1])
const params = { 1: param('RENDER_PARAM_MASTERGAIN_MILLIBEL'), 2: param('RENDER_PARAM_STEREO_SEPARATION'),
  3: param('RENDER_PARAM_INTERPOLATION') }

function rmsDb(sum, count) { return 10 * Math.log10(sum / count) }

// The native WAV: 16-bit stereo PCM after a 44-byte header.
const wav = fs.readFileSync(wavPath)
const rate = wav.readUInt32LE(24)
let nativeSum = 0
const nativeCount = (wav.length - 44) >> 1
for (let i = 44; i + 1 < wav.length; i += 2) nativeSum += (wav.readInt16LE(i) / 32768) ** 2

const openmpt = await libopenmptPromise()
const song = fs.readFileSync(songPath)
const file = openmpt._malloc(song.length)
openmpt.HEAPU8.set(song, file)
const module = openmpt._openmpt_module_create_from_memory(file, song.length, 0, 0, 0)
for (const [k, v] of Object.entries(params)) openmpt._openmpt_module_set_render_param(module, Number(k), v)
const CHUNK = 4096
const left = openmpt._malloc(4 * CHUNK), right = openmpt._malloc(4 * CHUNK)
let pageSum = 0, pageCount = 0
for (let frames = nativeCount / 2; frames > 0;) {
  const got = openmpt._openmpt_module_read_float_stereo(module, rate, Math.min(CHUNK, frames), left, right)
  if (got === 0) break
  for (const buffer of [left, right])
    for (const x of openmpt.HEAPF32.subarray(buffer / 4, buffer / 4 + got)) pageSum += Math.min(1, Math.max(-1, x)) ** 2
  pageCount += 2 * got
  frames -= got
}
const native = rmsDb(nativeSum, nativeCount), page = rmsDb(pageSum, pageCount)
const ok = Math.abs(native - page) < 0.5
console.log(`${ok ? 'ok  ' : 'FAIL'} the page's music level ${page.toFixed(2)} dB RMS, the native WAV's ${native.toFixed(2)} dB ` +
            `(${(page - native).toFixed(2)} dB apart, gain ${params[1]} mB)`)
process.exit(ok ? 0 : 1)
