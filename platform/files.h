// Thin file layer: reading in large blocks, buffered writing, and the
// few file-system questions a run asks. Every failure throws Failure with a
// message that names the file and the system's reason.
//
// A run reads its log and writes its own files beside it, in a folder that
// other programs (or another run) may use at the same time. So the log is read
// only when it is a regular file; the run's files are created as new regular
// files, never written through whatever stood at their names; and a file the
// run wrote is read back or appended to only while its name still stands for
// that same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace kmv {

// Reads and writes go through blocks of this size unless a reader or writer
// is given another. Tests and fuzzing make them tiny, so that small inputs
// reach the paths of lines and line ends that span blocks.
inline constexpr std::size_t kIoBlockBytes = std::size_t{1} << 18;

// An open file of the system: a POSIX file descriptor, or a Windows HANDLE
// (whose invalid value is -1 too).
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;

class RunFolder;

// Which file a name stood for when the run made it. It tells files apart only
// while the file is held open: the number of a removed file goes to the next
// file made (see OutFile::create). POSIX: device and inode; Windows: the
// volume's serial number and the file index. A file made in a held folder
// keeps that folder too, so that every later look at its name is made in
// that folder, wherever its path leads by then.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    const RunFolder* folder = nullptr;  // none: the name is found by its path
    friend bool operator==(const FileId& a, const FileId& b) {
        return a.device == b.device && a.inode == b.inode;
    }
};

class InFile {
  public:
    InFile() = default;
    explicit InFile(const std::string& path);
    ~InFile();
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;

    // Opens a regular file (a link to one is followed). Anything else (a pipe,
    // a device, a socket) is refused before it is opened, and checked again on
    // the opened file, so that nothing swapped in meanwhile is read.
    void open(const std::string& path);
    // Opens the file `id` that this program wrote at `path` (in id's folder),
    // without following a link; false (nothing opened) when the name no longer
    // stands for it. Whatever else stands there (a pipe, a device) is looked
    // at, never opened: opening a device may act.
    bool openWritten(const std::string& path, const FileId& id);
    // Reads up to `size` bytes; 0 at the end of the file.
    std::size_t read(char* data, std::size_t size);
    void close();
    bool isOpen() const { return fd_ != kNoFile; }
    const std::string& path() const { return path_; }
    // The open file's size as it stands now; 0 when the system cannot say.
    std::uint64_t size() const;

  private:
    NativeFile fd_ = kNoFile;
    std::string path_;
};

// A file read block by block into one buffer. (Reading the next block on a
// helper thread meanwhile was tried: the copies between the two processors'
// caches cost more than the overlap saved.)
class BlockReader {
  public:
    // Blocks of `blockBytes` (at least 1).
    explicit BlockReader(std::size_t blockBytes = kIoBlockBytes)
        : blockBytes_(blockBytes > 0 ? blockBytes : 1) {}
    ~BlockReader() { close(); }
    BlockReader(const BlockReader&) = delete;
    BlockReader& operator=(const BlockReader&) = delete;

    void open(const std::string& path);
    // As InFile::openWritten.
    bool openWritten(const std::string& path, const FileId& id);
    // The next block, valid until the next call; empty at the end.
    std::string_view next();
    void close();
    bool isOpen() const { return file_.isOpen(); }
    const std::string& path() const { return file_.path(); }
    // The bytes handed out since open(), still known after close().
    std::uint64_t bytesRead() const { return bytesRead_; }
    // As InFile::size.
    std::uint64_t size() const { return file_.size(); }

    // Called when a block after the first has been read, before next()
    // hands it out: a long read (a huge line, a whole file) lets its caller
    // handle events, or end the read by throwing. A file of one block never
    // calls it.
    void betweenBlocks(std::function<void()> hook) { betweenBlocks_ = std::move(hook); }

  private:
    std::size_t blockBytes_;
    InFile file_;
    std::unique_ptr<char[]> buffer_;
    std::function<void()> betweenBlocks_;
    bool begun_ = false;  // a block was read since open()
    std::uint64_t bytesRead_ = 0;
};

