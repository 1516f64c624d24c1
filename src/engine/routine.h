#pragma once
// Routines: C++20 coroutines owned by a component, stepped by the scene once per frame after
// the frame updates. `co_await NextFrame{}` resumes in the next frame; `co_await Seconds{t}`
// resumes in the first later frame whose time since start is at least the await time plus t.
// Starting a routine runs its first step at once, inside the call.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "engine/coro.h"
#include "engine/time.h"

namespace engine {

class RoutineScheduler;

class Routine {
 public:
  struct promise_type {
    const Time* time = nullptr;
    std::int64_t awaitFrame = 0;
    double resumeTime = 0;

    Routine get_return_object() {
      return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
    // Routine frames come from a pool: games start short routines every frame.
    static void* operator new(std::size_t size);
    static void operator delete(void* frame, std::size_t size) noexcept;
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.awaitFrame = p.time->frameCount;
    p.resumeTime = 0;
  }
  void await_resume() const noexcept {}
};

struct Seconds {
  float seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    auto& p = h.promise();
    p.awaitFrame = p.time->frameCount;
    p.resumeTime = p.time->time + seconds;
  }
  void await_resume() const noexcept {}
};

class RoutineScheduler {
 public:
  // Room for the thousands of routines a big race keeps alive, so the lists do not grow mid-race.
  explicit RoutineScheduler(const Time& time) : time_(time) {
    entries_.reserve(4096);
    running_.reserve(16);
  }
  RoutineScheduler(const RoutineScheduler&) = delete;
  ~RoutineScheduler() { Clear(); }

  // Runs the routine's first step now; keeps it if it did not finish.
  void Start(const void* owner, Routine routine);
  // Stops every routine of the owner (one running right now ends at its next suspension).
  void StopAll(const void* owner);
  // Resumes every routine that is due, in the order they were started.
  void ResumeDue();
  void Clear();
  std::size_t CountFor(const void* owner) const;
  std::size_t count() const;

 private:
  struct Entry {
    const void* owner;
    Routine::Handle handle;
    bool dead = false;
  };
  void Compact();

  struct Running {
    const void* owner;
    Routine::Handle handle;
    bool stopped;
  };
  // Runs one step; returns true when the routine is over (finished or stopped meanwhile).
  bool Step(const void* owner, Routine::Handle h);
  bool IsRunning(Routine::Handle h) const;

  const Time& time_;
  std::vector<Entry> entries_;
  // The lowest index of an entry that has ended since the last compaction (kNone: none).
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t firstDead_ = kNone;
  std::vector<Running> running_;  // a routine may start another inside its step
};

}  // namespace engine
