// The list of files a published version carries (SHA256SUMS): how it is
// read, and which of its paths can be made inside the program's folder.
#include <gtest/gtest.h>

#include "fake/fake_platform.h"

#include <string>
#include <vector>

#include "update/manifest.h"

// Found by the vector's own comparison and by the test's messages.
static bool operator==(const ProgramFile& a, const ProgramFile& b) {
    return a.path == b.path && a.sha256 == b.sha256;
}
static void PrintTo(const ProgramFile& e, std::ostream* out) {
    *out << "{" << e.path << ", " << e.sha256 << "}";
}

namespace {

const std::string kHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kOther = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string kOtherUpper = "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
const std::string kBom = "\xEF\xBB\xBF";

// A line as sha256sum writes it, without its line end: text mode unless told.
std::string Line(const std::string& path, const std::string& hash = kHash, const char* mode = "  ") {
    return hash + mode + path;
}

// ---- reading the list ----

struct ReadCase {
    const char* name;
    std::string bytes;
    std::vector<ProgramFile> entries;
};

const ReadCase kRead[] = {
    {"one_line", Line("app.exe") + "\n", {{"app.exe", kHash}}},
    {"bom", kBom + Line("app.exe") + "\n", {{"app.exe", kHash}}},
    {"crlf", Line("app.exe") + "\r\n" + Line("lib.dll", kOther) + "\r\n",
     {{"app.exe", kHash}, {"lib.dll", kOther}}},
    {"bom_and_crlf", kBom + Line("app.exe") + "\r\n", {{"app.exe", kHash}}},
    {"no_final_line_end", Line("app.exe") + "\n" + Line("lib.dll", kOther),
     {{"app.exe", kHash}, {"lib.dll", kOther}}},
    {"crlf_then_none", Line("app.exe") + "\r\n" + Line("lib.dll"), {{"app.exe", kHash}, {"lib.dll", kHash}}},
    {"upper_case_hash_stored_lower", Line("app.exe", kOtherUpper) + "\n", {{"app.exe", kOther}}},
    {"mixed_case_hash", Line("app.exe", "9F86d081" + kOther.substr(8)) + "\n", {{"app.exe", kOther}}},
    {"binary_mode", Line("app.exe", kHash, " *") + "\n", {{"app.exe", kHash}}},
    {"dot_slash_left_out", Line("./app.exe") + "\n", {{"app.exe", kHash}}},
    {"dot_backslash_left_out", Line(".\\lib\\x.dll") + "\n", {{"lib\\x.dll", kHash}}},
    {"binary_and_dot_slash", Line("./lib/x.dll", kHash, " *") + "\n", {{"lib\\x.dll", kHash}}},
    {"slashes_become_backslashes", Line("lib/sub/x.dll") + "\n", {{"lib\\sub\\x.dll", kHash}}},
    {"both_separators", Line("lib\\sub/x.dll") + "\n", {{"lib\\sub\\x.dll", kHash}}},
    {"non_ascii_names", Line("Ñandú/canción €.txt") + "\n" + Line("日本\\𝄞.dat", kOther) + "\n",
     {{"Ñandú\\canción €.txt", kHash}, {"日本\\𝄞.dat", kOther}}},
    // The rest of the line is the path, blanks and all; its own checks come later.
    {"path_as_written", Line(" a  b.txt") + "\n" + Line("*x", kOther, " *") + "\n",
     {{" a  b.txt", kHash}, {"*x", kOther}}},
    {"only_one_dot_slash_left_out", Line("././app.exe") + "\n", {{".\\app.exe", kHash}}},
    {"dot_slash_alone_kept", Line("./") + "\n", {{".\\", kHash}}},
    {"dotted_names_kept", Line(".config/a") + "\n" + Line("..x") + "\n",
     {{".config\\a", kHash}, {"..x", kHash}}},
};

class Read : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Read, EachLineIsOneEntry) {
    const ReadCase& c = GetParam();
    std::vector<ProgramFile> entries = {{"left", "over"}};
    const ManifestFault fault = ParseManifest(c.bytes, entries);
    EXPECT_EQ(fault.why, nullptr) << fault.why << " (line " << fault.line << ")";
    EXPECT_EQ(entries, c.entries);
}

INSTANTIATE_TEST_SUITE_P(Manifest, Read, ::testing::ValuesIn(kRead),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    std::string bytes;
    std::size_t line;
    const char* entry;
    const char* why;
};

