// The picture's offset from the sound (--av-offset, the window's [ and ] keys): how much later
// than the moment a row is heard its sync commands and status take effect. The real-time music
// clock reads it for every row it raises; headless runs never look at it. Any thread.
#pragma once
#include <cstdint>
#include <string>

inline constexpr int AV_OFFSET_MIN_MS = -500;
inline constexpr int AV_OFFSET_MAX_MS = 1000;
inline constexpr int AV_OFFSET_STEP_MS = 5;   // one press of [ or ]

int av_offset_ms();
int64_t av_offset_ns();
// Sets the offset, clamped to the range, and tells the listener. Returns the value set.
int set_av_offset_ms(int ms);
// Adds delta (clamped) and notes the change for the heads-up line. Returns the new value.
int change_av_offset_ms(int delta);
// The music clock's wake-up on a change (null when nothing plays in real time).
void set_av_offset_listener(void (*listener)());
// When the offset was last changed with the keys (steady clock, ns); 0 if never.
int64_t av_offset_changed_at();

// "+25 MS", "-100 MS", "0 MS".
std::string av_offset_text(int ms);
// --av-offset MS: a whole number within the range; false with a message otherwise.
bool parse_av_offset(const std::string& text, int& ms, std::string& error);
