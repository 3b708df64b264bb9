#include "fake/fake_platform.h"

#include <algorithm>
#include <stdexcept>
#include <clocale>
#include <cctype>
#include <cwctype>

#include "platform/layout.h"
#include "fake/sha256.h"

namespace {
std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string Encode(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

constexpr double kTwipsPerChar = 105;  // a regular 9.75 pt character, on average

// A self-sizing label takes the size of its text in its font.
void AutoSize(FakeControl& k) {
    if (!k.autoSize) return;
    k.width = kTwipsPerChar * double(Decode(k.text).size()) * k.points / 9.75 * (k.bold ? 1.1 : 1);
}
}  // namespace

// ---- window ----

FakeWindow::FakeWindow() {
    for (const auto& d : Layout::Controls) {
        FakeControl& c = controls[int(d.id)];
        static_cast<Layout::ControlState&>(c) = Layout::StartOf(d);
        c.autoSize = d.autoSize;
        zOrder.push_back(d.id);
    }
    width = Layout::ClientWidth + kFrameWidth;
    height = Layout::ClientHeight + kFrameHeight;
    caption = Layout::Caption;
}

void FakeWindow::QueueClose() {
    pending.push_back({[this] {
        events->CloseRequested();
        open = false;
    }});
}

void FakeWindow::QueueClick(int step) {
    pending.push_back({[this, step] { events->StepClicked(step); }});
}

int FakeWindow::ZIndex(Control c) const {
    return int(std::find(zOrder.begin(), zOrder.end(), c) - zOrder.begin());
}

void FakeWindow::Op(const char* name) {
    if (failOn) failOn(name);
    log.push_back(name);
}

double FakeWindow::Left() { return left; }
double FakeWindow::Width() { return width; }
void FakeWindow::SetLeft(double v) {
    Op("SetLeft");
    if (open) left = v;
}
void FakeWindow::SetTop(double v) {
    Op("SetTop");
    if (open) top = v;
}
void FakeWindow::SetWidth(double v) {
    Op("SetWidth");
    if (open) width = v;
}
void FakeWindow::SetHeight(double v) {
    Op("SetHeight");
    if (open) height = v;
}
double FakeWindow::ScreenWidth() { return screenWidth; }
void FakeWindow::SetCaption(const std::string& t) {
    Op("SetCaption");
    if (open) caption = t;
}
void FakeWindow::MakeTopmost() {
    Op("MakeTopmost");
    if (open) topmost = true;
}
void FakeWindow::Refresh() {
    Op("Refresh");
    if (!open) return;
    ++refreshes;
    for (auto& k : controls) k.dirty = false;
}
void FakeWindow::Show() {
    Op("Show");
    if (open) shown = true;
}
void FakeWindow::Hide() {
    Op("Hide");
    if (open) shown = false;
}
void FakeWindow::Minimize() {
    Op("Minimize");
    if (open) minimized = true;
}
void FakeWindow::DoEvents() {
    Op("DoEvents");
    ++doEvents;
    for (auto& k : controls) k.dirty = false;  // pending paints happen here
    if (pending.empty()) return;
    auto batch = std::move(pending.front());
    pending.pop_front();
    for (auto& event : batch) event();
}
std::uintptr_t FakeWindow::Handle() { return open ? 0x1234 : 0; }

std::string FakeWindow::Text(Control c) { return (*this)[c].text; }
void FakeWindow::SetText(Control c, const std::string& t) {
    if (!open) return;
    FakeControl& k = (*this)[c];
    k.text = t;
    k.dirty = true;
    AutoSize(k);
}
void FakeWindow::SetVisible(Control c, bool v) {
    if (!open) return;
    (*this)[c].visible = v;
    (*this)[c].dirty = true;
}
double FakeWindow::ControlLeft(Control c) { return (*this)[c].left; }
double FakeWindow::ControlTop(Control c) { return (*this)[c].top; }
void FakeWindow::MoveControl(Control c, double l, double t) {
    if (!open) return;
    (*this)[c].left = l;
    (*this)[c].top = t;
}
void FakeWindow::BringToFront(Control c) {
    if (!open) return;
    zOrder.erase(std::find(zOrder.begin(), zOrder.end(), c));
    zOrder.push_back(c);
}
void FakeWindow::SetBold(Control c, bool b) {
    if (!open) return;
    (*this)[c].bold = b;
    (*this)[c].dirty = true;
    AutoSize((*this)[c]);
}
void FakeWindow::SetFontSize(Control c, double p) {
    if (!open) return;
    (*this)[c].points = p;
    (*this)[c].dirty = true;
    AutoSize((*this)[c]);
}
void FakeWindow::RefreshControl(Control c) {
    if (!open) return;
    ++(*this)[c].refreshes;
    (*this)[c].dirty = false;
    log.push_back("RefreshControl");
}

void FakeWindow::SetShutdownBlock(const std::string& reason) {
    Op("SetShutdownBlock");
    if (!open) return;
    shutdownBlock = reason;
    shutdownBlocks.push_back(reason);
}

// ---- files ----

void FakeFiles::Note(const std::string& entry) {
    journal.push_back(entry);
    if (onChange) onChange(entry);
}

unsigned long FakeFiles::Delete(const std::string& path) {
    deletes.push_back(path);
    Note("delete " + path);
    if (IsLink(path)) return Files::kLinkRefused;
    auto it = files.find(path);
    if (it == files.end()) return 2;
    if (path == held || claimed.count(path)) return 32;
    FakeFile& f = it->second;
    if (f.refusals != 0) {
        if (f.refusals > 0) --f.refusals;
        return f.refusalCode;
    }
    files.erase(it);
    return 0;
}

bool FakeFiles::Exists(const std::string& path) { return files.count(path) != 0; }

std::vector<FolderEntry> FakeFiles::Entries(const std::string& folder) {
    if (onList) onList();
    std::vector<FolderEntry> entries;
    bool there = folder.size() == 3 && folder[1] == ':';  // a drive's root
    for (const auto& [path, file] : files) there = there || path.compare(0, folder.size(), folder) == 0;
    for (const auto& [link, target] : fileLinks) there = there || link.compare(0, folder.size(), folder) == 0;
    for (const std::string& f : folders) there = there || (f + "\\").compare(0, folder.size(), folder) == 0;
    if (!there) throw FileError(3);
    std::set<std::string> seen;
    const auto add = [&](const std::string& path, bool isFile) {
        if (path.compare(0, folder.size(), folder) != 0 || path.size() == folder.size()) return;
        const std::string rest = path.substr(folder.size());
        const auto slash = rest.find('\\');
        const std::string name = rest.substr(0, slash);
        if (!seen.insert(name).second) return;
        const bool inside = slash != std::string::npos || !isFile;
        entries.push_back({name, inside, inside && links.count(folder + name) != 0});
    };
    for (const auto& [path, file] : files) add(path, true);
    for (const std::string& f : folders) add(f, false);
    for (const auto& [link, target] : fileLinks)
        if (link.compare(0, folder.size(), folder) == 0 && link.find('\\', folder.size()) == std::string::npos &&
            seen.insert(link.substr(folder.size())).second)
            entries.push_back({link.substr(folder.size()), false, !fileLinksListedPlain});
    return entries;
}

bool FakeFiles::HasFolder(const std::string& folder) const {
    if (folder.size() == 2 && folder[1] == ':') return true;  // a drive's root
    if (folders.count(folder)) return true;
    for (const auto& [link, target] : fileLinks)
        if (link.rfind(folder + "\\", 0) == 0) return true;
    for (const auto& [name, file] : files)
        if (name.rfind(folder + "\\", 0) == 0) return true;
    for (const std::string& f : folders)
        if (f.rfind(folder + "\\", 0) == 0) return true;
    return false;
}

unsigned long FakeFiles::MakeFolder(const std::string& path) {
    Note("mkdir " + path);
    if (Has(path) || folders.count(path)) return 183;
    if (!HasFolder(path.substr(0, path.rfind('\\')))) return 3;
    folders.insert(path);
    return 0;
}

unsigned long FakeFiles::RemoveFolder(const std::string& path) {
    Note("rmdir " + path);
    if (!folders.count(path)) return 3;
    if (heldFolders.count(path)) return 32;
    if (links.count(path) && !linksDeletable) return 127;  // as Wine refuses a link to a folder
    for (const auto& [link, target] : fileLinks)
        if (link.rfind(path + "\\", 0) == 0) return 145;
    if (!links.count(path))
        for (const auto& [name, file] : files)
            if (name.rfind(path + "\\", 0) == 0) return 145;  // ERROR_DIR_NOT_EMPTY
    for (const std::string& f : folders)
        if (!links.count(path) && f.rfind(path + "\\", 0) == 0) return 145;
    folders.erase(path);
    links.erase(path);
    return 0;
}

std::string FakeFiles::Sha256(const std::string& path) {
    hashed.push_back(path);
    return Readable(path) ? Sha256Of(Content(path)) : "";
}

bool FakeFiles::ReadAll(const std::string& path, std::size_t most, std::string& content) {
    if (!Readable(path) || Content(path).size() > most) return false;
    content = Content(path);
    return true;
}

unsigned long FakeFiles::WriteNew(const std::string& path, const std::string& content) {
    Note("write " + path);
    if (Has(path)) return 80;
    if (!HasFolder(path.substr(0, path.rfind('\\')))) return 3;
    if (const unsigned long code = Refused("write", path)) return code;
    files[path] = {content};
    Note("flush " + path);
    return 0;
}

unsigned long FakeFiles::Flush(const std::string& path) {
    Note("flush " + path);
    if (!Has(path)) return 2;
    return Refused("flush", path);
}

unsigned long FakeFiles::Rename(const std::string& from, const std::string& to) {
    Note("rename " + from + " " + to);
    if (pendingNames.count(to)) return 5;  // a deleted name still taken: access denied
    if (folders.count(from)) {  // a folder, with everything in it, in one step
        if (Has(to) || folders.count(to)) return 183;
        for (const auto& [held, inPlace] : heldFolders)
            if (held == from || held.rfind(from + "\\", 0) == 0) return 32;
        std::map<std::string, FakeFile> moved;
        for (auto it = files.begin(); it != files.end();) {
            if (it->first.rfind(from + "\\", 0) == 0) {
                moved[to + it->first.substr(from.size())] = it->second;
                it = files.erase(it);
            } else {
                ++it;
            }
        }
        files.insert(moved.begin(), moved.end());
        std::set<std::string> renamed;
        for (const std::string& f : folders)
            renamed.insert(f == from || f.rfind(from + "\\", 0) == 0 ? to + f.substr(from.size()) : f);
        folders = renamed;
        return 0;
    }
    if (!Has(from)) return 2;
    if (Has(to)) return 183;  // ERROR_ALREADY_EXISTS
    if (from == held || claimed.count(from)) return 32;
    if (const unsigned long code = Refused("rename", from)) return code;
    files[to] = files[from];
    files.erase(from);
    return 0;
}

// As the real side: one step, the old file at `to` (if any) gone with it;
// a folder or a file that another program holds open at `to` stays as it is.
unsigned long FakeFiles::RenameOver(const std::string& from, const std::string& to) {
    Note("rename-over " + from + " " + to);
    if (!Has(from)) return 2;
    if (from == held || claimed.count(from)) return 32;
    if (folders.count(to)) return 5;
    if (Has(to)) {
        FakeFile& old = files.at(to);
        if (to == held || claimed.count(to)) return 32;
        if (old.refusals != 0) {
            if (old.refusals > 0) --old.refusals;
            return old.refusalCode;
        }
    }
    if (const unsigned long code = Refused("rename", from)) return code;
    files[to] = files[from];
    files.erase(from);
    return 0;
}

long long FakeFiles::WriteTime(const std::string& path) { return Has(path) ? files.at(path).writeTime : -1; }

std::string FakeFiles::Key(const std::string& path) {
    FakeFile& f = files.at(path);
    if (f.id == 0) f.id = nextId_++;
    return "id:" + std::to_string(f.id);
}

unsigned long FakeFiles::Claim(const std::string& path, std::string& key) {
    if (IsLink(path)) return Files::kLinkRefused;
    if (!Has(path)) return 2;
    FakeFile& f = files.at(path);
    if (path == held || (f.refusals != 0 && f.refusalCode == 32)) {
        if (f.refusals > 0) --f.refusals;
        return 32;
    }
    claimed.insert(path);
    key = Key(path);
    return 0;
}

unsigned long FakeFiles::DeleteClaimed(const std::string& path, const std::string& otherName) {
    deletes.push_back(path);
    Note("delete " + path);
    if (!claimed.count(path) || !Has(path)) return 6;  // ERROR_INVALID_HANDLE
    FakeFile& f = files.at(path);
    if (f.refusals != 0) {
        if (f.refusals > 0) --f.refusals;
        return f.refusalCode;
    }
    // The mark is the file's: lifted for the delete, and back on its other name.
    if (f.readOnly && Has(otherName)) files[otherName].readOnly = true;
    // A reader that shares the delete keeps a plain delete's name taken,
    // where the volume cannot free it at once.
    if (f.readSharingDelete && !freesNamesAtOnce) pendingNames.insert(path);
    files.erase(path);
    claimed.erase(path);
    return 0;
}

unsigned long FakeFiles::DeleteClaimedFreeingName(const std::string& path, const std::string& otherName) {
    if (!freesNamesAtOnce) return kNoFreeingDelete;
    return DeleteClaimed(path, otherName);
}

unsigned long FakeFiles::RenameClaimed(const std::string& path, const std::string& to) {
    Note("rename " + path + " " + to);
    if (!claimed.count(path) || !Has(path)) return 6;
    if (Has(to)) return 183;
    if (pendingNames.count(to)) return 5;
    files[to] = files[path];
    files.erase(path);
    claimed.erase(path);
    claimed.insert(to);
    return 0;
}

long long FakeFiles::Size(const std::string& path) {
    return Has(path) ? static_cast<long long>(Content(path).size()) : -1;
}

unsigned long FakeFiles::Write(const std::string& path, const std::string& content) {
    if (path == held || claimed.count(path)) return 32;
    FakeFile& f = files[path];
    if (f.readOnly) return 5;
    f.content = content;
    ++f.writeTime;  // the same file, written anew
    return 0;
}

bool FakeFiles::Readable(const std::string& path) const {
    return Has(path) && !files.at(path).openForWriting;
}

unsigned long FakeFiles::Hold(const std::string& path) {
    held.clear();
    if (fileLinks.count(path)) return Files::kLinkRefused;
    if (!Has(path)) return 2;
    if (!Readable(path)) return 32;
    held = path;
    return 0;
}

bool FakeFiles::SameBytes(const std::string& a, const std::string& b) {
    return Readable(a) && Readable(b) && Content(a) == Content(b);
}

std::string FakeFiles::Head(const std::string& path, std::size_t bytes) {
    return Readable(path) ? Content(path).substr(0, bytes) : std::string();
}

// The second name gets a copy of the content. On Windows both names are one
// file, so a write inside either shows under both; the updater never writes
// inside an existing file (each copy is a new one, renamed into place), and
// for it a copy taken now behaves as a link does: deleting one name keeps
// the other, and a new file at one name leaves the other as it was.
unsigned long FakeFiles::Link(const std::string& existing, const std::string& newName) {
    Note("link " + existing + " " + newName);
    if (linkRefusal != 0) return linkRefusal;
    if (!Has(existing)) return 2;
    if (Has(newName)) return 183;  // ERROR_ALREADY_EXISTS
    Key(existing);  // both names are one file: one identity
    const FakeFile& file = files[existing];
    FakeFile& link = files[newName];
    link.content = file.content;
    link.readOnly = file.readOnly;
    link.writeTime = file.writeTime;
    link.id = file.id;
    return 0;
}

// ---- shell ----

int FakeShell::FileOperation(FileOperationRecord& record) {
    if (before) before(record);
    operations.push_back(record);
    if (!outcomes.empty()) {
        const Outcome o = outcomes.front();
        outcomes.pop_front();
        record.fAnyOperationsAborted = o.aborted;
        return o.result;
    }
    // The path lists: one path, or with MultipleDestinations one target for each source.
    const auto paths = [](const std::string& list) {
        std::vector<std::string> out;
        for (std::size_t at = 0; at < list.size() && list[at] != '\0';) {
            const auto end = list.find('\0', at);
            out.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    const std::vector<std::string> sources = paths(record.pFrom), targets = paths(record.pTo);
    if (sources.empty() || sources.size() != targets.size()) return 0x402;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::string& from = sources[i];
        const std::string& to = targets[i];
        if (!files_.Has(from)) return 0x402;
        if (to == files_.held) {  // held open: the shell gives up, as Wine's does
            record.fAnyOperationsAborted = true;
            return 1223;  // ERROR_CANCELLED
        }
        const std::string content = files_.Content(from);
        // Half the bytes first, as a copy in progress shows them.
        files_.files[to] = {content.substr(0, content.size() / 2)};
        files_.Note("copy " + from + " " + to);
        if (const unsigned long code = files_.Refused("copy", to)) return int(code);
        // The rest as the source is now: a source rewritten meanwhile gives a mix.
        if (!files_.Has(from)) return 0x402;
        const std::string now = files_.Content(from);
        files_.files[to] = {content.substr(0, content.size() / 2) + (now.size() > content.size() / 2 ? now.substr(content.size() / 2) : "")};
        if (record.wFunc == Fo::Move) files_.files.erase(from);
    }
    return 0;
}

std::int32_t FakeShell::Execute(std::uintptr_t hwnd, const std::string& verb,
                                const std::string& file, const std::string& parameters,
                                int show) {
    if (!files_.Has(file)) return 2;  // ERROR_FILE_NOT_FOUND, as the shell answers
    launches.push_back({hwnd, verb, file, parameters, show});
    return executeResult;
}

// ---- system ----

void FakeSystem::Sleep(std::uint32_t ms) {
    sleeps.push_back(ms);
    tick += ms;
    if (onSleep) onSleep(ms);
}

bool FakeSystem::EscapeHeld() {
    ++keyReads;
    return escapeDown();
}

std::string FakeSystem::UpperCase(const std::string& text) {
    static const bool locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    (void)locale;
    std::u32string s = Decode(text);
    for (char32_t& c : s) c = char32_t(std::towupper(wint_t(c)));
    return Encode(s);
}

// ---- dialogs ----

std::vector<FakeDialogs::Box>& FakeDialogs::EveryBoxShown() {
    static std::vector<Box> shown;
    return shown;
}

int FakeDialogs::Show(const std::string& text, unsigned style, const std::string& title) {
    boxes.push_back({text, style, title, window_.open});
    EveryBoxShown().push_back(boxes.back());
    if (onShow) onShow(boxes.back());
    if (!answers.empty()) {
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    return (style & 0xF) == Mb::YesNo ? Answer::No : Answer::Ok;
}

// ---- signatures ----

void FakeSignatures::Sign(const std::string& path, const std::string& signer, bool intact,
                          bool trusted) {
    SignatureFacts f;
    f.isSigned = true;
    f.signer = signer;
    f.intact = intact;
    f.trusted = trusted;
    facts[path] = f;
}

SignatureFacts FakeSignatures::Signer(const std::string& path) {
    calls.push_back("Signer " + path);
    SignatureFacts f;
    f.readable = files_.Has(path);
    const auto it = facts.find(path);
    if (f.readable && it != facts.end()) {  // who signed it, and nothing more
        f.isSigned = it->second.isSigned;
        f.signer = it->second.signer;
    }
    return f;
}

SignatureFacts FakeSignatures::Verify(const std::string& path) {
    calls.push_back("Verify " + path);
    SignatureFacts f;
    f.readable = files_.Has(path);
    if (!f.readable) return f;
    const auto it = facts.find(path);
    if (it != facts.end()) {
        f = it->second;
        f.readable = true;
    }
    return f;
}

SignatureFacts FakeSignatures::VerifyHeld() {
    calls.push_back("VerifyHeld " + files_.held);
    if (files_.held.empty()) {
        SignatureFacts none;
        none.readable = false;
        return none;
    }
    SignatureFacts f = Verify(files_.held);
    calls.pop_back();
    return f;
}

// ---- guard ----

namespace {
std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return u;
}
}  // namespace

std::string FakeGuard::Resolved(const std::string& given) const {
    if (given.empty()) return given;
    std::string path = given;
    if (path.size() > 4 && path[0] == '\\' && path[1] == '\\' && (path[2] == '.' || path[2] == '?') &&
        path[3] == '\\') {
        if (Upper(path.substr(4, 4)) == "UNC\\") return Resolved("\\" + path.substr(7));
        if (path.size() > 6 && path[5] == ':' && path[6] == '\\') return Resolved(path.substr(4));
        return path;  // a device: left as it is
    }
    std::string full;
    if (path.rfind("\\\\", 0) == 0 || (path.size() > 2 && path[1] == ':' && path[2] == '\\')) {
        full = path;
    } else if (path.size() >= 2 && path[1] == ':') {
        const auto drive = driveFolders.find(char(std::toupper((unsigned char)path[0])));
        full = (drive == driveFolders.end() ? path.substr(0, 2) + "\\" : drive->second) + path.substr(2);
    } else if (path[0] == '\\') {
        full = currentFolder.substr(0, 2) + path;
    } else {
        full = currentFolder + path;
    }
    // "." and ".." resolved, part by part; the root ("C:" or "\\server") stays.
    const bool unc = full.rfind("\\\\", 0) == 0;
    std::vector<std::string> parts;
    std::string part;
    const std::size_t start = unc ? 2 : 0;
    for (std::size_t i = start; i <= full.size(); ++i) {
        if (i == full.size() || full[i] == '\\') {
            if (part == "..") {
                if (parts.size() > 1) parts.pop_back();
            } else if (part != "." && !(part.empty() && i != full.size())) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += full[i];
        }
    }
    // The name's trailing dots and blanks are dropped.
    while (parts.size() > 1 && !parts.back().empty() &&
           (parts.back().back() == '.' || parts.back().back() == ' '))
        parts.back().pop_back();
    std::string out = unc ? "\\\\" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
    if (parts.size() == 1) out += "\\";
    // Aliases, and links to folders and to files, followed until none applies (one may
    // lead into another).
    std::map<std::string, std::string> all = aliases;
    for (const auto& [link, target] : files_.links) all[link + "\\"] = target + "\\";
    for (const auto& [link, target] : files_.fileLinks) all[link] = target;
    for (int hops = 0; hops < 8; ++hops) {
        bool followed = false;
        for (const auto& [alias, target] : all) {
            const bool folder = alias.back() == '\\';
            if (folder ? Upper(out).rfind(Upper(alias), 0) == 0 : Upper(out) == Upper(alias)) {
                out = target + (folder ? out.substr(alias.size()) : "");
                followed = true;
                break;
            }
        }
        if (!followed) break;
    }
    return out;
}

const std::string* FakeGuard::Stored(const std::string& resolved) const {
    const std::string upper = Upper(resolved);
    for (const auto& [name, file] : files_.files)
        if (Upper(name) == upper) return &name;
    return nullptr;
}

bool FakeGuard::FolderExists(const std::string& folder) const {
    const std::string upper = Upper(folder);
    if (upper.size() == 3 && upper[1] == ':') return true;  // a drive's root
    for (const std::string& f : folders)
        if (Upper(Resolved(f)) + "\\" == upper) return true;
    for (const std::string& f : files_.folders)
        if (Upper(f) + "\\" == upper || Upper(f).rfind(upper, 0) == 0) return true;
    for (const auto& [name, file] : files_.files)
        if (Upper(name).rfind(upper, 0) == 0) return true;
    return false;
}

std::string FakeGuard::TrueName(const std::string& path) {
    const std::string resolved = Resolved(path);
    const std::string* stored = Stored(resolved);
    return stored ? *stored : resolved;
}

PathKind FakeGuard::Kind(const std::string& path) {
    const std::string resolved = Resolved(path);
    if (resolved.empty()) return PathKind::Missing;
    if (Stored(resolved)) return PathKind::File;
    const std::string folder = resolved.back() == '\\' ? resolved : resolved + "\\";
    return FolderExists(folder) ? PathKind::Folder : PathKind::Missing;
}

std::string FakeGuard::FileKey(const std::string& path) {
    const std::string resolved = Resolved(path);
    if (resolved.empty() || resolved.rfind("\\\\.\\", 0) == 0 || resolved.rfind("\\\\?\\", 0) == 0)
        return "";
    for (const std::string& folder : unidentified)
        if (Upper(folder) == Upper(resolved.back() == '\\' ? resolved : resolved + '\\')) return "";
    if (const std::string* stored = Stored(resolved)) {
        const auto link = hardLinks.find(*stored);
        const std::string* first = link == hardLinks.end() ? stored : Stored(Resolved(link->second));
        return files_.Key(first ? *first : *stored);
    }
    return FolderExists(resolved.substr(0, resolved.rfind('\\') + 1)) ? "id:" + Upper(resolved) : "";
}

unsigned long FakeGuard::TryCreate(const std::string& path) {
    probes.push_back(path);
    const auto slash = path.rfind('\\');
    const auto refusal = createRefusals.find(path.substr(0, slash + 1));
    if (refusal != createRefusals.end()) return refusal->second;
    if (!FolderExists(Resolved(path).substr(0, Resolved(path).rfind('\\') + 1))) return 3;
    return Stored(Resolved(path)) ? 80 : 0;  // ERROR_FILE_EXISTS: never over a file
}

FakeGuard::~FakeGuard() {
    for (const std::string& name : held) locks->erase(name);
}

bool FakeGuard::TakeLock(const std::string& name) {
    if (std::find(held.begin(), held.end(), name) != held.end()) return true;
    if (!locks->insert(name).second) return false;
    held.push_back(name);
    taken.push_back(name);
    return true;
}

void FakeGuard::LetGoOfLock(const std::string& name) noexcept {
    const auto it = std::find(held.begin(), held.end(), name);
    if (it == held.end()) return;
    held.erase(it);
    locks->erase(name);
}

bool FakeGuard::WaitForLock(const std::string& name) {
    if (TakeLock(name)) return true;
    if (!clock) throw std::logic_error("a wait for a lock on a fake without a clock");
    *clock += 100;
    if (onWait) onWait(name);
    return false;
}

// ---- elevation ----

unsigned long FakeElevation::StartElevated(std::uintptr_t hwnd, const std::string& arguments) {
    starts.push_back({hwnd, arguments});
    return startResult;
}

bool FakeElevation::ElevatedCopyEnded(long& code) {
    if (starts.empty() || startResult != 0) throw std::logic_error("waited for a copy that never started");
    if (passes-- > 0) return false;
    code = copy ? copy(starts.back().arguments) : exitCode;
    return true;
}

// ---- links and held folders ----

bool FakeFiles::IsLink(const std::string& path) const { return fileLinks.count(path) || links.count(path); }

unsigned long FakeFiles::DeleteLink(const std::string& path) {
    Note("unlink " + path);
    const bool link = fileLinks.count(path) || links.count(path);
    if (!link) return Has(path) || folders.count(path) ? Files::kNotALink : 2;
    if (!linksDeletable) return Files::kNotALink;
    fileLinks.erase(path);
    if (links.erase(path)) folders.erase(path);
    return 0;
}

bool FakeFiles::IsItselfThere(const std::string& path) {
    return !IsLink(path) && (Has(path) || HasFolder(path));
}

namespace {
std::string WithoutEndingSlash(const std::string& folder) {
    return folder.size() > 3 && folder.back() == '\\' ? folder.substr(0, folder.size() - 1) : folder;
}
}  // namespace

unsigned long FakeFiles::HoldFolder(const std::string& folder) {
    const std::string path = WithoutEndingSlash(folder);
    if (IsLink(path)) return Files::kLinkRefused;
    if (Has(path)) return 267;  // ERROR_DIRECTORY
    const auto known = [&](const std::string& folder) {
        return HasFolder(folder) || (guardFolders && (guardFolders->count(folder) || guardFolders->count(folder + "\\")));
    };
    if (!known(path)) return known(path.substr(0, path.rfind('\\'))) ? 2 : 3;
    heldFolders.emplace(path, true);
    return 0;
}

bool FakeFiles::IsHeldFolderInPlace(const std::string& folder) {
    const std::string path = WithoutEndingSlash(folder);
    const auto held = heldFolders.find(path);
    return held != heldFolders.end() && held->second && !IsLink(path);
}

unsigned long FakeFiles::RenameByAnother(const std::string& from, const std::string& to) {
    for (const auto& [held, inPlace] : heldFolders)
        if (held == from || held.rfind(from + "\\", 0) == 0) return 32;
    return Rename(from, to);
}

// The holds are the held folders' still, under their new names: those at
// the old names are no longer in place.
void FakeFiles::SwapForLink(const std::string& folder, const std::string& target) {
    const std::string aside = folder + "-aparte";
    const auto within = [&](const std::string& path) { return path == folder || path.rfind(folder + "\\", 0) == 0; };
    std::map<std::string, FakeFile> moved;
    for (auto it = files.begin(); it != files.end();) {
        if (within(it->first)) {
            moved[aside + it->first.substr(folder.size())] = it->second;
            it = files.erase(it);
        } else {
            ++it;
        }
    }
    files.insert(moved.begin(), moved.end());
    std::set<std::string> renamed;
    for (const std::string& f : folders) renamed.insert(within(f) ? aside + f.substr(folder.size()) : f);
    folders = renamed;
    for (auto& [held, inPlace] : heldFolders) inPlace = inPlace && !within(held);
    folders.insert(folder);
    links[folder] = target;
}

// ---- processes ----

bool FakeProcesses::FindCaller(const std::string& programKey) {
    found = !callerKey.empty() && callerKey == programKey && callerStartedFirst && !ended_ &&
            (clock == nullptr || *clock < callerEndsAt);
    return found;
}

bool FakeProcesses::WaitForCaller() {
    if (!found || ended_) return true;
    ++waits;
    const std::uint32_t tenth = 100;
    *clock = callerEndsAt - *clock < tenth ? callerEndsAt : *clock + tenth;
    if (*clock < callerEndsAt) return false;
    ended_ = true;
    if (onCallerEnds) onCallerEnds();
    return true;
}

FileHolders FakeProcesses::HoldersOf(const std::string& path) {
    asked.push_back(path);
    const auto it = holders.find(path);
    return it == holders.end() ? FileHolders{} : it->second;
}