constexpr const char* kMalformed =
    "no tiene la forma de una línea de sha256sum (64 cifras, dos espacios o \" *\", la ruta)";
constexpr const char* kEscaped = "es un nombre que sha256sum escribe con escapes";
constexpr const char* kNotUtf8 = "no está escrita en UTF-8";
constexpr const char* kEmptyLine = "es una línea vacía";
constexpr const char* kNoEntries = "no nombra ningún archivo";

const std::string kGood = Line("app.exe") + "\n";

const RefusedCase kRefused[] = {
    {"empty_file", "", 0, "", kNoEntries},
    {"bom_only", kBom, 0, "", kNoEntries},
    {"line_end_only", "\n", 1, "", kEmptyLine},
    {"crlf_only", "\r\n", 1, "", kEmptyLine},
    {"empty_line_between", kGood + "\n" + kGood, 2, "", kEmptyLine},
    {"two_final_line_ends", kGood + "\n", 2, "", kEmptyLine},
    {"two_final_crlf", Line("app.exe") + "\r\n\r\n", 2, "", kEmptyLine},
    {"bom_then_empty_line", kBom + "\n" + kGood, 1, "", kEmptyLine},
    {"cr_in_the_path", Line("a\rb.txt") + "\n", 1, "", kMalformed},
    {"cr_at_the_end", Line("app.exe") + "\r", 1, "", kMalformed},
    {"cr_as_line_end", Line("app.exe") + "\r" + Line("lib.dll") + "\n", 1, "", kMalformed},
    {"cr_before_crlf", Line("app.exe") + "\r\r\n", 1, "", kMalformed},
    {"63_digits", kHash.substr(1) + "  app.exe\n", 1, "", kMalformed},
    {"65_digits", kHash + "0  app.exe\n", 1, "", kMalformed},
    {"not_a_hex_digit", "g" + kHash.substr(1) + "  app.exe\n", 1, "", kMalformed},
    {"one_space", kHash + " app.exe\n", 1, "", kMalformed},
    {"tab", kHash + "\tapp.exe\n", 1, "", kMalformed},
    {"star_without_space", kHash + "*app.exe\n", 1, "", kMalformed},
    {"no_path", kHash + "  \n", 1, "", kMalformed},
    {"no_path_binary", kHash + " *", 1, "", kMalformed},
    {"hash_only", kHash + "\n", 1, "", kMalformed},
    {"blank_before_hash", " " + kGood, 1, "", kMalformed},
    {"bsd_tag", "SHA256 (app.exe) = " + kHash + "\n", 1, "", kMalformed},
    {"comment", "# versión 2\n" + kGood, 1, "", kMalformed},
    {"bom_past_the_start", kGood + kBom + kGood, 2, "", kMalformed},
    {"second_bom", kBom + kBom + kGood, 1, "", kMalformed},
    {"third_line", kGood + Line("b.dll") + "\n" + kHash + "\n", 3, "", kMalformed},
    {"escaped", "\\" + Line("a\\\\b.txt") + "\n", 1, "a\\\\b.txt", kEscaped},
    {"escaped_line_end", kGood + "\\" + Line("a\\nb.txt", kHash, " *") + "\n", 2, "a\\nb.txt", kEscaped},
    {"backslash_then_other", "\\x\n", 1, "", kMalformed},
    {"lone_continuation_byte", Line("a\x80.txt") + "\n", 0, "", kNotUtf8},
    {"overlong_slash", Line("a\xC0\xAF.txt") + "\n", 0, "", kNotUtf8},
    {"overlong_three_bytes", Line("a\xE0\x80\xAF.txt") + "\n", 0, "", kNotUtf8},
    {"overlong_four_bytes", Line("a\xF0\x8F\xBF\xBF.txt") + "\n", 0, "", kNotUtf8},
    {"surrogate", Line("a\xED\xA0\x80.txt") + "\n", 0, "", kNotUtf8},
    {"past_10FFFF", Line("a\xF4\x90\x80\x80.txt") + "\n", 0, "", kNotUtf8},
    {"cut_short", Line("a\xC3"), 0, "", kNotUtf8},
    {"cut_before_line_end", Line("a\xE2\x82") + "\n", 0, "", kNotUtf8},
    {"latin1", Line("canci\xF3n.txt") + "\n", 0, "", kNotUtf8},
    {"ff_byte", "\xFF" + kGood, 0, "", kNotUtf8},
    // The encoding is the whole file's fault, before any line's.
    {"not_utf8_after_a_bad_line", "x\n" + Line("\xFF"), 0, "", kNotUtf8},
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, TheFirstFaultAndNoEntries) {
    const RefusedCase& c = GetParam();
    std::vector<ProgramFile> entries = {{"left", "over"}};
    const ManifestFault fault = ParseManifest(c.bytes, entries);
    EXPECT_STREQ(fault.why, c.why);
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.entry, c.entry);
    EXPECT_TRUE(entries.empty());
}

