#include "engine/routine.h"

#include <algorithm>

namespace engine {

namespace {

// Frames up to kLargest bytes are kept on free lists by size class (kGrain bytes each) once
// freed, and handed out again; larger ones go to the heap. Under AddressSanitizer every frame
// goes to the heap, so a use after the end of a routine is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif
constexpr std::size_t kGrain = 64;
constexpr std::size_t kLargest = 4096;
// A size class's first region holds kFirstRegion bytes of frames (enough for the thousands of
// short routines a big race keeps alive at once, so a race's steady state never grows a pool);
// each further region doubles the class. Regions are carved as frames are asked for, so memory
// that no routine ever used is never touched.
constexpr std::size_t kFirstRegion = 512 * 1024;

struct FreeFrame {
  FreeFrame* next;
};

struct SizeClass {
  FreeFrame* free = nullptr;
  unsigned char* cursor = nullptr;  // the current region's frames not yet handed out
  unsigned char* end = nullptr;
  std::size_t regionBytes = 0;  // the last region's size
};

SizeClass& ClassOf(std::size_t size) {
  static SizeClass classes[kLargest / kGrain + 1] = {};
  return classes[(size + kGrain - 1) / kGrain];
}

}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
  if (!kPooled || size > kLargest) return ::operator new(size);
  SizeClass& c = ClassOf(size);
  if (FreeFrame* f = c.free) {
    c.free = f->next;
    return f;
  }
  const std::size_t rounded = std::max<std::size_t>(kGrain, (size + kGrain - 1) / kGrain * kGrain);
  if (static_cast<std::size_t>(c.end - c.cursor) < rounded) {
    // Any frames left in the old region are too few for one frame: they stay unused.
    c.regionBytes = c.regionBytes ? 2 * c.regionBytes : std::max(kFirstRegion, rounded);
    c.regionBytes = c.regionBytes / rounded * rounded;
    c.cursor = static_cast<unsigned char*>(::operator new(c.regionBytes));
    c.end = c.cursor + c.regionBytes;
  }
  void* f = c.cursor;
  c.cursor += rounded;
  return f;
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
  if (!kPooled || size > kLargest) {
    ::operator delete(frame);
    return;
  }
  SizeClass& c = ClassOf(size);
  auto* f = static_cast<FreeFrame*>(frame);
  f->next = c.free;
  c.free = f;
}

bool RoutineScheduler::Step(const void* owner, Routine::Handle h) {
  running_.push_back({owner, h, false});
  h.resume();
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
  h.promise().time = &time_;
  if (!Step(owner, h)) entries_.push_back({owner, h});
}

void RoutineScheduler::StopAll(const void* owner) {
  for (Running& r : running_)
    if (r.owner == owner) r.stopped = true;  // destroyed by Step once it has suspended
  for (Entry& e : entries_) {
    if (e.dead || e.owner != owner) continue;
    e.dead = true;
    if (!IsRunning(e.handle)) e.handle.destroy();
    e.handle = nullptr;
  }
}

void RoutineScheduler::ResumeDue() {
  std::size_t n = entries_.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (entries_[i].dead) continue;
    Routine::Handle h = entries_[i].handle;
    auto& p = h.promise();
    if (time_.frameCount <= p.awaitFrame || time_.time < p.resumeTime) continue;
    if (Step(entries_[i].owner, h)) {
      // entries_ may have grown meanwhile; index i is still this routine.
      entries_[i].dead = true;
      entries_[i].handle = nullptr;
    }
  }
  Compact();
}

void RoutineScheduler::Compact() {
  entries_.erase(
      std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.dead; }),
      entries_.end());
}

void RoutineScheduler::Clear() {
  for (Entry& e : entries_)
    if (!e.dead && e.handle && !IsRunning(e.handle)) e.handle.destroy();
  entries_.clear();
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
