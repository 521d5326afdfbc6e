/*
 * One loop around WaitOnAddress serves both word types, and the notifies wake sleepers by the same
 * address.
 */
#include "base/word_wait.h"

#include <windows.h>

namespace {

template <typename T>
void wait_while(const std::atomic<T>& word, T old) {
  // WaitOnAddress can return with the word unchanged, hence the loop; it compares the word with
  // old itself, so a change just after the load is noticed.
  static_assert(sizeof(std::atomic<T>) == sizeof(T), "the atomic is the word itself");
  while (word.load(std::memory_order_acquire) == old)
    WaitOnAddress(const_cast<std::atomic<T>*>(&word), &old, sizeof old, INFINITE);
}

}  // namespace

void word_wait(const std::atomic<uint32_t>& word, uint32_t old) { wait_while(word, old); }
void word_wait(const std::atomic<int>& word, int old) { wait_while(word, old); }
void word_notify_one(std::atomic<uint32_t>& word) { WakeByAddressSingle(&word); }
void word_notify_one(std::atomic<int>& word) { WakeByAddressSingle(&word); }
void word_notify_all(std::atomic<uint32_t>& word) { WakeByAddressAll(&word); }
void word_notify_all(std::atomic<int>& word) { WakeByAddressAll(&word); }
