#include "e2e/tree.h"

#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace e2e {
namespace {

class Hash {
public:
    Hash() {
        if (CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
            CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_);
    }
    ~Hash() {
        if (hash_) CryptDestroyHash(hash_);
        if (provider_) CryptReleaseContext(provider_, 0);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;
    bool Add(const char* bytes, DWORD size) {
        return hash_ && CryptHashData(hash_, reinterpret_cast<const BYTE*>(bytes), size, 0);
    }
    std::string Hex() {
        BYTE digest[32];
        DWORD size = sizeof digest;
        if (!hash_ || !CryptGetHashParam(hash_, HP_HASHVAL, digest, &size, 0) || size != sizeof digest) return "";
        std::string hex;
        char two[3];
        for (const BYTE b : digest) {
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        return hex;
    }

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
};

void Walk(const std::wstring& root, const std::wstring& below, Tree& tree) {
    WIN32_FIND_DATAW data;
    const OwnedFind find(FindFirstFileW((root + below + L"*").c_str(), &data));
    if (!find.valid()) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = below + name;
        TreeEntry entry;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entry.folder = true;
            tree[Narrow(path + L"\\")] = entry;
            Walk(root, path + L"\\", tree);
            continue;
        }
        entry.size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        entry.sha256 = Sha256OfFile(root + path);
        tree[Narrow(path)] = entry;
    } while (FindNextFileW(find.get(), &data));
}

}  // namespace

std::string Sha256Of(const std::string& bytes) {
    Hash hash;
    for (std::size_t at = 0; at < bytes.size(); at += 1 << 24) {
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1 << 24);
        if (!hash.Add(bytes.data() + at, DWORD(piece))) return "";
    }
    return hash.Hex();
}

std::string Sha256OfFile(const std::wstring& path) {
    const OwnedHandle f(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f.valid()) return "";
    Hash hash;
    std::vector<char> piece(1 << 20);
    for (DWORD read = 0;;) {
        if (!ReadFile(f.get(), piece.data(), DWORD(piece.size()), &read, nullptr)) return "";
        if (read == 0) break;
        if (!hash.Add(piece.data(), read)) return "";
    }
    return hash.Hex();
}

Tree TreeOf(const std::wstring& folder) {
    Tree tree;
    Walk(folder, L"", tree);
    return tree;
}

std::string Listed(const Tree& tree, const Namer& name) {
    std::string out;
    for (const auto& [path, entry] : tree) {
        if (entry.folder) {
            out += "  " + path + "\n";
            continue;
        }
        const std::string whose = name ? name(path, entry) : "";
        out += "  " + path + "  " + std::to_string(entry.size) + " bytes  " + entry.sha256.substr(0, 16) +
               (whose.empty() ? "" : "  (" + whose + ")") + "\n";
    }
    return out.empty() ? "  (empty)\n" : out;
}

}  // namespace e2e
