#pragma once
// What the checks before an update ask of the system: what a path names,
// where it leads, whether a file can be made beside it, and the locks that
// keep two updaters of one program apart.
#include <string>

enum class PathKind { Missing, File, Folder };

class Guard {
public:
    virtual ~Guard() = default;
    // What the path names now; Missing also for a path the system cannot read.
    virtual PathKind Kind(const std::string& path) = 0;
    // The path of the file as the file system names it: absolute (relative
    // to the current folder, of its drive for "C:app.exe"), "." and ".."
    // resolved, trailing dots and blanks dropped, every folder's and the
    // file's long name in the case they are stored in, "\\.\C:\" and
    // "\\?\C:\" written "C:\", "\\?\UNC\server\share" written
    // "\\server\share", and a drive letter mapped to a folder or a share, or
    // a symbolic link, resolved to where it leads. For a missing file,
    // its folder's true name and the file's name as given (trailing dots and
    // blanks dropped). When the folder cannot be reached either, the absolute
    // path as it is written; the path as given when not even that can be made.
    virtual std::string TrueName(const std::string& path) = 0;
    // Which file the path names, as bytes that are equal for every spelling
    // of it (a mapped drive letter, a symbolic link, a hard link): the
    // volume's serial and the file's index. For a missing file, its folder's
    // key, "\" and the file's name upper-cased (trailing dots and blanks
    // dropped). "" when neither the file nor its folder can be opened, or the
    // path names a device.
    virtual std::string FileKey(const std::string& path) = 0;
    // Creates a new empty file at that path, never over an existing one,
    // and removes it at once. Returns 0 or the system's error code (5 access
    // denied, 3 no folder, 80 the name is taken, ...).
    virtual unsigned long TryCreate(const std::string& path) = 0;

    // Named locks, machine-wide (every user's updaters meet them). A lock
    // is held by one process at a time, until LetGoOfLock or the end of
    // that process, however it ends.
    // Takes the lock unless another process holds it. False also when the
    // name is taken by anything this program cannot hold as its lock: what
    // it cannot prove free counts as held.
    virtual bool TakeLock(const std::string& name) = 0;
    virtual void LetGoOfLock(const std::string& name) noexcept = 0;
    // Waits until the lock can be taken, and takes it (true), or until a
    // message has come for this process's window or a tenth of a second has
    // passed (false), whichever is first.
    virtual bool WaitForLock(const std::string& name) = 0;
};