class OutFile {
  public:
    // Written to the system in blocks of `blockBytes` (at least 1).
    explicit OutFile(std::size_t blockBytes = kIoBlockBytes)
        : blockBytes_(blockBytes > 0 ? blockBytes : 1) {}
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Creates a new empty regular file at `path`. Whatever stood at that name
    // (a link, even one to a file elsewhere or to nothing, another name of a
    // file, a pipe, a socket, a device) is removed, never opened: nothing
    // outside the name's folder is touched. A folder there, or a regular file
    // that may not be written (read-only), fails as opening it would.
    // The file stays held, also after close(), until this object goes or
    // creates another: while it lives, id() names this file and no other.
    void create(const std::string& path) { create(nullptr, path); }
    // The same in the held `folder`, which `path` lies in.
    void create(const RunFolder& folder, const std::string& path) { create(&folder, path); }
    // Opens for appending the file `id` that this program made at `path`, as
    // InFile::openWritten does; false when the name no longer stands for it.
    bool reopen(const std::string& path, const FileId& id);
    void write(std::string_view data) {
        if (data.size() <= buffer_.capacity() - buffer_.size()) {
            buffer_.append(data);
        } else {
            writeSlow(data);
        }
    }
    // Puts everything written so far on disk (the system's page cache).
    void flush();
    // Flushes and closes; a no-op when not open.
    void close();
    // Closes without reporting errors: used while a run is already ending.
    void closeQuietly() noexcept;
    // Closes quietly and lets the created file go: id() is no longer sure.
    void release() noexcept;
    bool isOpen() const { return fd_ != kNoFile; }
    const std::string& path() const { return path_; }
    // The file last created or reopened; kept after it is closed.
    const FileId& id() const { return id_; }

  private:
    void create(const RunFolder* folder, const std::string& path);
    void adopt(NativeFile fd, const std::string& path, const FileId& id);
    void writeSlow(std::string_view data);

    std::size_t blockBytes_;
    NativeFile fd_ = kNoFile;
    NativeFile held_ = kNoFile;  // the created file, kept open for its identity
    std::string path_;
    FileId id_;
    std::string buffer_;
    // Bytes handed to the system after the last line end: a failed write cuts
    // them off, so that a file that stops early holds whole lines.
    std::uint64_t partLine_ = 0;
};

// Writes all of `text`, as it is, to the process's standard output. Empty
// when it was written, otherwise the system's reason.
std::string writeStandardOutput(std::string_view text);

bool fileExists(const std::string& path);
void removeFile(const std::string& path) noexcept;
// The same for `path` in the held `folder`.
bool fileExists(const RunFolder& folder, const std::string& path);
void removeFile(const RunFolder& folder, const std::string& path) noexcept;
// True when both paths name the same existing file (links included).
bool sameFile(const std::string& a, const std::string& b);
// True when `path` itself (not a link's target), in id's folder, is the
// regular file `id`.
bool standsAt(const std::string& path, const FileId& id);
// Removes the name `path` (in id's folder) while it stands for the file `id`;
// anything else standing there now stays.
void removeWritten(const std::string& path, const FileId& id) noexcept;

// The folder of one run, held from the start of the run to its end. It is
// locked, so that no two runs share its work files: the lock belongs to the
// open folder and so ends with the process, however it ends; a crash or a
// kill leaves nothing that blocks the next run. And every file the run makes
// there is made, looked at, reopened and removed in this very folder, also
// when a link on the way to it is turned to another folder meanwhile (POSIX:
// through its descriptor; Windows: by path, the held folder being neither
// renamed nor removed while the run goes on).
class RunFolder {
  public:
    RunFolder() = default;
    ~RunFolder() { release(); }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Holds `folder` (empty: the current folder) and takes its lock. False
    // when another run, in this process or another, holds it. Where the
    // folder cannot be opened, runs go on by paths; where its file system has
    // no such locks, without a lock, as they always did.
    bool acquire(const std::string& folder);
    void release() noexcept;
    // Fails as creating the file would when the name of `path` (in this
    // folder) is longer than the folder's file system takes.
    void checkName(const std::string& path) const;

    // The folder as given to acquire(), and the open folder (kNoFile: none,
    // paths are used).
    const std::string& path() const { return path_; }
    NativeFile handle() const { return handle_; }

  private:
    std::string path_;
    NativeFile handle_ = kNoFile;
    NativeFile lock_ = kNoFile;  // Windows: the lock is an object of its own
};

}  // namespace kmv
