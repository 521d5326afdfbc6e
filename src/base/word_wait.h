// Sleeping until a 32-bit atomic word changes, and waking its sleepers: std::atomic's own wait
// and notify where the C++ library waits on the word itself (a futex on Linux); WaitOnAddress on
// Windows, where the library's fallback (a shared table of condition variables) can miss a wake.
// word_wait_posix.cpp or word_wait_win.cpp.
#pragma once
#include <atomic>
#include <cstdint>

// Returns once the word no longer holds old (read with acquire order); may also return early.
void word_wait(const std::atomic<uint32_t>& word, uint32_t old);
void word_wait(const std::atomic<int>& word, int old);
void word_notify_one(std::atomic<uint32_t>& word);
void word_notify_one(std::atomic<int>& word);
void word_notify_all(std::atomic<uint32_t>& word);
void word_notify_all(std::atomic<int>& word);
