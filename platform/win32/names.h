// What stands at a name on Windows, and freeing the name for a new file
// without reaching through a link at it: the file layer's Windows side
// (files.cpp) creates and removes its files through these.
#pragma once

#include <windows.h>

#include <string>

namespace kmv::win32 {

// The sharing every handle is opened with (files.cpp says why).
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens `path` (access `access`, creation `how`, `flags`): the handle, or
// INVALID_HANDLE_VALUE with GetLastError() set.
inline HANDLE openHandle(const std::wstring& path, DWORD access, DWORD how, DWORD flags) {
    return ::CreateFileW(path.c_str(), access, kShareAll, nullptr, how, flags, nullptr);
}

// Closes a handle of its own, an open that went wrong.
inline void drop(HANDLE handle) {
    ::CloseHandle(handle);
}

// Removes the name `path` when what stands there is proven to be the name
// itself, a link or a file, never a link's target nor a folder: 0, or
// ERROR_FILE_NOT_FOUND when nothing stands there, or the reason it stays.
DWORD removeName(const std::wstring& path);

// What replaceAtName answers for a link to a folder that the system does not
// show as a link of its own (Wine): it stays, and so does its folder.
constexpr DWORD kLinkToFolder = ~DWORD{0};

struct Replaced {
    HANDLE handle = INVALID_HANDLE_VALUE;  // the new file, moved over the name
    DWORD err = 0;                         // without a handle: 0, the name is free
    bool readOnly = false;                 // err is a read-only file's, for good
};

// Deals with what stands at `path`, where an exclusive creation (`access`,
// `flags`) found the name taken. A link itself, or the file that is at the
// name, is removed: the name is free for the creation again. A file that may
// be a link's target is never removed: the new file is moved over the name
// instead. A folder, a link to one, and a read-only file stay, refused
// (ERROR_DIRECTORY, kLinkToFolder, access denied).
Replaced replaceAtName(const std::wstring& path, DWORD access, DWORD flags);

}  // namespace kmv::win32
