#pragma once
// Plain file facilities. Paths are taken literally: no wildcards.
#include <cstddef>
#include <string>
#include <vector>

class Files {
public:
    virtual ~Files() = default;
    // Deletes exactly this one file, read-only or not (a read-only file
    // that still cannot be deleted stays read-only). Returns 0 or the
    // system's error code (2 not found, 3 path not found, 5 access denied,
    // 32 in use, ...).
    virtual unsigned long Delete(const std::string& path) = 0;
    virtual bool Exists(const std::string& path) = 0;  // a file, not a folder
    // Names of the files (not folders) in a folder; "" is the current folder.
    virtual std::vector<std::string> List(const std::string& folder) = 0;
    // Writes the file's data through to the disk, so that a power cut after
    // this cannot lose it. Returns 0 or the system's error code.
    virtual unsigned long Flush(const std::string& path) = 0;
    // Renames a file in one step, written through to the disk, never over an
    // existing file (80 or 183 when the new name is taken). 0 or the error code.
    virtual unsigned long Rename(const std::string& from, const std::string& to) = 0;
    // The file's size in bytes, or -1 when there is no such file.
    virtual long long Size(const std::string& path) = 0;

    // Opens the file for reading and keeps it open until Release or the next
    // Hold, letting others read it but not write, rename or delete it: what
    // is read from it meanwhile, by this program or the shell's copy, is one
    // version of it. 0 or the system's error code (2 not found, 32 someone
    // has it open for writing, ...); a failed Hold holds nothing.
    virtual unsigned long Hold(const std::string& path) = 0;
    virtual void Release() noexcept = 0;  // lets go of the held file, if any
    // Whether both files could be read whole and are equal byte for byte.
    virtual bool SameBytes(const std::string& a, const std::string& b) = 0;
    // The file's first `bytes` bytes (fewer when it is shorter); "" when it
    // cannot be read.
    virtual std::string Head(const std::string& path, std::size_t bytes) = 0;
    // Gives an existing file a second name on the same volume, in one step,
    // never over an existing name (80 or 183 when it is taken). Both names
    // are then the same file until one of them is deleted. 0 or the error
    // code: volumes without links (FAT32) and some shares refuse it.
    virtual unsigned long Link(const std::string& existing, const std::string& newName) = 0;
};