INSTANTIATE_TEST_SUITE_P(Manifest, Refused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the paths ----

// Names compared as Windows upper-cases them ("ñ" and "Ñ" alike).
FakeSystem fakeSystem;
System& Upper = fakeSystem;

struct PathCase {
    const char* name;
    std::vector<std::string> paths;
    std::size_t line;  // of the path at fault; 0: all taken
    const char* why;
};

constexpr std::size_t kLongest = 40;

constexpr const char* kAbsolute = "es una ruta absoluta";
constexpr const char* kColon = "tiene \":\" (una unidad o un flujo)";
constexpr const char* kEmptyPart = "tiene una parte vacía";
constexpr const char* kDotPart = "tiene una parte \".\" o \"..\"";
constexpr const char* kForbidden = "tiene caracteres que Windows no admite en un nombre";
constexpr const char* kDevice = "nombra un dispositivo";
constexpr const char* kTrailing = "tiene una parte que termina en punto o en blanco";
constexpr const char* kTooLong = "es demasiado larga para la copia";
constexpr const char* kTwice = "aparece dos veces (sin distinguir mayúsculas)";
constexpr const char* kFileAndFolder = "es a la vez un archivo y una carpeta";

const std::string kFortyUnits = "lib\\" + std::string(32, 'a') + ".dll";   // 40 bytes
const std::string kFortyAccented = "lib\\" + std::string(17, 'a') + std::string(15, 'n') + ".dll";

// ASCII "n" where the accented path has "ñ": the same UTF-16 length, more bytes.
std::string Accented(std::string path) {
    std::string out;
    for (char c : path) out += c == 'n' ? std::string("\xC3\xB1") : std::string(1, c);
    return out;
}

const PathCase kPaths[] = {
    {"plain", {"app.exe", "lib\\x.dll", "lib\\sub\\y.dll", "Ñandú\\canción.txt"}, 0, nullptr},
    {"dotted_and_blank_starts", {".config\\a", "..x", " a b\\ c.txt", "a.b.c"}, 0, nullptr},
    {"names_that_only_begin_as_devices",
     {"nula.exe", "com10", "console\\x", "con1.txt", "lpt0", "auxiliar\\prn_x"}, 0, nullptr},
    {"shared_folders", {"a\\b", "a\\c", "A\\d\\e", "a\\D\\f"}, 0, nullptr},
    {"names_that_only_begin_alike", {"lib.dll", "lib\\x", "ab", "a\\b", "libx\\y"}, 0, nullptr},
    {"as_long_as_may_be", {kFortyUnits}, 0, nullptr},
    {"counted_in_utf16_units", {Accented(kFortyAccented)}, 0, nullptr},

    {"backslash_first", {"\\app.exe"}, 1, kAbsolute},
    {"slash_first", {"/app.exe"}, 1, kAbsolute},
    {"server", {"\\\\srv\\s\\app.exe"}, 1, kAbsolute},
    {"drive", {"C:\\app.exe"}, 1, kAbsolute},
    {"drive_relative", {"c:app.exe"}, 1, kAbsolute},
    {"stream", {"app.exe:evil"}, 1, kColon},
    {"default_stream", {"x\\app.exe::$DATA"}, 1, kColon},
    {"digit_and_colon", {"1:\\app.exe"}, 1, kColon},
    {"empty_path", {""}, 1, kEmptyPart},
    {"double_separator", {"a\\\\b"}, 1, kEmptyPart},
    {"final_separator", {"lib\\"}, 1, kEmptyPart},
    {"dot", {".\\"}, 1, kDotPart},
    {"dot_dot_first", {"..\\app.exe"}, 1, kDotPart},
    {"dot_dot_inside", {"a\\..\\..\\app.exe"}, 1, kDotPart},
    {"dot_inside", {"a\\.\\b"}, 1, kDotPart},
    {"dot_dot_last", {"a\\.."}, 1, kDotPart},
    {"less", {"a<b"}, 1, kForbidden},
    {"greater", {"a>b"}, 1, kForbidden},
    {"quote", {"a\"b"}, 1, kForbidden},
    {"bar", {"lib\\a|b"}, 1, kForbidden},
    {"question", {"a?b"}, 1, kForbidden},
    {"star", {"*x"}, 1, kForbidden},
    {"slash_inside", {"a/b"}, 1, kForbidden},
    {"tab", {"a\tb"}, 1, kForbidden},
    {"delete_char", {"a\x7F"}, 1, kForbidden},
    {"control_in_folder", {"a\x01\\b"}, 1, kForbidden},
    {"device", {"con"}, 1, kDevice},
    {"device_with_extension", {"NUL.txt"}, 1, kDevice},
    {"device_as_folder", {"con\\x.dll"}, 1, kDevice},
    {"device_deeper", {"lib\\Lpt1"}, 1, kDevice},
    {"device_blank_extension", {"aux .txt"}, 1, kDevice},
    {"device_superscript", {"COM\xC2\xB9"}, 1, kDevice},
    {"console_device", {"x\\conin$"}, 1, kDevice},
    {"device_final_dot", {"prn."}, 1, kDevice},
    {"final_dot", {"app."}, 1, kTrailing},
    {"final_blank", {"app.exe "}, 1, kTrailing},
    {"dots_only", {"..."}, 1, kTrailing},
    {"folder_final_dot", {"lib.\\x.dll"}, 1, kTrailing},
    {"folder_final_blank", {"lib \\x.dll"}, 1, kTrailing},
    {"one_unit_too_long", {kFortyUnits + "x"}, 1, kTooLong},
    {"accented_one_unit_too_long", {Accented(kFortyAccented) + "x"}, 1, kTooLong},
    {"surrogate_pair_counts_two", {kFortyUnits.substr(0, 39) + "\xF0\x9D\x84\x9E"}, 1, kTooLong},

    {"twice", {"app.exe", "a.dll", "app.exe"}, 3, kTwice},
    {"twice_in_other_case", {"a.dll", "A.DLL"}, 2, kTwice},
    {"twice_accented", {"Ñ.dll", "ñ.dll"}, 2, kTwice},
    {"twice_in_a_folder", {"Lib\\X.dll", "lib\\x.DLL"}, 2, kTwice},
    {"file_then_folder", {"lib", "lib\\x.dll"}, 2, kFileAndFolder},
    {"folder_then_file", {"LIB\\x.dll", "lib"}, 2, kFileAndFolder},
    {"deep_folder_then_file", {"a\\b\\c.dll", "A\\B"}, 2, kFileAndFolder},
    {"file_then_deep_folder", {"a\\b", "A\\B\\c\\d.dll"}, 2, kFileAndFolder},
    {"accented_folder", {"ñ\\a.dll", "x.dll", "Ñ"}, 3, kFileAndFolder},
    // The first fault by line, whatever its kind.
    {"own_fault_before_a_later_repeat", {"a.dll", "con", "a.dll"}, 2, kDevice},
    {"repeat_before_a_later_own_fault", {"a", "A", "con"}, 2, kTwice},
};

class Paths : public ::testing::TestWithParam<PathCase> {};

TEST_P(Paths, TheFirstFaultByLine) {
    const PathCase& c = GetParam();
    std::vector<ProgramFile> entries;
    for (const std::string& path : c.paths) entries.push_back({path, kHash});
    const ManifestFault fault = CheckManifestPaths(entries, kLongest, Upper);
    EXPECT_STREQ(fault.why, c.why);
    EXPECT_EQ(fault.line, c.line);
    EXPECT_EQ(fault.entry, c.line ? c.paths[c.line - 1] : "");
}

INSTANTIATE_TEST_SUITE_P(Manifest, Paths, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// The list as read, then its paths: a name read back is compared as stored.
TEST(ManifestPaths, ReadAndCheckedAsOne) {
    std::vector<ProgramFile> entries;
    ASSERT_EQ(ParseManifest(kBom + Line("./lib/Ñ.dll") + "\r\n" + Line("app.exe", kOther) + "\r\n" +
                                Line("LIB\\ñ.dll", kOther, " *"),
                            entries)
                  .why,
              nullptr);
    const ManifestFault fault = CheckManifestPaths(entries, kLongest, Upper);
    EXPECT_STREQ(fault.why, kTwice);
    EXPECT_EQ(fault.line, 3u);
    EXPECT_EQ(fault.entry, "LIB\\ñ.dll");
    entries.pop_back();
    EXPECT_EQ(CheckManifestPaths(entries, kLongest, Upper).why, nullptr);
}

}  // namespace
