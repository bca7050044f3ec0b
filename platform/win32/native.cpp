// The Windows side of text conversion, cutting a file back, the helper thread
// and the large tables' memory.
#include <windows.h>

#include <new>

#include "platform/huge_pages.h"
#include "platform/native.h"
#include "platform/win32/text.h"

namespace kmv {

namespace win32 {

std::optional<std::wstring> toWide(std::string_view utf8) {
    if (utf8.empty()) {
        return std::wstring();
    }
    const int size = static_cast<int>(utf8.size());
    const int length =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    if (wide.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

}  // namespace win32

namespace native {

namespace {

Error setEnd(HANDLE handle, LARGE_INTEGER end) {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile = end;
    if (!::SetFileInformationByHandle(handle, FileEndOfFileInfo, &info, sizeof info) ||
        !::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN)) {
        return static_cast<Error>(::GetLastError());
    }
    return 0;
}

}  // namespace

Error fileSize(NativeFile file, std::uint64_t& size) noexcept {
    LARGE_INTEGER bytes{};
    if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(file), &bytes)) {
        return static_cast<Error>(::GetLastError());
    }
    size = static_cast<std::uint64_t>(bytes.QuadPart);
    return 0;
}

Error cutEnd(NativeFile file, std::uint64_t bytes) noexcept {
    const HANDLE handle = reinterpret_cast<HANDLE>(file);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handle, &size)) {
        return static_cast<Error>(::GetLastError());
    }
    if (bytes > static_cast<std::uint64_t>(size.QuadPart)) {
        return 0;
    }
    LARGE_INTEGER end{};
    end.QuadPart = size.QuadPart - static_cast<LONGLONG>(bytes);
    const Error err = setEnd(handle, end);
    if (err != ERROR_ACCESS_DENIED) {
        return err;
    }
    // A handle that may only append may not cut: a second handle to the same
    // file, which may write anywhere, can.
    const HANDLE writer = ::ReOpenFile(handle, GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writer == INVALID_HANDLE_VALUE) {
        return err;
    }
    const Error again = setEnd(writer, end);
    ::CloseHandle(writer);
    return again;
}

bool startThread(std::thread& thread, std::function<void()> body) noexcept {
    try {
        thread = std::thread(std::move(body));
    } catch (...) {
        // std::system_error (no thread) or std::bad_alloc (no memory for
        // its state).
    }
    return thread.joinable();
}

}  // namespace native

void* mapHugePages(std::size_t& bytes) {
    bytes = hugePageRound(bytes);
    // Committed pages read as zero, as a fresh anonymous mapping does.
    void* block = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void unmapHugePages(void* block, std::size_t) noexcept {
    if (block != nullptr) {
        ::VirtualFree(block, 0, MEM_RELEASE);
    }
}

}  // namespace kmv
