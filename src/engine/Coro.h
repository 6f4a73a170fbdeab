#pragma once
// g++ 12 ships <coroutine>; Emscripten 3.1.6's libc++ 13 has only <experimental/coroutine>.
// Engine and game code spell the types through this header only.
#if __has_include(<coroutine>)
#include <coroutine>
namespace pondle::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
} // namespace pondle::coro
#else
#include <experimental/coroutine>
namespace pondle::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace pondle::coro
#endif
