#pragma once
// Plain file facilities. Paths are taken literally: no wildcards.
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
};
