#pragma once
// g++ has <coroutine>; Emscripten's libc++ 13 only the experimental header.
#if __has_include(<coroutine>)
#include <coroutine>
namespace coro = std;
#else
#include <experimental/coroutine>
namespace coro = std::experimental;
#endif
