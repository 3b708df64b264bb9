#pragma once
// Plain file facilities. Paths are taken literally: no wildcards.
#include <cstddef>
#include <string>
#include <vector>

// One name in a folder.
struct FolderEntry {
    std::string name;
    bool folder = false;  // a folder (or a link to one)
    bool link = false;    // a symbolic link or a junction: what it leads to is not in this folder
};

class Files {
public:
    virtual ~Files() = default;
    // The error code of a refusal because a link (a symbolic link, a
    // junction) is where a plain file or folder is expected, or the path
    // leads through one (ERROR_STOPPED_ON_SYMLINK).
    static constexpr unsigned long kLinkRefused = 681;
    // The error code of a link's delete asked of something that is no link,
    // or of a link this system cannot delete without reaching what it leads
    // to (ERROR_NOT_A_REPARSE_POINT).
    static constexpr unsigned long kNotALink = 4390;

    // Deletes exactly this one file, read-only or not (a read-only file
    // that still cannot be deleted stays read-only). Returns 0 or the
    // system's error code (2 not found, 3 path not found, 5 access denied,
    // 32 in use, kLinkRefused when the name is a link: a delete never
    // reaches what a link leads to, ...).
    virtual unsigned long Delete(const std::string& path) = 0;
    virtual bool Exists(const std::string& path) = 0;  // a file, not a folder
    // What a folder holds, "." and ".." left out; "" is the current folder.
    // An Error when it cannot be read (76 when there is no such folder).
    virtual std::vector<FolderEntry> Entries(const std::string& folder) = 0;
    // Makes one folder, whose parent exists. 0, or the system's error code
    // (183: something has the name already).
    virtual unsigned long MakeFolder(const std::string& path) = 0;
    // Removes an empty folder, or a link to a folder itself (never what it
    // leads to). 0 or the system's error code.
    virtual unsigned long RemoveFolder(const std::string& path) = 0;
    // Deletes a link (to a file or to a folder) itself, never what it leads
    // to. 0, kNotALink when the path names no link or the link cannot be
    // deleted without reaching what it leads to (then it stays), or the
    // system's error code.
    virtual unsigned long DeleteLink(const std::string& path) = 0;
    // Whether the path names a file or a folder that is itself there: its
    // name is no link (opened now, the system names it by its folder's name
    // and its own). False when there is nothing. Of the folders on the way
    // it tells nothing: those are held (HoldFolder).
    virtual bool IsItselfThere(const std::string& path) = 0;
    // Writes the file's data through to the disk, so that a power cut after
    // this cannot lose it. Returns 0 or the system's error code.
    virtual unsigned long Flush(const std::string& path) = 0;
    // Renames a file in one step, written through to the disk, never over an
    // existing file (80 or 183 when the new name is taken). 0 or the error code.
    virtual unsigned long Rename(const std::string& from, const std::string& to) = 0;
    // Renames a file to `to` in one step, written through to the disk,
    // replacing the file that has that name if there is one: a crash leaves
    // `to` naming the old file or the renamed one, never neither. Never over
    // a folder, nor over a file another program holds open. 0 or the
    // system's error code (2 when `from` is missing).
    virtual unsigned long RenameOver(const std::string& from, const std::string& to) = 0;
    // The file's size in bytes, or -1 when there is no such file.
    virtual long long Size(const std::string& path) = 0;
    // When the file's data were last written, in 100 ns units since 1601
    // (the same for every name of one file); -1 when there is no such file.
    virtual long long WriteTime(const std::string& path) = 0;
    // The bytes this user may still write on the volume that holds the
    // folder; -1 when the system does not tell (a volume that gives no size
    // at all tells nothing).
    virtual long long FreeSpace(const std::string& folder) = 0;
    // The file's SHA-256, 64 lower-case hexadecimal digits, computed by the
    // system's own cryptography (also of a file this process has claimed);
    // "" when it cannot be read.
    virtual std::string Sha256(const std::string& path) = 0;
    // A small file's whole content, when it could be read and holds at most
    // `most` bytes.
    virtual bool ReadAll(const std::string& path, std::size_t most, std::string& content) = 0;
    // Writes a new file (never over an existing one: 80), whole and flushed
    // to the disk. 0 or the system's error code; a file that could not be
    // written whole is deleted.
    virtual unsigned long WriteNew(const std::string& path, const std::string& content) = 0;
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

