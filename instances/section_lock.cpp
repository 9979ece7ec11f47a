/*
 * Takes a named mutex at most once per object and lets it go at most once, with a ready event in
 * between. ReadySignal makes that event only under a held lock, ReleaseWhenReady waits for it, and
 * the destructor falls back on Release.
 */
#include "instances/section_lock.h"

#include "platform/constants.h"
#include "text/text_ops.h"

namespace tolvaren {
namespace {

constexpr std::u16string_view kLockPrefix = u"Local\\Tolvaren.";

}  // namespace

std::u16string SectionLockName(std::u16string_view windowTitle) {
  return HashedName(kLockPrefix, windowTitle);
}

SectionLock::~SectionLock() {
  Release();
  if (ready_ != kNoHandle) CurrentPlatform().CloseHandle(ready_);
}

bool SectionLock::Acquire(std::u16string_view windowTitle, std::uint32_t milliseconds) {
  // A second call neither waits nor makes another mutex: it gives the present state, so false once
  // the lock was let go.
  if (tried_) return held_;
  tried_ = true;
  Platform& platform = CurrentPlatform();
  mutex_ = platform.CreateMutexW(SectionLockName(windowTitle));
  if (mutex_ == kNoHandle) {
    error_ = platform.GetLastError();
    return false;
  }
  const std::uint32_t waited = platform.WaitForSingleObject(mutex_, milliseconds);
  held_ = waited == win::kWaitObject0 || waited == win::kWaitAbandoned;
  if (held_ && reporter_ != nullptr) reporter_->HoldBoxes();
  return held_;
}

Handle SectionLock::ReadySignal() {
  if (held_ && ready_ == kNoHandle) ready_ = CurrentPlatform().CreateEventW(true);
  return held_ ? ready_ : kNoHandle;
}

void SectionLock::ReleaseWhenReady(std::uint32_t milliseconds) {
  if (held_ && ready_ != kNoHandle) CurrentPlatform().WaitForSingleObject(ready_, milliseconds);
  Release();
}

void SectionLock::Release() {
  if (mutex_ == kNoHandle) return;
  Platform& platform = CurrentPlatform();
  // Read before held_ is cleared: after a wait in vain the mutex is only closed, and released_
  // stays false, so missed() stays true.
  const bool wasHeld = held_;
  if (held_) platform.ReleaseMutex(mutex_);
  held_ = false;
  released_ = wasHeld;
  platform.CloseHandle(mutex_);
  mutex_ = kNoHandle;
  // Only now: nobody waits for this run any more.
  if (wasHeld && reporter_ != nullptr) reporter_->ShowHeldBoxes();
}

}  // namespace tolvaren
