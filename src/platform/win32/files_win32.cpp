#include "platform/win32/win32_platform.h"

#include <cstdlib>
#include <cstring>

#include <wincrypt.h>

namespace {

// Opens a file to read it, letting others only read it too: nobody writes
// it while it is open, and a file someone is writing is not opened (32).
// `share` may add FILE_SHARE_DELETE, for a read that must also go through
// while this process has the file claimed. `code` is 0 or the system's
// error code; the caller owns the handle.
// Reads of whole files (digests, comparisons) let a delete through: the
// bytes read stay those of the file opened, and a file this process has
// claimed (opened for its delete) can still be read.
constexpr DWORD kShareReadAndDelete = FILE_SHARE_READ | FILE_SHARE_DELETE;

HANDLE OpenToRead(const std::string& path, DWORD flags, unsigned long& code, DWORD share = FILE_SHARE_READ) {
    const Utf16 name = Widen(path);
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, share, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
    code = IsHandle(file) ? 0 : GetLastError();
    return file;
}

// Renames `from` to `to`, written through to the disk, or gives `from` the
// second name `to`; neither replaces a file named `to` unless the rename's
// `flags` say so. 0 or the system's error code.
unsigned long OnTwoNames(const std::string& from, const std::string& to, bool link, DWORD flags = 0) {
    const Utf16 a = Widen(from), b = Widen(to);
    const BOOL done = link ? CreateHardLinkW(b.c_str(), a.c_str(), nullptr)
                           : MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_WRITE_THROUGH | flags);
    return done ? 0 : GetLastError();
}

void FreeMemory(char* memory) { std::free(memory); }
using OwnedMemory = Owned<char*, FreeMemory>;

// The path made absolute as every file call makes it ("." and "..",
// trailing dots and blanks resolved); "" when it cannot be.
std::string FullPathOf(const std::string& path) {
    const Utf16 given = Widen(path);
    const DWORD size = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (size == 0) return std::string();
    const OwnedMemory memory(static_cast<char*>(std::calloc(size, sizeof(wchar_t))));
    auto* const full = reinterpret_cast<wchar_t*>(memory.get());
    const DWORD length = full ? GetFullPathNameW(given.c_str(), size, full, nullptr) : 0;
    return length && length < size ? Narrow(full, int(length)) : std::string();
}

// The name the system gives an open file or folder, upper-cased to be
// compared, by a drive ("C:\...") or a share ("\\server\share\...");
// "" when it does not tell.
std::string FinalNameOf(HANDLE file) {
    const DWORD size = GetFinalPathNameByHandleW(file, nullptr, 0, 0);
    if (size == 0) return std::string();
    const OwnedMemory memory(static_cast<char*>(std::calloc(size + 1, sizeof(wchar_t))));
    auto* const name = reinterpret_cast<wchar_t*>(memory.get());
    DWORD length = name ? GetFinalPathNameByHandleW(file, name, size, 0) : 0;
    if (length == 0 || length >= size) return std::string();
    CharUpperBuffW(name, length);
    wchar_t* plain = name;
    if (length > 8 && std::memcmp(name, L"\\\\?\\UNC\\", 8 * sizeof(wchar_t)) == 0) {
        plain = name + 6;  // "\\?\UNC\server" written "\\server"
        plain[0] = L'\\';
    } else if (length > 4 && std::memcmp(name, L"\\\\?\\", 4 * sizeof(wchar_t)) == 0) {
        plain = name + 4;
    }
    length -= DWORD(plain - name);
    if (length > 3 && plain[length - 1] == L'\\') --length;  // a folder's, but a root's
    return Narrow(plain, int(length));
}

std::string UpperCased(const std::string& text) {
    Utf16 wide = Widen(text);
    CharUpperBuffW(wide.data(), DWORD(wide.size()));
    return Narrow(wide.c_str(), wide.size());
}

