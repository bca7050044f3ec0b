// The file layer's Windows side. Paths are UTF-8 and reach the system as
// UTF-16, so that any name a user can pick works. Every handle shares reading,
// writing and deleting, as POSIX descriptors do: another program (or this
// one) may read a file while the run writes it, and a name may be removed
// while a handle to it is open.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/failure.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/win32/names.h"
#include "platform/win32/text.h"

namespace kmv {

namespace native {

std::string describe(Error err) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (length > 0 && text != nullptr) {
        reason = win32::toUtf8(std::wstring_view(text, length));
    }
    if (text != nullptr) {
        ::LocalFree(text);
    }
    // The system's texts end in a full stop and a line end; POSIX reasons
    // have neither, and the reason ends the message.
    while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        char number[32];
        std::snprintf(number, sizeof number, "system error %d", err);
        reason = number;
    }
    return reason;
}

NativeFile standardOutput() noexcept {
    return reinterpret_cast<NativeFile>(::GetStdHandle(STD_OUTPUT_HANDLE));
}

Error writeAll(NativeFile file, const char* data, std::size_t size, std::size_t& put) noexcept {
    const HANDLE handle = reinterpret_cast<HANDLE>(file);
    put = 0;
    while (size > 0) {
        constexpr std::size_t kMost = std::size_t{1} << 30;
        const DWORD part = static_cast<DWORD>(size < kMost ? size : kMost);
        DWORD done = 0;
        if (!::WriteFile(handle, data, part, &done, nullptr)) {
            return static_cast<Error>(::GetLastError());
        }
        data += done;
        size -= done;
        put += done;
    }
    return 0;
}

Error close(NativeFile file) noexcept {
    return ::CloseHandle(reinterpret_cast<HANDLE>(file)) ? 0 : static_cast<Error>(::GetLastError());
}

}  // namespace native

namespace {

using win32::drop;
using win32::openHandle;

HANDLE handleOf(NativeFile file) {
    return reinterpret_cast<HANDLE>(file);
}

NativeFile fileOf(HANDLE handle) {
    return reinterpret_cast<NativeFile>(handle);
}

// The path for the system; a path that is not UTF-8 fails as a name the
// system cannot take.
std::wstring widePath(std::string_view what, const std::string& path) {
    std::optional<std::wstring> wide = win32::toWide(path);
    if (!wide) {
        failFile(what, path, ERROR_NO_UNICODE_TRANSLATION);
    }
    return std::move(*wide);
}

struct Info {
    FileId id;
    DWORD attributes = 0;
    bool disk = false;  // a file or folder of a file system (no pipe, no device)
    bool regular() const {
        return disk &&
               (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    }
};

bool infoOf(HANDLE handle, Info& info) {
    BY_HANDLE_FILE_INFORMATION by{};
    info.disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    if (!info.disk || !::GetFileInformationByHandle(handle, &by)) {
        return false;
    }
    info.attributes = by.dwFileAttributes;
    info.id = {by.dwVolumeSerialNumber,
               (std::uint64_t{by.nFileIndexHigh} << 32) | std::uint64_t{by.nFileIndexLow}};
    return true;
}

[[noreturn]] void failNotRegular(const std::string& path, DWORD type) {
    const char* kind = type == FILE_TYPE_PIPE   ? "a pipe"
                       : type == FILE_TYPE_CHAR ? "a character device"
                                                : "a special file";
    throw Failure("Cannot read \"" + path + "\": it is " + kind + ", not a regular file");
}

// Windows answers "access denied" for a folder opened as a file; the reason
// that POSIX gives says more.
[[noreturn]] void failFolder(std::string_view what, const std::string& path) {
    throw Failure(std::string(what) + " \"" + path + "\": Is a directory");
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// What openWritten answers when the name stands for another file now.
const HANDLE kReplaced = reinterpret_cast<HANDLE>(std::intptr_t{-2});

// Opens the regular file `id` at `path` without following a link: a handle;
// INVALID_HANDLE_VALUE with GetLastError() for a system error; kReplaced.
// The link itself is opened, never its target, and what was opened is looked
// at before it is used.
HANDLE openWrittenFile(const std::wstring& path, const FileId& id, DWORD access) {
    const HANDLE handle = openHandle(path, access | FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_ACCESS_DENIED && isFolder(path)) {
            return kReplaced;
        }
        ::SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    Info info;
    if (!infoOf(handle, info) || !info.regular() || info.id != id) {
        drop(handle);
        return kReplaced;
    }
    return handle;
}

// Opens what `path` names (a link's target), files and folders alike, only to
// ask who it is.
HANDLE openToLookAt(const std::wstring& path, DWORD flags = 0) {
    return openHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | flags);
}

}  // namespace

void InFile::open(const std::string& path) {
    close();
    path_ = path;
    const std::wstring wide = widePath("Cannot open", path);
    const HANDLE handle = openHandle(wide, GENERIC_READ, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_ACCESS_DENIED && isFolder(wide)) {
            failFolder("Cannot read", path);
        }
        failFile("Cannot open", path, static_cast<native::Error>(err));
    }
    fd_ = fileOf(handle);
    // A pipe or a device (a console, a port) is refused: nothing but a
    // regular file is read.
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        close();
        failNotRegular(path, type);
    }
    Info info;
    if (infoOf(handle, info) && (info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        close();
        failFolder("Cannot read", path);
    }
}

