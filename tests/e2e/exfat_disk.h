#pragma once
// A volume without hard links for the end-to-end tests: an exFAT image on
// a loop device, mounted through FUSE (exfat-fuse; this kernel mounts
// neither vfat nor exfat itself). There every backup is a copy, as on a USB
// stick. The FAT volume of the crash tests (fusefat) will not do for a
// program that is a folder: fusefat empties a folder that is renamed, and a
// backup folder is made under a temporary name and then renamed.
#include <string>

namespace e2e {

class ExfatDisk {
public:
    // Why no such volume can be made on this machine, or "" when one can:
    // it needs /dev/fuse, exfat-fuse and exfatprogs, and root's rights for
    // the loop device.
    static std::string Unavailable();
    ExfatDisk(const std::string& name, int megabytes);  // name: letters, digits and "-" only
    ~ExfatDisk();
    ExfatDisk(const ExfatDisk&) = delete;
    ExfatDisk& operator=(const ExfatDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::wstring& folder() const { return folder_; }  // "Programa" on it, ending in "\" (not made)

private:
    std::string unix_;
    std::wstring folder_;
    bool mounted_ = false;
};

}  // namespace e2e
