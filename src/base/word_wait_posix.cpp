/*
 * Each overload passes straight to the atomic's own wait or notify; acquire order lets the woken
 * thread see what was written before the change.
 */
#include "base/word_wait.h"

void word_wait(const std::atomic<uint32_t>& word, uint32_t old) { word.wait(old, std::memory_order_acquire); }
void word_wait(const std::atomic<int>& word, int old) { word.wait(old, std::memory_order_acquire); }
void word_notify_one(std::atomic<uint32_t>& word) { word.notify_one(); }
void word_notify_one(std::atomic<int>& word) { word.notify_one(); }
void word_notify_all(std::atomic<uint32_t>& word) { word.notify_all(); }
void word_notify_all(std::atomic<int>& word) { word.notify_all(); }
