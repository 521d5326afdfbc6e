// The synthesised instruments of the built-in song.
#pragma once
#include "xm/xm_writer.h"

// Samples are made at 8363 * 4 Hz and tuned two octaves up, so note C-4 plays them at that
// rate; pitched ones have a period of 128 samples there (middle C, 261.3 Hz).
inline constexpr double SAMPLE_RATE = 8363.0 * 4.0;
inline constexpr int RELATIVE_NOTE = 24;
inline constexpr double PERIOD = 128.0;

xm::Instrument make_kick();
xm::Instrument make_snare();
xm::Instrument make_hat(bool open);
xm::Instrument make_crash();
xm::Instrument make_bass();
xm::Instrument make_pad();
xm::Instrument make_lead();
xm::Instrument make_bell();
xm::Instrument make_counter();
