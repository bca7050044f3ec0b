// The few system calls that the platform layer's shared part makes, one
// definition per system (platform/posix/, platform/win32/). Not for use
// outside platform/.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/files.h"

namespace kmv::native {

// A system error number: errno on POSIX, GetLastError() on Windows.
using Error = int;

// The system's reason for `err`, as shown after a file's name.
std::string describe(Error err);

// The process's standard output, as the system hands it over.
NativeFile standardOutput() noexcept;
// Writes all of `data`; 0 or the system's error number.
Error writeAll(NativeFile file, const char* data, std::size_t size) noexcept;
// Closes `file`; 0 or the system's error number (an interrupted close counts
// as closed).
Error close(NativeFile file) noexcept;

// Starts `thread` running `body`; false when the system refuses a thread.
// On POSIX the new thread takes no asynchronous signal (Ctrl-C, a full
// disk's SIGXFSZ): those stay with the thread that handles them.
bool startThread(std::thread& thread, std::function<void()> body) noexcept;

}  // namespace kmv::native

namespace kmv {

// Throws the failure "<what> "<path>": <the system's reason>".
[[noreturn]] void failFile(std::string_view what, const std::string& path, native::Error err);

}  // namespace kmv
