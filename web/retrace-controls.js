// The controls on the picture, for pointer, touch and keyboard: shown on a tap, a pointer move
// or a focus and hidden 2 s after the last (they stay while paused or focused); play/pause, the
// scene before and after, the timeline (by time, with the scenes marked; a drag seeks where it
// is let go), volume and mute, whole-factor enlargement, full screen and end; the heads-up line
// (time, scene, position and row); "jump ahead" while the title takes the key "1"; the pause
// badge and short messages on the picture, in full screen too; play again at the end.
'use strict'

;(() => {
  const $ = (id) => document.getElementById(id)
  const stage = $('stage'), controls = $('controls'), timeline = $('timeline')
  const SCENES = 21
  const LAST_POSITION = 20, LAST_ROW = 62   // where the last scene ends
  let hideTimer = 0
  let toastTimer = 0
  let song = null          // rows per order position and seconds a row, read from the song's header
  let dragging = false

  // The song's order list and pattern lengths (an XM's header, as the engine reads it).
  function readSong(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    if (bytes.length < 336) return null
    const headerSize = view.getUint32(60, true)
    const length = view.getUint16(64, true), patterns = view.getUint16(70, true)
    const speed = view.getUint16(76, true) || 6, bpm = view.getUint16(78, true) || 125
    const orders = Array.from(bytes.subarray(80, 80 + Math.min(length, 256)))
    const rowsOf = []
    let at = 60 + headerSize
    for (let p = 0; p < patterns && at + 9 <= bytes.length; p++) {
      const length = view.getUint32(at, true)
      rowsOf.push(view.getUint16(at + 5, true))
      at += length + view.getUint16(at + 7, true)
    }
    const rows = orders.map((o) => rowsOf[o] || 64)
    const starts = [0]
    for (let i = 0; i < rows.length; i++) starts.push(starts[i] + rows[i])
    return { rows, starts, secondsPerRow: speed * 2.5 / bpm }
  }

  async function songNow() {
    song = readSong(await dataFile('vastsong.xm'))
    drawMarks()
  }

  const rowIndex = (position, row) => (song ? song.starts[Math.min(position, song.rows.length)] + row : position * 64 + row)
  const lastRowIndex = () => rowIndex(LAST_POSITION, LAST_ROW)
  const time = (seconds) => {
    const s = Math.max(0, Math.floor(seconds))
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0')
  }

  function drawMarks() {
    const marks = $('marks')
    marks.replaceChildren()
    for (let scene = 2; scene <= SCENES; scene++) {
      const mark = document.createElement('span')
      mark.style.left = (100 * rowIndex(scene - 1, 0) / lastRowIndex()) + '%'
      mark.title = 'scene ' + scene
      marks.append(mark)
    }
  }

  // The timeline's value (0..1000) as a scene and a row of its order position.
  function seekTarget(value) {
    const index = Math.round(value / 1000 * lastRowIndex())
    let position = 0
    while (position < LAST_POSITION && rowIndex(position + 1, 0) <= index) position++
    return { scene: position + 1, row: index - rowIndex(position, 0) }
  }

  function show() {
    if (controls.hidden) return
    controls.classList.remove('hidden')
    clearTimeout(hideTimer)
    hideTimer = setTimeout(hide, 2000)
  }
  function hide() {
    if (window.retraceViewer.paused || dragging || controls.contains(document.activeElement)) {
      hideTimer = setTimeout(hide, 2000)
      return
    }
    controls.classList.add('hidden')
  }

  stage.addEventListener('pointermove', (e) => { if (e.pointerType === 'mouse') show() })
  stage.addEventListener('pointerdown', show)
  controls.addEventListener('focusin', show)

  function toast(text, ms) {
    const t = $('toast')
    t.textContent = text
    t.hidden = false
    clearTimeout(toastTimer)
    toastTimer = setTimeout(() => { t.hidden = true }, ms || 2000)
  }

  function viewerChanged() {
    const v = window.retraceViewer
    $('play').textContent = v.paused ? '▶' : '❚❚'
    $('play').setAttribute('aria-label', v.paused ? 'play' : 'pause')
    $('mute').textContent = v.muted ? 'unmute' : 'mute'
    $('volume').value = v.volume
    $('badge').textContent = 'PAUSED'
    $('badge').hidden = !v.paused
    if (v.paused) show()
  }

  // At each animation frame: the heads-up line, the timeline and the title's jump control.
  let lastHud = ''
  function frame() {
    const where = engine._web_music_where()
    const position = where >> 8, row = where & 255
    const scene = engine._web_scene()
    const seeking = engine._web_seeking()
    const index = rowIndex(position, row)
    if (!dragging && !seeking) timeline.value = Math.round(1000 * Math.min(1, index / lastRowIndex()))
    const perRow = song ? song.secondsPerRow : 0.12
    const hud = time(index * perRow) + ' / ' + time(lastRowIndex() * perRow) + '  scene ' + (scene || '-') + '/' + SCENES +
                '  p' + position + ' r' + row + (seeking ? '  seeking' : '') + (window.retraceViewer.silent ? '  silent' : '')
    if (hud !== lastHud) { $('hud').textContent = hud; lastHud = hud }
    $('jump').hidden = !(scene === 1 && position === 0 && row < 32 && !seeking)
  }

  function started() {
    controls.hidden = false
    $('jump').hidden = true
    viewerChanged()
    songNow().catch(() => {})
    show()
  }

  function ended() {
    controls.classList.add('hidden')
    controls.hidden = true
    $('jump').hidden = true
    $('badge').hidden = true
    $('again').focus()
  }

  $('play').addEventListener('click', () => setPaused(!window.retraceViewer.paused))
  $('previous').addEventListener('click', () => stepScene(-1))
  $('next').addEventListener('click', () => stepScene(1))
  $('mute').addEventListener('click', () => setVolume(window.retraceViewer.volume, !window.retraceViewer.muted))
  $('volume').addEventListener('input', (e) => setVolume(Number(e.target.value), false))
  $('fullscreen-overlay').addEventListener('click', toggleFullscreen)
  $('end').addEventListener('click', () => {
    // As Esc: while paused at once, otherwise the demonstration ends at its next sync command.
    if (window.retraceViewer.paused) endNow()
    else engine._web_push_key(27)
  })
  $('jump').addEventListener('click', () => engine._web_push_key(49))
  timeline.addEventListener('pointerdown', () => { dragging = true })
  timeline.addEventListener('input', () => {
    const t = seekTarget(Number(timeline.value))
    const perRow = song ? song.secondsPerRow : 0.12
    toast('to ' + time(rowIndex(t.scene - 1, t.row) * perRow) + ' (scene ' + t.scene + ')', 1500)
  })
  timeline.addEventListener('change', () => {
    dragging = false
    const t = seekTarget(Number(timeline.value))
    if (t.row === 0) seekTo(t.scene)
    else seekTime(rowIndex(t.scene - 1, t.row) * (song ? song.secondsPerRow : 0.12) * 1000)
  })

  // Whole factors: the most picture lines that fit, columns in the ratio nearest 4:3 (as the
  // window's --integer-scaling), in device pixels.
  function wholeSize() {
    const ratio = window.devicePixelRatio || 1
    const box = stage.getBoundingClientRect()
    const width = Math.floor(box.width * ratio), height = Math.floor(box.height * ratio)
    let lines = Math.max(1, Math.floor(height / 200))
    let columns = Math.max(1, Math.round(lines * 200 * 4 / 3 / 320))
    while (columns > 1 && columns * 320 > width) columns--
    while (lines > 1 && lines * 200 > height) lines--
    $('screen').style.width = (columns * 320 / ratio) + 'px'
    $('screen').style.height = (lines * 200 / ratio) + 'px'
  }
  function setWhole(on) {
    stage.classList.toggle('whole', on)
    $('whole').setAttribute('aria-pressed', String(on))
    if (on) wholeSize()
    else $('screen').style.width = $('screen').style.height = ''
    try { localStorage.setItem('retrace-whole', on ? '1' : '0') } catch { /* private mode */ }
  }
  $('whole').addEventListener('click', () => setWhole(!stage.classList.contains('whole')))
  window.addEventListener('resize', () => { if (stage.classList.contains('whole')) wholeSize() })
  document.addEventListener('fullscreenchange', () => { if (stage.classList.contains('whole')) setTimeout(wholeSize, 50) })
  try { if (localStorage.getItem('retrace-whole') === '1') setWhole(true) } catch { /* private mode */ }

  window.retraceControls = { started, frame, viewerChanged, toast, ended }
})()