    // ---- the held file: one version of the new version ----
    // Opens the file for reading and keeps it open until Release or the next
    // Hold, letting others read it but not write, rename or delete it: what
    // is read from it meanwhile, by this program or the shell's copy, is one
    // version of it. 0 or the system's error code (2 not found, 32 someone
    // has it open for writing, kLinkRefused a link that the system shows as
    // one, ...); a failed Hold holds nothing.
    virtual unsigned long Hold(const std::string& path) = 0;
    virtual void Release() noexcept = 0;  // lets go of the held file, if any
    // The held file's size, -1 when none is held.
    virtual long long HeldSize() = 0;
    // The held file's first `bytes` bytes, read through the hold; "" when
    // none is held.
    virtual std::string HeldHead(std::size_t bytes) = 0;
    // Whether the file at `path` holds exactly the held file's bytes, the
    // held file read through the hold: false when either cannot be read.
    virtual bool SameBytesAsHeld(const std::string& path) = 0;

    // ---- files claimed to be replaced ----
    // Opens a file to delete or rename it and keeps it open until LetGo:
    // others may go on reading it, nobody may write, rename or delete it
    // meanwhile. `key` gets the file's identity, as Guard::FileKey gives it.
    // 0, or the system's error code: 2 no such file, 32 another program has
    // it open without letting it be deleted (a program that is still
    // exiting), kLinkRefused the name is a link (its delete would reach
    // what it leads to), ...
    virtual unsigned long Claim(const std::string& path, std::string& key) = 0;
    // Deletes the claimed file's name and lets it go; its data stay with its
    // other names. A read-only mark is lifted for the delete; when the file
    // had one and `otherName` is another name of it, the mark is put back
    // there. 0, or the system's error code (5: a program that is running;
    // the file then stays claimed, as it was).
    virtual unsigned long DeleteClaimed(const std::string& path, const std::string& otherName) = 0;
    // DeleteClaimed that frees the name at once, even while others that
    // share the file's delete still read it (Windows' loader, a virus
    // scanner), so that a new file may take the name the next moment: a
    // delete of the name alone (POSIX semantics). Where the volume offers
    // none, 50 (kNoFreeingDelete), nothing done and the file still claimed;
    // else as DeleteClaimed.
    virtual unsigned long DeleteClaimedFreeingName(const std::string& path, const std::string& otherName) = 0;
    // Renames the claimed file, never over an existing name; it stays
    // claimed under its new name. 0 or the system's error code.
    virtual unsigned long RenameClaimed(const std::string& path, const std::string& to) = 0;
    // Lets go of a claimed file (under the name it has now); nothing when
    // the path names none.
    virtual void LetGo(const std::string& path) noexcept = 0;

    // ---- held folders ----
    // Opens a folder and keeps it open until LetGoOfFolders, letting others
    // read and write in it but not rename, move or delete it. The folder
    // must be itself there (IsItselfThere): a link, or a path through one,
    // is refused with kLinkRefused. A folder held already keeps its hold. 0
    // or the system's error code (2 no such folder, 3 nor the one above it,
    // 267 a file, ...). Where a hold
    // stops only some programs (under Wine, only Wine's), the folder is
    // asked again where it is used: IsHeldFolderInPlace.
    virtual unsigned long HoldFolder(const std::string& folder) = 0;
    // Whether the path names the folder held under it, where it was held:
    // opened now, it is the same folder, no link, and the system names it as
    // it did when it was held. False for a folder not held.
    virtual bool IsHeldFolderInPlace(const std::string& folder) = 0;
    virtual void LetGoOfFolders() noexcept = 0;  // lets go of every held folder
};

// Holds folders for as long as it lives, and lets go of them all as it goes
// (when it holds any).
class FolderHolds {
public:
    explicit FolderHolds(Files& files) : files_(files) {}
    ~FolderHolds() {
        if (holding_) files_.LetGoOfFolders();
    }
    FolderHolds(const FolderHolds&) = delete;
    FolderHolds& operator=(const FolderHolds&) = delete;
    unsigned long Hold(const std::string& folder) {
        const unsigned long code = files_.HoldFolder(folder);
        holding_ = holding_ || code == 0;
        return code;
    }

private:
    Files& files_;
    bool holding_ = false;
};

// What DeleteClaimedFreeingName answers on a volume that keeps a deleted
// name while the file is still open (ERROR_NOT_SUPPORTED).
constexpr unsigned long kNoFreeingDelete = 50;
