// Freeing a name on Windows: what stands there is looked at through a handle
// of its own, and only the name itself (a link, or the file proven to be at
// the name) is ever removed.
#include "platform/win32/names.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kmv::win32 {

namespace {

// Deletes the file or link `handle` stands for (opened with DELETE access):
// the name is free at once where the file system can (POSIX semantics), even
// while the file is still open somewhere. Elsewhere it stays taken until the
// last handle to the file is closed. 0 or the system's error number.
DWORD deleteByHandle(HANDLE handle) {
    // FileDispositionInfoEx (Windows 10 1607), which the headers show only
    // to builds for that version and later.
    constexpr auto kDispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
    FILE_DISPOSITION_INFO_EX now{FILE_DISPOSITION_FLAG_DELETE |
                                 FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    FILE_DISPOSITION_INFO atLastClose{TRUE};
    if (!::SetFileInformationByHandle(handle, kDispositionEx, &now, sizeof now) &&
        !::SetFileInformationByHandle(handle, FileDispositionInfo, &atLastClose,
                                      sizeof atLastClose)) {
        return ::GetLastError();
    }
    return 0;
}

// Opens the name `path` itself, file or folder, to look at it and remove it.
// Windows then opens a link itself; Wine follows a Unix link to its target
// all the same, which is why what was opened is checked before it is removed.
HANDLE openName(const std::wstring& path) {
    return openHandle(path, DELETE | FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
}

// Where the last part of `path` begins: after its last separator, or after a
// drive's colon ("C:name").
std::size_t leafStart(const std::wstring& path) {
    const std::size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? 0 : cut + 1;
}

// The path the system resolved for an open file or folder: empty when it
// cannot tell.
std::wstring resolvedPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length);
    }
}

// True when the file `handle`, opened at `path`, is what stands at that name
// itself, not a link's target reached through it: the file's resolved path
// is its folder's resolved path and the name. A link at the name resolves to
// wherever it points, never to its own place. Names are compared as they are
// spelled: a mismatch only means "not proven".
bool standsItselfAt(HANDLE handle, const std::wstring& path) {
    const std::size_t leaf = leafStart(path);
    std::wstring folderPath = path.substr(0, leaf);
    if (folderPath.empty()) {
        folderPath = L".";
    }
    const HANDLE folder =
        openHandle(folderPath, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    std::wstring expected = resolvedPath(folder);
    drop(folder);
    if (expected.empty()) {
        return false;
    }
    if (expected.back() != L'\\') {
        expected += L'\\';
    }
    expected.append(path, leaf);
    const std::wstring resolved = resolvedPath(handle);
    return !resolved.empty() && resolved == expected;
}

// What an open name (openName) stands for.
enum class Standing {
    Link,      // a link itself (Windows shows its own attributes): removable
    Itself,    // a file that is what stands at the name: removable
    Unproven,  // a file that may be a link's target (Wine): never removed
    ReadOnly,  // a read-only file at the name, or a link's to one (Wine)
    Folder,    // a folder, or a link's target folder (Wine)
    Unknown,   // the system cannot tell
};

Standing standingOf(HANDLE handle, const std::wstring& path) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        return Standing::Unknown;
    }
    // A symbolic link, junction or mount point opened as itself; other
    // reparse points (cloud or deduplicated files) are the file at the name.
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        IsReparseTagNameSurrogate(tag.ReparseTag)) {
        return Standing::Link;
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Standing::Folder;
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Standing::ReadOnly;
    }
    return standsItselfAt(handle, path) ? Standing::Itself : Standing::Unproven;
}