bool InFile::openWritten(const std::string& path, const FileId& id) {
    close();
    path_ = path;
    const HANDLE handle = openWrittenFile(widePath("Cannot open", path), id, GENERIC_READ);
    if (handle == kReplaced) {
        return false;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        failFile("Cannot open", path, static_cast<native::Error>(::GetLastError()));
    }
    fd_ = fileOf(handle);
    return true;
}

std::size_t InFile::read(char* data, std::size_t size) {
    constexpr std::size_t kMost = std::size_t{1} << 30;
    DWORD got = 0;
    if (!::ReadFile(handleOf(fd_), data, static_cast<DWORD>(size < kMost ? size : kMost), &got,
                    nullptr)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE) {
            return 0;
        }
        failFile("Cannot read", path_, static_cast<native::Error>(err));
    }
    return got;
}

void OutFile::create(const RunFolder* folder, const std::string& path) {
    // A file this object still holds would keep a removed name taken until
    // the last handle goes, so it goes first.
    release();
    path_ = path;
    const std::wstring wide = widePath("Cannot create", path);
    constexpr DWORD kAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES;
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    // Created exclusively, and a link at the name taken as the file it is, so
    // that nothing that stands at the name is opened or written through: it
    // is removed or replaced, and the creation tried again, also when
    // something else takes the name in between.
    constexpr int kAttempts = 100;
    for (int attempt = 1;; ++attempt) {
        HANDLE handle = openHandle(wide, kAccess, CREATE_NEW, kFlags);
        DWORD err = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        // A name removed while another program still has the file open
        // stays taken (access denied) until that program lets it go.
        const bool taken =
            err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS || err == ERROR_ACCESS_DENIED;
        if (taken && attempt < kAttempts) {
            const win32::Replaced replaced = win32::replaceAtName(wide, kAccess, kFlags);
            handle = replaced.handle;
            err = replaced.err;
            if (handle == INVALID_HANDLE_VALUE) {
                if (err == ERROR_DIRECTORY) {
                    failFolder("Cannot create", path);
                }
                if (err == win32::kLinkToFolder) {
                    throw Failure("Cannot create \"" + path +
                                  "\": a link to a folder stands at that name");
                }
                if (err == 0 || (err == ERROR_ACCESS_DENIED && !replaced.readOnly)) {
                    if (err != 0) {
                        ::Sleep(10);
                    }
                    continue;
                }
            }
        }
        if (handle == INVALID_HANDLE_VALUE) {
            failFile("Cannot create", path, static_cast<native::Error>(err));
        }
        Info info;
        HANDLE held = nullptr;
        if (!infoOf(handle, info) ||
            !::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &held, 0,
                               FALSE, DUPLICATE_SAME_ACCESS)) {
            const DWORD why = ::GetLastError();
            drop(handle);
            failFile("Cannot create", path, static_cast<native::Error>(why));
        }
        held_ = fileOf(held);
        // Windows has no creation relative to a folder: the name is found
        // by its path, and the held folder stays where it is.
        info.id.folder = folder;
        adopt(fileOf(handle), path, info.id);
        return;
    }
}