// Whether the system names the open file by its folder's name and its own
// (`full`, an absolute path): a link at that name is opened as what it
// leads to, which the system names otherwise. Where the system does not
// tell a name, a link is told by its attributes alone.
bool NamedByItsPath(HANDLE file, const std::string& full) {
    const std::size_t slash = full.find_last_of('\\');
    if (slash == std::string::npos || slash + 1 == full.size()) return true;  // a root is its own
    const std::string folder = full.substr(0, slash + 1);
    const OwnedHandle parent(CreateFileW(Widen(folder).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const std::string folderName = parent.valid() ? FinalNameOf(parent.get()) : std::string();
    const std::string name = FinalNameOf(file);
    if (folderName.empty() || name.empty()) return true;
    const std::string expected =
        folderName + (folderName.back() == '\\' ? "" : "\\") + UpperCased(full.substr(slash + 1));
    return name == expected;
}

}  // namespace

OwnedHandle OpenItself(const std::string& path, DWORD access, DWORD share, DWORD flags, unsigned long& code) {
    const std::string full = FullPathOf(path);
    OwnedHandle file(CreateFileW(Widen(full.empty() ? path : full).c_str(), access, share, nullptr, OPEN_EXISTING,
                                 flags | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        code = GetLastError();
        return file;
    }
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
        code = GetLastError();
        file.Reset();
        return file;
    }
    const bool link = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag);
    code = link || !NamedByItsPath(file.get(), full) ? Files::kLinkRefused : 0;
    if (code != 0) file.Reset();
    return file;
}

namespace {
// Deletes the open file's name, as its handle closes: a read-only file
// refuses its delete with 5, as a running program does, so the mark is
// lifted for the delete, through the handle, and put back when the file
// stays. `attributes` gets the file's attributes. A folder is no file: 5.
// 0 or the system's error code.
DWORD DeleteFreeingName(HANDLE file);

// Deletes the file opened by `file`, its read-only mark lifted for the
// delete (and put back when it fails). `freeingFirst`: the delete that frees
// the name at once, where the volume has one; then, when `plainAllowed`,
// the plain delete, whose name stays until the last reader lets go.
unsigned long DeleteThrough(HANDLE file, DWORD& attributes, bool freeingFirst = false, bool plainAllowed = true) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
    attributes = basic.FileAttributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_ACCESS_DENIED;
    const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    FILE_BASIC_INFO lifted{};  // times of 0 are left as they are
    lifted.FileAttributes = attributes & ~DWORD(FILE_ATTRIBUTE_READONLY);
    if (lifted.FileAttributes == 0) lifted.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (readOnly && !SetFileInformationByHandle(file, FileBasicInfo, &lifted, sizeof lifted)) return GetLastError();
    DWORD code = freeingFirst ? DeleteFreeingName(file) : DWORD(kNoFreeingDelete);
    if (code == kNoFreeingDelete && plainAllowed) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        code = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) ? 0 : GetLastError();
    }
    if (code != 0) {
        FILE_BASIC_INFO back{};
        back.FileAttributes = attributes;
        if (readOnly) SetFileInformationByHandle(file, FileBasicInfo, &back, sizeof back);
    }
    return code;
}
}  // namespace

// The name itself is opened for its delete, sharing everything as a plain
// delete does: a link is refused, so that a delete never reaches what a link
// leads to (under Wine a plain delete of a Unix symbolic link deletes the
// file it leads to). The mark belongs to the file, not to a name: another
// name of it (a link) is left without it.
unsigned long Win32Files::Delete(const std::string& path) {
    unsigned long code;
    const OwnedHandle file(OpenItself(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0, code));
    DWORD attributes = 0;
    return file.valid() ? DeleteThrough(file.get(), attributes) : code;
}

bool Win32Files::Exists(const std::string& path) { return Win32Files::Size(path) >= 0; }

