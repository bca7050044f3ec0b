// The few system calls that the platform layer's shared part makes, one
// definition per system (platform/posix/, platform/win32/). Not for use
// outside platform/.
#pragma once

#include <cstddef>
#include <cstdint>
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
// Writes all of `data`; 0 or the system's error number. `put` is how many
// bytes were written, all of them or those before the error.
Error writeAll(NativeFile file, const char* data, std::size_t size, std::size_t& put) noexcept;
// Cuts the last `bytes` bytes off the end of the regular file `file`, and
// moves its position to the new end; 0 or the system's error number. A file
// shorter than that is left as it is.
Error cutEnd(NativeFile file, std::uint64_t bytes) noexcept;
// The size of the open file `file` in bytes; 0 or the system's error number.
Error fileSize(NativeFile file, std::uint64_t& size) noexcept;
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