bool OutFile::reopen(const std::string& path, const FileId& id) {
    closeQuietly();
    path_ = path;
    // Append-only access: every write goes to the end of the file.
    const HANDLE handle =
        openWrittenFile(widePath("Cannot open", path), id, FILE_APPEND_DATA | SYNCHRONIZE);
    if (handle == kReplaced) {
        return false;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        failFile("Cannot open", path, static_cast<native::Error>(::GetLastError()));
    }
    adopt(fileOf(handle), path, id);
    return true;
}

bool fileExists(const std::string& path) {
    const std::optional<std::wstring> wide = win32::toWide(path);
    if (!wide) {
        return false;
    }
    const HANDLE handle = openToLookAt(*wide);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    drop(handle);
    return true;
}

void removeFile(const std::string& path) noexcept {
    try {
        if (const std::optional<std::wstring> wide = win32::toWide(path)) {
            win32::removeName(*wide);
        }
    } catch (...) {
        // No memory for the name: the file stays, as when removing fails.
    }
}

bool fileExists(const RunFolder&, const std::string& path) {
    return fileExists(path);
}

void removeFile(const RunFolder&, const std::string& path) noexcept {
    removeFile(path);
}

namespace {

// Who `path` is: false when it cannot be opened to ask. `flags` may keep a
// link from being followed.
bool whoIs(const std::string& path, Info& info, DWORD flags = 0) {
    const std::optional<std::wstring> wide = win32::toWide(path);
    if (!wide) {
        return false;
    }
    const HANDLE handle = openToLookAt(*wide, flags);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool known = infoOf(handle, info);
    drop(handle);
    return known;
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
    Info ia;
    Info ib;
    return whoIs(a, ia) && whoIs(b, ib) && ia.id == ib.id;
}

bool standsAt(const std::string& path, const FileId& id) {
    Info info;
    return whoIs(path, info, FILE_FLAG_OPEN_REPARSE_POINT) && info.regular() && info.id == id;
}

void removeWritten(const std::string& path, const FileId& id) noexcept {
    if (standsAt(path, id)) {
        removeFile(path);
    }
}

bool RunFolder::acquire(const std::string& folder) {
    release();
    path_ = folder;
    const std::optional<std::wstring> wide = win32::toWide(folder.empty() ? "." : folder);
    if (!wide) {
        return true;
    }
    // Held open without sharing its deletion, the folder can be neither
    // renamed nor removed while the run goes on: its paths keep leading to it.
    const HANDLE handle =
        ::CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        handle_ = fileOf(handle);
    }
    // A folder that another program holds for deletion is locked all the
    // same, only not held.
    Info info;
    if (handle != INVALID_HANDLE_VALUE ? !infoOf(handle, info)
                                       : !whoIs(folder.empty() ? "." : folder, info)) {
        return true;
    }
    // Windows locks no folders. The lock is a named mutex of the folder's
    // identity instead (any path or link to the folder finds it): the name
    // exists while a run holds it and goes with the process, however it ends,
    // and nothing is left in the folder.
    wchar_t name[96];
    for (const wchar_t* space : {L"Global", L"Local"}) {
        std::swprintf(name, sizeof name / sizeof name[0], L"%ls\\kermovanthile-folder-%llx-%llx",
                      space, static_cast<unsigned long long>(info.id.device),
                      static_cast<unsigned long long>(info.id.inode));
        const HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name);
        if (mutex == nullptr) {
            continue;  // that name space is closed to this account
        }
        if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            drop(mutex);
            release();
            return false;
        }
        lock_ = fileOf(mutex);
        return true;
    }
    return true;
}

void RunFolder::release() noexcept {
    for (NativeFile* held : {&lock_, &handle_}) {
        if (*held != kNoFile) {
            drop(handleOf(*held));
            *held = kNoFile;
        }
    }
}

void RunFolder::checkName(const std::string& path) const {
    DWORD most = 0;
    if (handle_ == kNoFile || path.size() <= path_.size() ||
        !::GetVolumeInformationByHandleW(handleOf(handle_), nullptr, 0, nullptr, &most, nullptr,
                                         nullptr, 0)) {
        return;
    }
    const std::optional<std::wstring> name =
        win32::toWide(std::string_view(path).substr(path_.size()));
    if (name && name->size() > most) {
        failFile("Cannot create", path, ERROR_FILENAME_EXCED_RANGE);
    }
}

}  // namespace kmv