// True when the name `path` itself is a link, as far as the system shows it.
bool isLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Moves the file `handle` to the name `path`, replacing what stands there: a
// rename replaces the name itself, so a link there goes and its target is
// never reached. Fails on a folder or a link to one. 0 or the system's error.
DWORD moveOver(HANDLE handle, const std::wstring& path) {
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return ::GetLastError();
    }
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return length == 0 ? ::GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    }
    full.resize(length);
    const std::size_t nameBytes = full.size() * sizeof(wchar_t);
    const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t);
    // Whole 8-byte units, so that the structure's handle is aligned.
    std::vector<std::uint64_t> buffer((size + 7) / 8, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, full.data(), nameBytes);
    // FileRenameInfoEx (Windows 10 1607) replaces a file that is still open
    // elsewhere, as deleting it does; its flags share the place of
    // ReplaceIfExists.
    constexpr auto kRenameEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
    constexpr DWORD kReplaceIfExists = 0x1;
    constexpr DWORD kPosixSemantics = 0x2;
    const DWORD flags = kReplaceIfExists | kPosixSemantics;
    std::memcpy(buffer.data(), &flags, sizeof flags);
    if (::SetFileInformationByHandle(handle, kRenameEx, info, static_cast<DWORD>(size))) {
        return 0;
    }
    const DWORD flagsless = 0;
    std::memcpy(buffer.data(), &flagsless, sizeof flagsless);
    info->ReplaceIfExists = TRUE;
    return ::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(size))
               ? 0
               : ::GetLastError();
}

// Creates a new file at `path` without removing what stands there: under a
// name of its own in the same folder first, then moved over `path`. Where
// the move fails, the new file goes again, through its own handle. The
// handle, or INVALID_HANDLE_VALUE with GetLastError() set.
HANDLE createReplacing(const std::wstring& path, DWORD access, DWORD flags) {
    const std::wstring folder = path.substr(0, leafStart(path));
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        wchar_t name[64];
        std::swprintf(name, sizeof name / sizeof name[0], L"~kmv-%lx-%x.tmp",
                      static_cast<unsigned long>(::GetCurrentProcessId()), attempt);
        handle = openHandle(folder + name, access | DELETE, CREATE_NEW, flags);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD err = ::GetLastError();
            if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 100) {
                return INVALID_HANDLE_VALUE;
            }
        }
    }
    const DWORD err = moveOver(handle, path);
    if (err != 0) {
        deleteByHandle(handle);
        drop(handle);
        ::SetLastError(err);
        return INVALID_HANDLE_VALUE;
    }
    return handle;
}

}  // namespace

DWORD removeName(const std::wstring& path) {
    const HANDLE handle = openName(path);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError();
    }
    const Standing standing = standingOf(handle, path);
    DWORD err = ERROR_ACCESS_DENIED;
    if (standing == Standing::Link || standing == Standing::Itself) {
        err = deleteByHandle(handle);
    }
    drop(handle);
    return err;
}

Replaced replaceAtName(const std::wstring& path, DWORD access, DWORD flags) {
    Replaced result;
    const HANDLE name = openName(path);
    if (name == INVALID_HANDLE_VALUE) {
        result.err = ::GetLastError();
        // Gone meanwhile, or a link to nothing, which Wine cannot open.
        if (result.err == ERROR_FILE_NOT_FOUND) {
            result.handle = createReplacing(path, access, flags);
            result.err = result.handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
        }
        return result;
    }
    const Standing standing = standingOf(name, path);
    result.err = standing == Standing::Unknown ? ::GetLastError() : 0;
    if (standing == Standing::Link || standing == Standing::Itself) {
        result.err = deleteByHandle(name);
        if (result.err == ERROR_FILE_NOT_FOUND) {
            result.err = 0;
        }
    }
    // The name's handle goes before the move: Wine refuses to replace a file
    // that is open.
    drop(name);
    switch (standing) {
        case Standing::Unproven:
            result.handle = createReplacing(path, access, flags);
            result.err = result.handle == INVALID_HANDLE_VALUE ? ::GetLastError() : 0;
            break;
        case Standing::ReadOnly:
            result.err = ERROR_ACCESS_DENIED;
            result.readOnly = true;
            break;
        case Standing::Folder:
            result.err = isLink(path) ? kLinkToFolder : ERROR_DIRECTORY;
            break;
        default:
            break;
    }
    return result;
}

}  // namespace kmv::win32
