// The lock that makes the runs of one section take turns between looking for
// the section's watch and that watch's window existing, so that runs started
// together neither start two watches nor miss the one just starting. It is a
// named mutex, shared by every process of the session.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "text/message_reporter.h"

namespace tolvaren {

// How long a run waits for another run of its section to let go. No run
// holds it while a box waits for a person, but any program may hold it. A run
// that did not get it may still close or reset the watches it finds, but
// starts none.
inline constexpr std::uint32_t kSectionLockPatience = 10000;

// "Local\Tolvaren." and the hash of the watch's window title in 16 hex
// digits (FNV-1a, 64 bits, over the UTF-16 code units): a section may hold
// backslashes and be longer than an object name may be.
std::u16string SectionLockName(std::u16string_view windowTitle);

// Owns the mutex (and the ownership of it) and the event by which the watcher
// thread tells that its window exists. Used on the main thread only: a mutex
// belongs to the thread that took it.
class SectionLock {
 public:
  SectionLock() = default;
  ~SectionLock();
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

  // Waits at most `milliseconds` for the lock of this title; true when held
  // (also when its last owner ended without letting go).
  bool Acquire(std::u16string_view windowTitle, std::uint32_t milliseconds);
  bool held() const { return held_; }
  // True when Acquire was called and did not get the lock: the wait timed
  // out, or the mutex could not be made (then `error` is the system's code).
  bool missed() const { return tried_ && !held_ && !released_; }
  std::uint32_t error() const { return error_; }
  // The boxes `reporter` shows while the lock is held wait until it is let
  // go (MessageReporter::HoldBoxes). The reporter must outlive the lock.
  void HoldBoxesOf(MessageReporter* reporter) { reporter_ = reporter; }
  // An event for the watcher thread to set once its window is published, or
  // will not be; kNoHandle when the lock is not held (nobody waits then). It
  // stays open until the lock is destroyed: the watcher thread may set it
  // late.
  Handle ReadySignal();
  // Waits at most `milliseconds` for the ready signal, when there is one, and
  // lets go of the lock.
  void ReleaseWhenReady(std::uint32_t milliseconds);
  // Lets go of the lock at once, and shows the boxes held meanwhile; nothing
  // when it is not held.
  void Release();

 private:
  Handle mutex_{};
  Handle ready_{};
  bool held_ = false;
  bool tried_ = false;
  bool released_ = false;
  std::uint32_t error_ = 0;
  MessageReporter* reporter_ = nullptr;
};

}  // namespace tolvaren
