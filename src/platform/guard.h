#pragma once
// What the checks before an update ask of the system: what a path names,
// where it leads, whether a file can be made beside it, and a lock held for
// the life of the process.
#include <string>

enum class PathKind { Missing, File, Folder };

class Guard {
public:
    virtual ~Guard() = default;
    // What the path names now; Missing also for a path the system cannot read.
    virtual PathKind Kind(const std::string& path) = 0;
    // The absolute path with "." and ".." resolved, relative to the current
    // folder (of its drive, for "C:app.exe"), short 8.3 names written long
    // where they can be found; the path as given when the system cannot
    // make one.
    virtual std::string FullPath(const std::string& path) = 0;
    // Identity of an existing file (volume serial and file index, as bytes);
    // "" when the file cannot be opened.
    virtual std::string FileId(const std::string& path) = 0;
    // Creates a new empty file at that path and removes it at once.
    // Returns 0 or the system's error code (5 access denied, 3 no folder, ...).
    virtual unsigned long TryCreate(const std::string& path) = 0;
    // Takes the named lock for the rest of the process's life. False when
    // another process holds it.
    virtual bool HoldLock(const std::string& name) = 0;
};
