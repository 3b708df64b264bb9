#include "e2e/exfat_disk.h"

#include "e2e/driver.h"
#include "win32/wine_tools.h"

namespace e2e {

namespace {
// Unmounts the folder and lets go of the image's loop device, if either is
// there.
std::string Detach(const std::string& folder, const std::string& image) {
    return "{ fusermount -u " + folder + " 2>/dev/null || umount -l " + folder + " 2>/dev/null; }; losetup -j " +
           image + " | cut -d: -f1 | xargs -r -n1 losetup -d";
}
}  // namespace

std::string ExfatDisk::Unavailable() {
    if (!LinuxShell("[ $(id -u) -eq 0 ]")) return "the tests do not run as root, who alone may attach a loop device";
    if (!LinuxShell("[ -c /dev/fuse ]")) return "this machine has no /dev/fuse";
    if (!LinuxShell("command -v mount.exfat-fuse && command -v mkfs.exfat && command -v losetup"))
        return "exfat-fuse or exfatprogs is not installed (scripts/install-deps.sh installs them)";
    return "";
}

ExfatDisk::ExfatDisk(const std::string& name, int megabytes) {
    unix_ = "/tmp/e2e-exfat-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    const std::string image = unix_ + ".img";
    LinuxShell(Detach(unix_, image) + "; rm -f " + image + "; mkdir -p " + unix_);
    mounted_ = LinuxShell("truncate -s " + std::to_string(megabytes) + "M " + image + " && mkfs.exfat " + image +
                              " >/dev/null 2>&1 && mount.exfat-fuse $(losetup -f --show " + image + ") " + unix_ +
                              " >/dev/null 2>&1",
                          30000);
    folder_ = WindowsPath(Widen(unix_)) + L"\\Programa\\";
}

ExfatDisk::~ExfatDisk() {
    const std::string image = unix_ + ".img";
    LinuxShell(Detach(unix_, image) + "; rm -f " + image + "; rmdir " + unix_, 30000);
}

}  // namespace e2e