std::vector<FolderEntry> Win32Files::Entries(const std::string& folder) {
    std::vector<FolderEntry> entries;
    WIN32_FIND_DATAW data;
    const Utf16 pattern = Widen(folder + '*');
    const OwnedFind find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                          FindExSearchNameMatch, nullptr, 0));
    if (!find.valid()) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return entries;
        throw FileError(code);
    }
    do {
        const wchar_t* name = data.cFileName;
        if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
        entries.push_back({Narrow(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(find.get(), &data));
    return entries;
}

unsigned long Win32Files::MakeFolder(const std::string& path) {
    return CreateDirectoryW(Widen(path).c_str(), nullptr) ? 0 : GetLastError();
}

unsigned long Win32Files::RemoveFolder(const std::string& path) {
    return RemoveDirectoryW(Widen(path).c_str()) ? 0 : GetLastError();
}

unsigned long Win32Files::Flush(const std::string& path) {
    const Utf16 name = Widen(path);
    // A copy keeps its source's read-only mark, which would refuse the
    // write access a flush needs: lifted for the flush, then put back.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
    if (readOnly) SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    DWORD code = 0;
    {
        const OwnedHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() || !FlushFileBuffers(file.get())) code = GetLastError();
    }
    if (readOnly) SetFileAttributesW(name.c_str(), attributes);
    return code;
}

unsigned long Win32Files::Rename(const std::string& from, const std::string& to) {
    return OnTwoNames(from, to, false);
}

unsigned long Win32Files::RenameOver(const std::string& from, const std::string& to) {
    return OnTwoNames(from, to, false, MOVEFILE_REPLACE_EXISTING);
}

long long Win32Files::Size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

long long Win32Files::WriteTime(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    return (static_cast<long long>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
}

// A volume that gives no size at all (some FUSE and network file systems
// answer 0 of 0) tells nothing of its room.
long long Win32Files::FreeSpace(const std::string& folder) {
    ULARGE_INTEGER free, total;
    if (!GetDiskFreeSpaceExW(Widen(folder).c_str(), &free, &total, nullptr) || total.QuadPart == 0) return -1;
    return static_cast<long long>(free.QuadPart);
}

// Shared for reading only: the shell's copy and every check read it, and
// nobody writes, renames or deletes it while it is held.
// A link that the system shows as one is refused.
unsigned long Win32Files::Hold(const std::string& path) {
    unsigned long code;
    held_.Reset(OpenToRead(path, FILE_FLAG_OPEN_REPARSE_POINT, code));  // the file held before goes
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (code == 0 && !GetFileInformationByHandleEx(held_.get(), FileAttributeTagInfo, &tag, sizeof tag))
        code = GetLastError();
    if (code == 0 && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag))
        code = kLinkRefused;
    if (code != 0) held_.Reset();
    heldPath_ = code == 0 ? path : std::string();
    return code;
}

void Win32Files::Release() noexcept {
    held_.Reset();
    heldPath_.clear();
}

Win32Files::~Win32Files() = default;

namespace {
// Whether two open files hold the same bytes from where each is read now
// to its end. A read from a file gives all the bytes asked for, but at its
// end. Nobody writes either file while it is open: both end in the same
// block, or their sizes differ.
bool SameFrom(HANDLE first, HANDLE second) {
    constexpr DWORD kBlock = 512 * 1024;  // of each file, read at a time
    const OwnedMemory buffer(static_cast<char*>(std::malloc(2 * kBlock)));  // a block of each
    char* const one = buffer.get();
    DWORD got, otherGot;
    do {
        if (!one || !ReadFile(first, one, kBlock, &got, nullptr) ||
            !ReadFile(second, one + kBlock, kBlock, &otherGot, nullptr) || got != otherGot ||
            std::memcmp(one, one + kBlock, got) != 0)
            return false;  // also when a file was not opened
    } while (got == kBlock);
    return true;
}

// Reads a file's first bytes, from its start whatever was read of it before.
std::string ReadHead(HANDLE file, std::size_t bytes) {
    std::string head(bytes, '\0');
    DWORD got = 0;
    const LARGE_INTEGER start{};
    // Nothing when the file was not opened, or not read.
    head.resize(SetFilePointerEx(file, start, nullptr, FILE_BEGIN) &&
                        ReadFile(file, &head[0], DWORD(bytes), &got, nullptr)
                    ? got
                    : 0);
    return head;
}
}  // namespace

bool Win32Files::SameBytes(const std::string& a, const std::string& b) {
    unsigned long code;
    const OwnedHandle first(OpenToRead(a, FILE_FLAG_SEQUENTIAL_SCAN, code, kShareReadAndDelete));
    const OwnedHandle second(OpenToRead(b, FILE_FLAG_SEQUENTIAL_SCAN, code, kShareReadAndDelete));
    return SameFrom(first.get(), second.get());
}

namespace {
void ReleaseProvider(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }
void DestroyHash(HCRYPTHASH hash) { CryptDestroyHash(hash); }
using OwnedProvider = Owned<HCRYPTPROV, ReleaseProvider>;
using OwnedHash = Owned<HCRYPTHASH, DestroyHash>;
}  // namespace

// The system's own SHA-256, through the provider every Windows since XP SP3 has.
std::string Win32Files::Sha256(const std::string& path) {
    static OwnedProvider provider;  // acquired once
    if (!provider.valid() &&
        !CryptAcquireContextW(provider.out(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        return std::string();
    unsigned long code;
    const OwnedHandle file(OpenToRead(path, FILE_FLAG_SEQUENTIAL_SCAN, code, kShareReadAndDelete));
    OwnedHash hash;
    if (!file.valid() || !CryptCreateHash(provider.get(), CALG_SHA_256, 0, 0, hash.out())) return std::string();
    constexpr DWORD kBlock = 512 * 1024;
    const OwnedMemory buffer(static_cast<char*>(std::malloc(kBlock)));
    if (!buffer.get()) return std::string();
    DWORD got = 0;
    do {
        if (!ReadFile(file.get(), buffer.get(), kBlock, &got, nullptr) ||
            !CryptHashData(hash.get(), reinterpret_cast<const BYTE*>(buffer.get()), got, 0))
            return std::string();
    } while (got == kBlock);
    BYTE digest[32];
    DWORD size = sizeof digest;
    if (!CryptGetHashParam(hash.get(), HP_HASHVAL, digest, &size, 0) || size != sizeof digest) return std::string();
    std::string hex(64, '0');
    for (int i = 0; i < 32; ++i) {
        hex[2 * i] = "0123456789abcdef"[digest[i] >> 4];
        hex[2 * i + 1] = "0123456789abcdef"[digest[i] & 15];
    }
    return hex;
}

bool Win32Files::ReadAll(const std::string& path, std::size_t most, std::string& content) {
    unsigned long code;
    const OwnedHandle file(OpenToRead(path, FILE_ATTRIBUTE_NORMAL, code));
    LARGE_INTEGER size;
    if (!file.valid() || !GetFileSizeEx(file.get(), &size) || size.QuadPart > LONGLONG(most)) return false;
    std::string bytes(std::size_t(size.QuadPart), '\0');
    DWORD got = 0;
    if (!bytes.empty() && (!ReadFile(file.get(), &bytes[0], DWORD(bytes.size()), &got, nullptr) || got != bytes.size()))
        return false;
    content = bytes;
    return true;
}

unsigned long Win32Files::WriteNew(const std::string& path, const std::string& content) {
    const Utf16 name = Widen(path);
    DWORD code = 0;
    {
        const OwnedHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) return GetLastError();
        DWORD written = 0;
        if (!WriteFile(file.get(), content.data(), DWORD(content.size()), &written, nullptr) ||
            written != content.size() || !FlushFileBuffers(file.get()))
            code = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    }
    if (code != 0) DeleteFileW(name.c_str());
    return code;
}

long long Win32Files::HeldSize() {
    LARGE_INTEGER size;
    return held_.valid() && GetFileSizeEx(held_.get(), &size) ? size.QuadPart : -1;
}

std::string Win32Files::HeldHead(std::size_t bytes) { return held_.valid() ? ReadHead(held_.get(), bytes) : ""; }

bool Win32Files::SameBytesAsHeld(const std::string& path) {
    const LARGE_INTEGER start{};
    if (!held_.valid() || !SetFilePointerEx(held_.get(), start, nullptr, FILE_BEGIN)) return false;
    unsigned long code;
    const OwnedHandle file(OpenToRead(path, FILE_FLAG_SEQUENTIAL_SCAN, code));
    return file.valid() && SameFrom(file.get(), held_.get());
}

std::string Win32Files::Head(const std::string& path, std::size_t bytes) {
    unsigned long code;
    const OwnedHandle file(OpenToRead(path, FILE_ATTRIBUTE_NORMAL, code));
    return file.valid() ? ReadHead(file.get(), bytes) : "";
}

unsigned long Win32Files::Link(const std::string& existing, const std::string& newName) {
    return OnTwoNames(existing, newName, true);
}

// ---- files claimed to be replaced ----

Win32Files::Claimed* Win32Files::FindClaim(const std::string& path) {
    for (Claimed& claim : claimed_)
        if (claim.path == path) return &claim;
    return nullptr;
}

// Opened for its delete and its attributes, sharing only reading: another
// program that has it open without sharing its delete (one still exiting)
// refuses this open, and nobody can write, rename or delete it while it is
// claimed. A link at the path is refused (kLinkRefused): its delete would
// reach what it leads to where the system cannot open a link itself.
// A path claimed already keeps its claim: the file under it cannot have
// changed, and a second open would be refused by the first.
unsigned long Win32Files::Claim(const std::string& path, std::string& key) {
    if (const Claimed* claim = FindClaim(path)) {
        key = FileKeyOf(claim->file.get());
        return key.empty() ? ERROR_INVALID_HANDLE : 0;
    }
    unsigned long code;
    OwnedHandle file(OpenItself(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ,
                                FILE_FLAG_BACKUP_SEMANTICS, code));
    if (!file.valid()) return code;
    key = FileKeyOf(file.get());
    if (key.empty()) return GetLastError() ? GetLastError() : ERROR_INVALID_HANDLE;
    claimed_.push_back({path, std::move(file)});
    return 0;
}

// The mark belongs to the file, not to a name: when the name goes, the
// file's other name gets it back.
unsigned long Win32Files::DeleteClaimed(const std::string& path, const std::string& otherName) {
    return DeleteThroughClaim(path, otherName, true);
}

unsigned long Win32Files::DeleteClaimedFreeingName(const std::string& path, const std::string& otherName) {
    return DeleteThroughClaim(path, otherName, false);
}

namespace {
static_assert(kNoFreeingDelete == ERROR_NOT_SUPPORTED);
// FileDispositionInfoEx, which the headers name only for builds aimed at Windows 10.
constexpr auto kDispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);

// The delete that frees the name at once, even while others that share
// the delete still have the file open (Windows 10 1607 and later, on NTFS);
// kNoFreeingDelete where the system or the volume has none.
DWORD DeleteFreeingName(HANDLE file) {
    FILE_DISPOSITION_INFO_EX disposition{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
    if (SetFileInformationByHandle(file, kDispositionEx, &disposition, sizeof disposition)) return 0;
    const DWORD code = GetLastError();
    return code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION
               ? DWORD(kNoFreeingDelete)
               : code;
}
}  // namespace

// The name freed at once where the volume can; else, when `plainAllowed`,
// the plain delete, whose name stays until the last reader lets go.
unsigned long Win32Files::DeleteThroughClaim(const std::string& path, const std::string& otherName, bool plainAllowed) {
    Claimed* claim = FindClaim(path);
    if (!claim) return ERROR_INVALID_HANDLE;
    DWORD attributes = 0;
    if (const unsigned long code = DeleteThrough(claim->file.get(), attributes, true, plainAllowed)) return code;
    LetGo(path);  // the name goes as the handle closes
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !otherName.empty())
        SetFileAttributesW(Widen(otherName).c_str(), attributes);
    return 0;
}

unsigned long Win32Files::RenameClaimed(const std::string& path, const std::string& to) {
    Claimed* claim = FindClaim(path);
    if (!claim) return ERROR_INVALID_HANDLE;
    const Utf16 name = Widen(to);
    const DWORD bytes = DWORD(sizeof(FILE_RENAME_INFO) + sizeof(wchar_t) * (name.size() + 1));
    const OwnedMemory memory(static_cast<char*>(std::calloc(1, bytes)));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(memory.get());
    if (!rename) return ERROR_NOT_ENOUGH_MEMORY;
    rename->ReplaceIfExists = FALSE;
    rename->FileNameLength = DWORD(sizeof(wchar_t) * name.size());
    std::memcpy(rename->FileName, name.c_str(), sizeof(wchar_t) * (name.size() + 1));
    if (!SetFileInformationByHandle(claim->file.get(), FileRenameInfo, rename, bytes)) return GetLastError();
    claim->path = to;
    return 0;
}

void Win32Files::LetGo(const std::string& path) noexcept {
    for (auto it = claimed_.begin(); it != claimed_.end(); ++it)
        if (it->path == path) {
            claimed_.erase(it);
            return;
        }
}

// ---- links and held folders ----

// Opened as the link itself; where the system opens what a link leads to
// instead (Wine, for a Unix symbolic link), the handle shows no link, and
// nothing is deleted.
unsigned long Win32Files::DeleteLink(const std::string& path) {
    const OwnedHandle link(CreateFileW(Widen(path).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!link.valid()) return GetLastError();
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(link.get(), FileAttributeTagInfo, &tag, sizeof tag)) return GetLastError();
    if (!(tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || !IsReparseTagNameSurrogate(tag.ReparseTag))
        return kNotALink;
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(link.get(), FileDispositionInfo, &disposition, sizeof disposition)
               ? 0
               : GetLastError();
}

bool Win32Files::IsItselfThere(const std::string& path) {
    unsigned long code;
    return OpenItself(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      FILE_FLAG_BACKUP_SEMANTICS, code)
        .valid();
}

namespace {
// A folder's path without its "\" at the end, but a root's.
std::string FolderPath(const std::string& folder) {
    return folder.size() > 3 && folder.back() == '\\' ? folder.substr(0, folder.size() - 1) : folder;
}
}  // namespace

// Opened to list it, which takes part in sharing (an open for its
// attributes alone would not): nobody renames, moves or deletes the folder
// while it is held, since each of those opens it for its delete.
unsigned long Win32Files::HoldFolder(const std::string& folder) {
    const std::string path = FolderPath(folder);
    for (const HeldFolder& held : heldFolders_)
        if (held.path == path) return 0;
    unsigned long code;
    OwnedHandle opened(OpenItself(path, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_BACKUP_SEMANTICS, code));
    if (!opened.valid()) return code;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(opened.get(), &info)) return GetLastError();
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_DIRECTORY;
    std::string key = FileKeyOf(opened.get()), name = FinalNameOf(opened.get());
    heldFolders_.push_back({path, std::move(key), std::move(name), std::move(opened)});
    return 0;
}

// The held handle keeps the name it was opened by, whatever a program that
// ignores the hold did since (under Wine, a Linux one): the path is opened
// anew and compared with it.
bool Win32Files::IsHeldFolderInPlace(const std::string& folder) {
    const std::string path = FolderPath(folder);
    for (const HeldFolder& held : heldFolders_) {
        if (held.path != path) continue;
        unsigned long code;
        const OwnedHandle now(OpenItself(path, FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         FILE_FLAG_BACKUP_SEMANTICS, code));
        return now.valid() && !held.key.empty() && FileKeyOf(now.get()) == held.key &&
               FinalNameOf(now.get()) == held.name && FinalNameOf(held.folder.get()) == held.name;
    }
    return false;
}

void Win32Files::LetGoOfFolders() noexcept { heldFolders_.clear(); }
