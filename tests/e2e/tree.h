#pragma once
// A folder as it stands on the disk: every file and folder below it, each
// file with its size and SHA-256, for tests that judge a whole folder.
#include <functional>
#include <map>
#include <string>

#include "e2e/driver.h"

namespace e2e {

// The SHA-256 of some bytes, or of a file's bytes read in pieces (""
// when the file cannot be read), in lowercase hexadecimal.
std::string Sha256Of(const std::string& bytes);
std::string Sha256OfFile(const std::wstring& path);

struct TreeEntry {
    bool folder = false;
    long long size = 0;
    std::string sha256;  // of a file
    bool operator==(const TreeEntry& o) const { return folder == o.folder && size == o.size && sha256 == o.sha256; }
};
// By path below the folder (UTF-8, "\" between parts); a folder's path
// ends in "\".
using Tree = std::map<std::string, TreeEntry>;
Tree TreeOf(const std::wstring& folder);  // the folder's path ends in "\"

// One line per entry: path, size and SHA-256; `name` may say what a file
// holds ("" when it does not know).
using Namer = std::function<std::string(const std::string& path, const TreeEntry& entry)>;
std::string Listed(const Tree& tree, const Namer& name = nullptr);

}  // namespace e2e
