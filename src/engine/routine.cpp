/*
 * Start takes over a coroutine's handle, runs its first step and keeps it in entries_ if it has
 * not ended; ResumeDue steps the due ones through the same Step. Ended entries are only marked
 * dead, so indexes hold while a pass is under way, and Compact removes them afterwards. running_
 * is a stack of the steps in progress.
 */
#include "engine/routine.h"

#include <algorithm>

#include "engine/pool.h"

namespace engine {

void* Routine::promise_type::operator new(std::size_t size) {
  return PoolAllocate(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  PoolFree(frame, size);
}

bool RoutineScheduler::Step(const void* owner, Routine::Handle h) {
  running_.push_back({owner, h, false});
  h.resume();
  // Nested starts may have reallocated running_, but they have popped their own records by now, so
  // back() is this step's again.
  bool stopped = running_.back().stopped;
  running_.pop_back();
  if (h.done() || stopped) {
    h.destroy();
    return true;
  }
  return false;
}

bool RoutineScheduler::IsRunning(Routine::Handle h) const {
  return std::any_of(running_.begin(), running_.end(),
                     [&](const Running& r) { return r.handle == h; });
}

void RoutineScheduler::Start(const void* owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return;
  // Must precede the first step: the awaiters read the clock through the promise when they
  // suspend.
  h.promise().time = &time_;
  if (!Step(owner, h)) entries_.push_back({owner, h});
}

void RoutineScheduler::StopAll(const void* owner) {
  for (Running& r : running_)
    if (r.owner == owner) r.stopped = true;  // destroyed by Step once it has suspended
  for (Entry& e : entries_) {
    if (e.dead || e.owner != owner) continue;
    e.dead = true;
    firstDead_ = std::min(firstDead_, static_cast<std::size_t>(&e - entries_.data()));
    // A routine stopping its own owner is still executing here, so its frame is left for Step to
    // destroy.
    if (!IsRunning(e.handle)) e.handle.destroy();
    e.handle = nullptr;
  }
}

void RoutineScheduler::ResumeDue() {
  // Routines started during this pass land at n or beyond and wait for the next one.
  std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (entries_[i].dead) continue;
    Routine::Handle h = entries_[i].handle;
    auto& p = h.promise();
    // Seconds{0.5} awaited in frame 10 at time 2.0 is skipped until a frame after 10 whose time is
    // at least 2.5.
    if (time_.frameCount <= p.awaitFrame || time_.time < p.resumeTime) continue;
    if (Step(entries_[i].owner, h)) {
      // entries_ may have grown meanwhile; index i is still this routine.
      entries_[i].dead = true;
      entries_[i].handle = nullptr;
      firstDead_ = std::min(firstDead_, i);
    }
  }
  Compact();
}

void RoutineScheduler::Compact() {
  // Everything before the first routine that ended since the last pass stays where it is.
  if (firstDead_ >= entries_.size()) return;
  const auto from = entries_.begin() + static_cast<std::ptrdiff_t>(firstDead_);
  // remove_if keeps the survivors in order, which preserves the start order for resuming.
  entries_.erase(std::remove_if(from, entries_.end(), [](const Entry& e) { return e.dead; }),
                 entries_.end());
  firstDead_ = kNone;
}

void RoutineScheduler::Clear() {
  for (Entry& e : entries_)
    if (!e.dead && e.handle && !IsRunning(e.handle)) e.handle.destroy();
  entries_.clear();
  firstDead_ = kNone;
}

std::size_t RoutineScheduler::CountFor(const void* owner) const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(),
                    [&](const Entry& e) { return !e.dead && e.owner == owner; }));
}

std::size_t RoutineScheduler::count() const {
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dead; }));
}

}  // namespace engine
