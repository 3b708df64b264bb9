#include "update/folder_update.h"

#include <algorithm>

#include "update/backup_names.h"
#include "update/held_program.h"
#include "update/manifest.h"
#include "update/path_checks.h"
#include "update/program_image.h"
#include "update/tree_removal.h"
#include "form/text.h"

namespace {
constexpr std::size_t kMostListBytes = 4 << 20;  // no list of a program's files is longer
constexpr std::size_t kMostPathUnits = 259;      // what the shell's copy takes
constexpr int kMostAsideNames = 9;               // "anterior", "aparte-2" ... "aparte-9"
constexpr unsigned long kNotFound = 2, kPathNotFound = 3;

bool Changes(const PlannedFile& file) { return file.change == Change::Replace || file.change == Change::Remove; }
bool Arrives(const PlannedFile& file) { return file.change == Change::Replace || file.change == Change::Add; }

// The kind of the n-th name an old file still loaded steps aside to.
std::string AsideKind(int n) { return n == 1 ? std::string("anterior") : Join({"aparte-", Decimal(n)}); }

std::string InFolderOf(const Program& program, const std::string& path) { return Join({program.folder, path}); }

bool ReadInstalledOf(Platform& p, const Program& program, std::vector<ProgramFile>& files) {
    std::string text;
    return p.files.ReadAll(InFolderOf(program, kInstalledListName), kMostListBytes, text) &&
           ReadInstalledList(text, files) && !CheckManifestPaths(files, kMostPathUnits, p.system).why;
}

// The list of what is installed replaced by one of these files: written
// whole beside it and renamed over it in one step, never deleted first.
// 0 or the system's error code (the old list then stays).
unsigned long ReplaceInstalledListOf(Platform& p, const Program& program, const std::vector<ProgramFile>& files) {
    const std::string list = InFolderOf(program, kInstalledListName), temporary = TemporaryPathOf(list, "nueva");
    p.files.Delete(temporary);
    unsigned long code = p.files.WriteNew(temporary, WriteInstalledList(files));
    if (code == 0) code = p.files.RenameOver(temporary, list);
    if (code != 0) p.files.Delete(temporary);
    return code;
}

// What the list of what is installed records of a file now at its path,
// so that a later run knows it without reading it.
void RecordNow(Platform& p, ProgramFile& file, const std::string& at) {
    file.written = p.files.WriteTime(at);
    file.key = p.guard.FileKey(at);
}
}  // namespace

FolderUpdate::FolderUpdate(Platform& platform, FolderHost& host, const Program& program, NewVersion& newVersion)
    : p_(platform), host_(host), program_(program), newVersion_(newVersion) {}

FolderUpdate::~FolderUpdate() { LetGoOfClaims(); }

std::string FolderUpdate::InFolder(const std::string& path) const { return InFolderOf(program_, path); }

std::string FolderUpdate::PublishedPath(const std::string& path) const { return Join({newVersion_.path, "\\", path}); }

std::string FolderUpdate::StagedPath(const std::string& path) const { return TemporaryPathOf(InFolder(path), "nueva"); }

bool FolderUpdate::SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && p_.system.UpperCase(a) == p_.system.UpperCase(b);
}

Ending FolderUpdate::RefuseVersion(const std::string& what, const std::string& why) {
    return NotUpdated(Join({"La nueva versión no se puede instalar:\r\n", what, "\r\n", why, "."}));
}

bool FolderUpdate::ReadInstalled(std::vector<ProgramFile>& files) { return ReadInstalledOf(p_, program_, files); }

// Why a file could not be written at this path of the program's folder as
// it is named: a file where a folder must be, a folder where the file must
// be, or a link on the way (a junction, a symbolic link: writing through it
// would write elsewhere, and the file system names the place otherwise).
const char* FolderUpdate::WhyNotInside(const std::string& path) {
    const std::string target = InFolder(path);
    for (std::size_t at = program_.folder.size(); (at = target.find('\\', at)) != std::string::npos; ++at)
        if (p_.guard.Kind(target.substr(0, at)) == PathKind::File) return "es un archivo en el programa instalado";
    if (p_.guard.Kind(target) == PathKind::Folder) return "es una carpeta en el programa instalado";
    return SameName(p_.guard.TrueName(target), target) ? nullptr : "pasa por un enlace a otra carpeta";
}

// The record is trusted only while it fits the file exactly: its size, its
// last write and its identity. Anything else is read.
std::string FolderUpdate::InstalledDigest(const std::string& path, const ProgramFile* had, long long size) {
    const std::string target = InFolder(path);
    if (had && had->written >= 0 && !had->key.empty() && had->size == size &&
        had->written == p_.files.WriteTime(target) && had->key == p_.guard.FileKey(target)) {
        fitting_.push_back(*had);
        return had->sha256;
    }
    return p_.files.Sha256(target);
}

std::vector<std::string> FolderUpdate::UpperPaths(const std::vector<ProgramFile>& files) {
    std::vector<std::string> names;
    for (const ProgramFile& file : files) names.push_back(p_.system.UpperCase(file.path));
    return names;
}

namespace {
// The first file of `files` whose upper-case path (`names`, in the same
// order) is `name`; none when there is none.
const ProgramFile* Named(const std::vector<ProgramFile>& files, const std::vector<std::string>& names,
                         const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return &files[i];
    return nullptr;
}
}  // namespace

unsigned long FolderUpdate::HoldFoldersOnTheWay(const std::vector<PlannedFile>& files) {
    std::vector<std::string> folders{program_.folder};
    for (const PlannedFile& file : files) {
        if (file.change == Change::Add) continue;  // its folder may be one the update makes, and an undo removes
        for (std::size_t end = file.path.find('\\'); end != std::string::npos; end = file.path.find('\\', end + 1))
            folders.push_back(InFolder(file.path.substr(0, end + 1)));
    }
    for (const std::string& folder : folders) {
        if (std::find(heldFolders_.begin(), heldFolders_.end(), folder) != heldFolders_.end()) continue;
        const unsigned long code = holds_.Hold(folder);
        if (code == kNotFound || code == kPathNotFound) continue;  // not there: nothing there to swap
        if (code != 0) return code;
        heldFolders_.push_back(folder);
    }
    return 0;
}

void FolderUpdate::CheckHeldFoldersInPlace() {
    for (const std::string& folder : heldFolders_)
        if (!p_.files.IsHeldFolderInPlace(folder)) throw FileError(Files::kLinkRefused);
}

// Reads the published list once and plans the update from it: only the
// files whose installed bytes are not the new version's change. A refusal
// when the folder is reachable but not a whole published version; the way
// out CopyFailed when it cannot be reached (the question follows).
Ending FolderUpdate::PlanFromPublished() {
    stage_ = Stage::Unplanned;
    plan_.clear();
    fitting_.clear();
    newVersion_.files.clear();
    const std::string list = Join({newVersion_.path, "\\", kManifestName});
    if (p_.guard.Kind(newVersion_.path) != PathKind::Folder) return Way(WayOut::CopyFailed);
    std::string text;
    if (!p_.files.ReadAll(list, kMostListBytes, text)) return RefuseVersion(list, "falta: no está completa");
    std::vector<ProgramFile> files;
    const std::size_t reach = Utf16Length(program_.folder) + LongestAddedSuffix();
    ManifestFault fault = ParseManifest(text, files);
    if (!fault.why) fault = CheckManifestPaths(files, reach < kMostPathUnits ? kMostPathUnits - reach : 0, p_.system);
    if (fault.why)
        return RefuseVersion(Join({list, fault.line ? ", línea " : "",
                                   fault.line ? Decimal(static_cast<long long>(fault.line)) : std::string(),
                                   fault.entry.empty() ? "" : ": ", fault.entry}),
                             fault.why);
    std::string own;
    IgnoringErrors([&] { own = p_.guard.TrueName(p_.system.OwnPath()); });
    const std::string upperName = p_.system.UpperCase(program_.name);
    std::vector<ProgramFile> listed;
    bool programListed = false;
    for (ProgramFile& file : files) {
        const std::string target = InFolder(file.path), upper = p_.system.UpperCase(file.path);
        // The list itself, and this updater: never installed over.
        if (SameName(target, own)) host_.ShowCaption("La lista nombra este actualizador: no se reemplaza a sí mismo");
        if (SameName(target, own) || SameName(file.path, kManifestName)) continue;
        const char* why = nullptr;
        if (SameName(file.path, kInstalledListName) || SameName(file.path, kJournalName) ||
            SameName(file.path, kBackupMarkName) || upper.find(".ACTUALIZADOR-") != std::string::npos ||
            IsOwnBackupName(upper.substr(0, upper.find('\\')), upperName))
            why = "tiene un nombre que el actualizador usa para sí";
        file.size = p_.files.Size(PublishedPath(file.path));
        if (!why && file.size < 0) why = "falta en la nueva versión";
        if (why) return RefuseVersion(file.path, why);
        programListed = programListed || upper == upperName;
        listed.push_back(std::move(file));
    }
    if (!programListed) return RefuseVersion(program_.name, "no está en su lista");

    // What is installed now: each file either already holds its new bytes
    // (left out) or changes, with its old bytes recorded for the journal.
    std::vector<ProgramFile> installed;
    if (!ReadInstalled(installed)) installed.clear();
    // Names compared as Windows compares them, each spelt in upper case once.
    const std::vector<std::string> installedNames = UpperPaths(installed), listedNames = UpperPaths(listed);
    std::vector<PlannedFile> plan;
    PlannedFile program;
    bool programChanges = true;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const ProgramFile& file = listed[i];
        const std::string target = InFolder(file.path);
        PlannedFile planned{file.path, Change::Add, {}, -1, file.sha256, file.size, {}};
        const bool isProgram = SameName(file.path, program_.name);
        const long long size = p_.files.Size(target);  // -1: no file there
        if (size >= 0) {
            planned.change = Change::Replace;
            planned.oldSize = size;
            planned.oldSha256 = InstalledDigest(file.path, Named(installed, installedNames, listedNames[i]), size);
            if (planned.oldSha256.empty())
                return RefuseVersion(target, "no se puede leer en el programa instalado");
            if (planned.oldSha256 == file.sha256 && planned.oldSize == file.size) {
                if (isProgram) {
                    programChanges = false;
                    program = planned;
                    program.change = Change::StepAside;
                    program.key = p_.guard.FileKey(target);
                }
                continue;  // already the new version's bytes: it does not move
            }
        }
        if (isProgram) program = std::move(planned);
        else plan.push_back(std::move(planned));
    }
    // What this updater installed before that the new version no longer
    // lists goes into the backup, if its bytes are still those installed.
    for (std::size_t i = 0; i < installed.size(); ++i) {
        const ProgramFile& had = installed[i];
        const bool stays = SameName(had.path, program_.name) || Named(listed, listedNames, installedNames[i]);
        if (stays || WhyNotInside(had.path) || p_.files.Size(InFolder(had.path)) != had.size ||
            InstalledDigest(had.path, &had, had.size) != had.sha256)
            continue;
        plan.push_back({had.path, Change::Remove, had.sha256, had.size, {}, -1, {}});
    }
    // The program's own file goes first and comes back last: it is in the
    // plan whenever anything else changes, stepping aside when it does not.
    if (programChanges || !plan.empty()) plan.push_back(std::move(program));
    // A file that moves is written at its path as it is named: nothing on
    // its way may be a link, a file where a folder must be, or a folder
    // where the file must be. (A file that does not move is not touched.)
    for (const PlannedFile& file : plan)
        if (file.change != Change::StepAside)
            if (const char* why = WhyNotInside(file.path)) return RefuseVersion(file.path, why);
    if (const unsigned long code = HoldFoldersOnTheWay(plan)) {
        if (code == Files::kLinkRefused) return RefuseVersion(program_.folder, "pasa por un enlace a otra carpeta");
        throw FileError(code);
    }
    plan_ = std::move(plan);
    newVersion_.files = std::move(listed);
    stage_ = Stage::Planned;
    return Way(WayOut::Done);
}

const PlannedFile* FolderUpdate::ProgramsFile(const std::vector<PlannedFile>& files) const {
    for (const PlannedFile& file : files)
        if (file.path.size() == program_.name.size() &&
            p_.system.UpperCase(file.path) == p_.system.UpperCase(program_.name))
            return &file;
    return nullptr;
}

// The share is read once, by one copy of every file that changes through
// the shell; a file that does not match the list is read again only to
// tell a version published wrong (refused) from one that changed while it
// was copied (CopyFailed: the question follows).
Ending FolderUpdate::StageNewFiles() {
    CheckHeldFoldersInPlace();
    std::vector<std::string> sources, targets;
    long long bytes = 0;
    for (const PlannedFile& file : plan_) {
        // A crashed run's copies of these very files. An old library still
        // loaded, stepped aside by an earlier run, may still be held: it
        // stays, and a free name is taken beside it when one is needed.
        const std::string target = InFolder(file.path);
        std::vector<std::string> leftovers = {StagedPath(file.path)};
        for (int n = 1; n <= kMostAsideNames; ++n) leftovers.push_back(TemporaryPathOf(target, AsideKind(n).c_str()));
        for (const std::string& leftover : leftovers)
            if (p_.files.Exists(leftover) && p_.files.Delete(leftover) == 0) leftovers_ = true;
        if (!Arrives(file)) continue;
        sources.push_back(PublishedPath(file.path));
        targets.push_back(StagedPath(file.path));
        bytes += file.newSize;
    }
    if (!host_.HasRoomFor(bytes)) return Way(WayOut::CopyFailed);
    MakeFoldersFor(targets);
    staged_ = targets;  // whatever happens from here, RemoveStaged removes them
    if (!sources.empty()) {
        FileOperationRecord record = FileOperationForMany(host_.hWnd(), Fo::Copy, sources, targets, Fof::NoQuestions);
        if (host_.CopyWithShell(record) != 0) return Way(WayOut::CopyFailed);
        if (record.fAnyOperationsAborted) return Way(WayOut::CopyAborted);
    }
    std::size_t n = 0;
    for (const PlannedFile& file : plan_) {
        ++n;
        if (!Arrives(file)) continue;
        host_.ShowCaption(Join({"Comprobando ", Decimal(static_cast<long long>(n)), " de ",
                                Decimal(static_cast<long long>(plan_.size())), ": ", file.path}));
        const std::string staged = StagedPath(file.path);
        if (p_.files.Size(staged) == file.newSize && p_.files.Sha256(staged) == file.newSha256) continue;
        if (!p_.files.SameBytes(staged, PublishedPath(file.path))) return Way(WayOut::CopyFailed);
        return RefuseVersion(file.path, "no es el archivo que nombra su lista (SHA256SUMS)");
    }
    const Ending refused = CheckStagedSignatures();
    if (refused.way != WayOut::Done) return refused;
    const PlannedFile& program = *ProgramsFile(plan_);
    if (Arrives(program)) {
        const std::string staged = StagedPath(program.path);
        const char* why = host_.WhyNotRunnable(p_.files.Head(staged, kProgramHeadBytes), p_.files.Size(staged));
        if (why && host_.IsWindowsProgramInstalled()) return RefuseVersion(program.path, why);
    }
    for (const std::string& staged : staged_)
        if (const unsigned long code = p_.files.Flush(staged)) throw FileError(code);
    // The list of what will be installed, written whole beside its place:
    // every file of the new version, with what tells each is still the one
    // installed (a staged copy keeps its identity and its time as it takes
    // its name).
    std::vector<ProgramFile> records = newVersion_.files;
    std::vector<std::string> arrivingNames;
    for (const PlannedFile& file : plan_)
        if (Arrives(file)) arrivingNames.push_back(p_.system.UpperCase(file.path));
    const std::vector<std::string> fittingNames = UpperPaths(fitting_);
    for (ProgramFile& record : records) {
        const std::string name = p_.system.UpperCase(record.path);
        bool arrives = false;
        for (const std::string& arriving : arrivingNames) arrives = arrives || arriving == name;
        const ProgramFile* had = arrives ? nullptr : Named(fitting_, fittingNames, name);
        if (had) {
            record.written = had->written;
            record.key = had->key;
        } else {
            RecordNow(p_, record, arrives ? StagedPath(record.path) : InFolder(record.path));
        }
    }
    const std::string list = StagedPath(kInstalledListName);
    staged_.push_back(list);
    p_.files.Delete(list);  // reports, never raises
    if (const unsigned long code = p_.files.WriteNew(list, WriteInstalledList(records))) throw FileError(code);
    stage_ = Stage::Staged;
    return Way(WayOut::Done);
}

// A signed program takes only signed files: its exe from its own
// publisher, and every other program file the new version adds or changes
// from a publisher this machine trusts, as libraries of other makers are.
// Data files are trusted as the share is.
Ending FolderUpdate::CheckStagedSignatures() {
    const SignatureFacts installed = host_.SignerToMeet();
    if (!installed.isSigned) return Way(WayOut::Done);
    for (const PlannedFile& file : plan_) {
        if (!Arrives(file)) continue;
        const std::string staged = StagedPath(file.path);
        const bool isProgram = &file == ProgramsFile(plan_);
        if (!isProgram && p_.files.Head(staged, 2) != "MZ") continue;  // no program file
        const SignatureFacts facts = p_.signatures.Verify(staged);
        const Ending refused = host_.PublisherRefusal(
            facts, isProgram || !facts.isSigned ? installed.signer : facts.signer, PublishedPath(file.path));
        if (refused.way != WayOut::Done) return refused;
    }
    return Way(WayOut::Done);
}

void FolderUpdate::RecordInstalled() {
    std::vector<ProgramFile> records = newVersion_.files;
    for (ProgramFile& record : records) RecordNow(p_, record, InFolder(record.path));
    std::vector<ProgramFile> now;
    if (ReadInstalled(now) && WriteInstalledList(now) == WriteInstalledList(records)) return;
    ReplaceInstalledListOf(p_, program_, records);  // reports, never raises
}

// Makes the folders that the staged copies' paths need, below the
// program's folder; RemoveStaged removes them if the update does not finish.
void FolderUpdate::MakeFoldersFor(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        for (std::size_t at = program_.folder.size(); (at = path.find('\\', at)) != std::string::npos; ++at) {
            const std::string folder = path.substr(0, at);
            if (p_.guard.Kind(folder) == PathKind::Folder) continue;
            if (const unsigned long code = p_.files.MakeFolder(folder)) throw FileError(code);
            madeFolders_.push_back(folder);
        }
}

// Every file the update replaces or removes, backed up at its path in one
// folder named as a one-file backup is: a second name of each file where
// the volume has links, else a whole copy. The folder is made under a
// temporary name and renamed once every file is in it: a folder named like
// a backup is always a whole one.
bool FolderUpdate::BackUp() {
    std::string base, backup;
    host_.ChooseBackupPath(base, backup);
    const std::string temporary = TemporaryPathOf(program_.path, "copia");
    // The folders made for the staged copies stay on the list, to be
    // removed if the update gives up; those of the temporary backup go
    // with it, or become the backup's.
    const std::size_t stagingFolders = madeFolders_.size();
    for (;;) {
        if (host_.Cancelled()) return false;
        CheckHeldFoldersInPlace();
        host_.ShowCaption(Join({"Renombrando ", program_.folder, " como ", backup}));
        Error failure{0, {}};
        madeFolders_.resize(stagingFolders);
        try {
            RemoveTree(temporary);  // a crashed run's
            MakeFoldersFor({Join({temporary, "\\"})});
            for (PlannedFile& file : plan_) {
                if (!Changes(file)) continue;
                const std::string target = InFolder(file.path), copy = Join({temporary, "\\", file.path});
                MakeFoldersFor({copy});
                if (p_.files.Link(target, copy) == 0) {
                    file.key = p_.guard.FileKey(copy);
                    continue;
                }
                file.key = p_.guard.FileKey(target);
                const long long size = p_.files.Size(target);
                host_.CheckRoomFor(size, "la copia de seguridad");
                FileOperationRecord record = FileOperationFor(host_.hWnd(), Fo::Copy, target, copy, Fof::NoQuestions);
                if (host_.CopyWithShell(record) != 0 || record.fAnyOperationsAborted)
                    throw MakeError(ErrorNumber::PathFileAccess);
                host_.MakeWhole(copy, size);
                if (p_.guard.FileKey(target) != file.key) throw MakeError(ErrorNumber::PathFileAccess);
            }
            if (const unsigned long code = p_.files.WriteNew(Join({temporary, "\\", kBackupMarkName}),
                                                             Join({"Copia de seguridad de ", program_.path, "\r\n"})))
                throw FileError(code);
            if (const unsigned long code = p_.files.Rename(temporary, backup)) throw FileError(code);
            madeFolders_.resize(stagingFolders);
            stage_ = Stage::BackedUp;
            backup_ = backup;
            // The backup is the only copy of the old files from here on: held as the program's folders are.
            if (holds_.Hold(Join({backup_, "\\"})) == 0) heldFolders_.push_back(Join({backup_, "\\"}));
            host_.StepDone(0);
            return true;
        } catch (const Error& e) {
            failure = e;
        }
        IgnoringErrors([&] { RemoveTree(temporary); });
        madeFolders_.resize(stagingFolders);
        if (host_.GaveUpAfter(failure, program_.folder, backup, base)) return false;
    }
}

// Deletes a folder of this updater's and everything in it; a link inside
// is removed itself, never followed.
void FolderUpdate::RemoveTree(const std::string& folder) {
    if (p_.guard.Kind(folder) == PathKind::Folder) RemoveFolderTree(p_.files, folder);
}

void FolderUpdate::WriteJournalFile(const Journal& journal) {
    const std::string path = InFolder(kJournalName), temporary = TemporaryPathOf(path, "nueva");
    p_.files.Delete(temporary);  // reports, never raises
    unsigned long code = p_.files.WriteNew(temporary, WriteJournal(journal));
    if (code == 0) code = p_.files.Rename(temporary, path);
    if (code == 0) return;
    p_.files.Delete(temporary);
    throw FileError(code);
}

// Before the first file changes, every file it replaces or removes (and the
// program's own file) is claimed: a library another program holds is
// waited for as the program is, with the same look, Escape and the close.
// The journal is on the disk before the program's file goes, the moment the
// program lets go of it: from there on, a rerun finishes or undoes.
bool FolderUpdate::ClaimAndTakeProgramAway() {
    CheckHeldFoldersInPlace();
    for (bool all = false; !all;) {
        all = true;
        for (const PlannedFile& file : plan_) {
            if (file.change == Change::Add) continue;
            std::string key;
            const std::string target = InFolder(file.path);
            const unsigned long code = p_.files.Claim(target, key);
            if (code == 0 && std::find(claimed_.begin(), claimed_.end(), target) == claimed_.end())
                claimed_.push_back(target);
            if (code == 0 && key != file.key) {
                // Changed since its backup: the update stops with nothing replaced.
                LetGoOfClaims();
                throw MakeError(ErrorNumber::PathFileAccess,
                                Join({"Otro programa cambió ", file.path, " durante la actualización"}).c_str());
            }
            all = all && code == 0;
        }
        if (!all && host_.UserGivesUp()) {
            LetGoOfClaims();
            return false;
        }
    }
    WriteJournalFile({program_.name, FileNameOf(backup_), plan_});
    host_.RegisterRepairAtLogon();
    const PlannedFile& program = *ProgramsFile(plan_);
    for (;;) {
        unsigned long code = 0;
        // Other sessions' running copies do not stop it: the old exe steps
        // aside under a name the journal's recovery never takes for the
        // program's, and goes once let go; the backup keeps its bytes.
        std::string aside;
        if (program.change == Change::Replace)
            code = FreeProgramsName(p_, program_.path, Join({backup_, "\\", program.path}), aside);
        else if (program.change == Change::StepAside)
            code = p_.files.RenameClaimed(program_.path, TemporaryPathOf(program_.path, "aparte"));
        if (code == 0) break;
        if (host_.UserGivesUp()) {
            // Given up before anything was replaced: no update under way.
            LetGoOfClaims();
            p_.files.Delete(InFolder(kJournalName));
            return false;
        }
    }
    if (program.change == Change::StepAside) {
        const std::string aside = TemporaryPathOf(program_.path, "aparte");
        std::replace(claimed_.begin(), claimed_.end(), program_.path, aside);
    }
    stage_ = Stage::Claimed;
    host_.StepDone(1);
    return true;
}

void FolderUpdate::LetGoOfClaims() {
    for (const std::string& path : claimed_) p_.files.LetGo(path);
    claimed_.clear();
}

std::string FolderUpdate::FreeAsidePath(const std::string& target) {
    std::string aside = TemporaryPathOf(target, AsideKind(1).c_str());
    for (int n = 2; n <= kMostAsideNames && p_.guard.Kind(aside) != PathKind::Missing; ++n)
        aside = TemporaryPathOf(target, AsideKind(n).c_str());
    return aside;
}

// Each file into its place, the program's file last; then the list of what
// is installed, and the journal goes: the update is done. A library still
// loaded by a program that runs cannot be deleted, but can be renamed: it
// steps aside under a temporary name, its backup keeping its bytes, and
// goes at a later run.
void FolderUpdate::Swap() {
    CheckHeldFoldersInPlace();
    const PlannedFile& program = *ProgramsFile(plan_);
    for (const PlannedFile& file : plan_) {
        if (&file == &program) continue;
        const std::string target = InFolder(file.path);
        if (Changes(file) && p_.files.DeleteClaimed(target, Join({backup_, "\\", file.path})) != 0) {
            const std::string aside = FreeAsidePath(target);
            const unsigned long code = p_.files.RenameClaimed(target, aside);
            p_.files.LetGo(code == 0 ? aside : target);
            claimed_.erase(std::remove(claimed_.begin(), claimed_.end(), target), claimed_.end());
            if (code != 0) throw FileError(code);
        }
        if (Arrives(file))
            if (const unsigned long code = p_.files.Rename(StagedPath(file.path), target)) throw FileError(code);
    }
    if (Arrives(program)) {
        if (const unsigned long code = p_.files.Rename(StagedPath(program.path), program_.path)) throw FileError(code);
    } else if (program.change == Change::StepAside) {
        const std::string aside = TemporaryPathOf(program_.path, "aparte");
        if (const unsigned long code = p_.files.RenameClaimed(aside, program_.path)) throw FileError(code);
        std::replace(claimed_.begin(), claimed_.end(), aside, program_.path);
    }
    const std::string list = StagedPath(kInstalledListName);
    if (const unsigned long code = p_.files.RenameOver(list, InFolder(kInstalledListName))) throw FileError(code);
    LetGoOfClaims();
    staged_.clear();
    madeFolders_.clear();
    stage_ = Stage::Done;
    // A journal that could not go is finished by the next run, which finds
    // every file new: the update is done all the same.
    p_.files.Delete(InFolder(kJournalName));
}

bool FolderUpdate::Undo() {
    LetGoOfClaims();
    if (PutBack({program_.name, FileNameOf(backup_), plan_})) {
        staged_.clear();
        return true;
    }
    return false;
}

void FolderUpdate::RemoveStaged() {
    LetGoOfClaims();
    for (const std::string& staged : staged_) p_.files.Delete(staged);  // reports, never raises
    staged_.clear();
    // Folders made for files that were not added, the deepest first.
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) p_.files.RemoveFolder(*it);
    madeFolders_.clear();
}

// ---- an update that did not finish ----

// Deletes the file at a program's path when it holds the bytes the digest
// names, or is the backup's own file: claimed first, so that what was
// read is what goes. A program that still holds it is waited for as
// always. False when it holds other bytes, or the wait was given up.
bool FolderUpdate::DeleteIfItHolds(const std::string& target, const std::string& digest, const std::string& kept) {
    for (;;) {
        std::string key;
        unsigned long code = p_.files.Claim(target, key);
        if (code == kNotFound || code == kPathNotFound) return true;
        if (code == 0 && (kept.empty() || key != p_.guard.FileKey(kept)) && p_.files.Sha256(target) != digest) code = 1;
        // The program's exe that other sessions still run steps aside, as in ClaimAndTakeProgramAway.
        std::string aside;
        if (code == 0)
            code = target == program_.path ? FreeProgramsName(p_, target, kept, aside) : p_.files.DeleteClaimed(target, kept);
        p_.files.LetGo(target);
        if (code == 0) return true;
        if (code == 1 || host_.UserGivesUp()) return false;
    }
}

// An earlier version's journal names the files, not their bytes; they are
// learnt as that version's rerun judged them. The old bytes are the
// backup's copy. The new ones are the copy staged beside the file's place,
// or else the file in its place when it is not the backup's (neither the
// same file nor the same bytes); a file whose new bytes are nowhere is not
// new, and the update is undone.
void FolderUpdate::LearnBytes(Journal& journal) {
    for (PlannedFile& file : journal.files) {
        const std::string target = InFolder(file.path), staged = StagedPath(file.path);
        const std::string kept = Join({backup_, "\\", file.path});
        const bool backedUp = file.change != Change::Add && p_.files.Exists(kept);
        if (backedUp) {
            file.oldSha256 = p_.files.Sha256(kept);
            file.oldSize = p_.files.Size(kept);
        }
        if (file.change == Change::Remove) continue;
        std::string source;
        if (p_.files.Exists(staged)) {
            source = staged;
        } else if (p_.files.Exists(target)) {
            const bool theBackups = backedUp && (p_.guard.FileKey(target) == p_.guard.FileKey(kept) ||
                                                 p_.files.SameBytes(target, kept));
            if (file.change == Change::Add || (backedUp && !theBackups)) source = target;
        }
        if (source.empty()) continue;
        file.newSha256 = p_.files.Sha256(source);
        file.newSize = p_.files.Size(source);
    }
    journal.bytesKnown = true;
}

bool FolderUpdate::IsNew(const PlannedFile& file) {
    const std::string target = InFolder(file.path);
    switch (file.change) {
        // New bytes that are not known (an earlier version's journal whose
        // new file is nowhere) are never found: such a file is not new.
        case Change::Replace:
        case Change::Add:
            return file.newSize >= 0 && p_.files.Size(target) == file.newSize &&
                   p_.files.Sha256(target) == file.newSha256;
        case Change::Remove:
            return !p_.files.Exists(target) || (!file.oldSha256.empty() && p_.files.Sha256(target) != file.oldSha256);
        case Change::StepAside:
            return p_.files.Exists(target);
    }
    return false;
}

// Whether the update can be finished for this file: its new bytes are in
// place, or whole beside it.
bool FolderUpdate::CanFinish(const PlannedFile& file) {
    if (IsNew(file)) return true;
    if (file.change == Change::Remove) return true;
    if (file.change == Change::StepAside) return p_.files.Exists(TemporaryPathOf(InFolder(file.path), "aparte"));
    const std::string staged = StagedPath(file.path);
    return file.newSize >= 0 && p_.files.Size(staged) == file.newSize && p_.files.Sha256(staged) == file.newSha256;
}

// Every file that is not yet new takes its new bytes, the program's file
// last; then the list of what is installed and the journal.
bool FolderUpdate::Finish(const Journal& journal) {
    const std::string backup = Join({program_.folder, journal.backup, "\\"});
    const PlannedFile* program = ProgramsFile(journal.files);
    const auto finish = [&](const PlannedFile& file) {
        const std::string target = InFolder(file.path), kept = Join({backup, file.path});
        if (IsNew(file)) return true;
        switch (file.change) {
            case Change::Remove:
                return DeleteIfItHolds(target, file.oldSha256, kept);
            case Change::StepAside:
                return p_.files.Rename(TemporaryPathOf(target, "aparte"), target) == 0;
            case Change::Replace:
                if (!DeleteIfItHolds(target, file.oldSha256, kept)) return false;
                break;
            case Change::Add:
                if (p_.files.Exists(target)) return false;  // someone else's file took the name
                break;
        }
        return p_.files.Rename(StagedPath(file.path), target) == 0;
    };
    for (const PlannedFile& file : journal.files)
        if (&file != program && !finish(file)) return false;
    if (program && !finish(*program)) return false;
    const std::string list = StagedPath(kInstalledListName);
    if (p_.files.Exists(list) && p_.files.RenameOver(list, InFolder(kInstalledListName)) != 0) return false;
    return true;
}

// Every file back as it was, the program's file last: a new file that took
// its place goes, and the old one comes back from the backup.
bool FolderUpdate::PutBack(const Journal& journal) {
    const std::string backup = Join({program_.folder, journal.backup, "\\"});
    const PlannedFile* program = ProgramsFile(journal.files);
    const auto putBack = [&](const PlannedFile& file) {
        const std::string target = InFolder(file.path), kept = Join({backup, file.path});
        bool done = true;
        if (file.change == Change::StepAside) {
            const std::string aside = TemporaryPathOf(target, "aparte");
            if (!p_.files.Exists(target) && p_.files.Exists(aside)) done = p_.files.Rename(aside, target) == 0;
            return done;
        }
        if (Arrives(file) && p_.files.Exists(target) && p_.files.Sha256(target) == file.newSha256)
            done = DeleteIfItHolds(target, file.newSha256, std::string());
        if (done && Changes(file) && !p_.files.Exists(target)) done = host_.PutBackFrom(kept, target);
        p_.files.Delete(StagedPath(file.path));
        return done;
    };
    for (auto it = journal.files.rbegin(); it != journal.files.rend(); ++it)
        if (&*it != program && !putBack(*it)) return false;
    if (program && !putBack(*program)) return false;
    p_.files.Delete(StagedPath(kInstalledListName));
    // The folders the update made for the files it added go too.
    for (const PlannedFile& file : journal.files)
        if (file.change == Change::Add) IgnoringErrors([&] { RemoveEmptyFoldersAbove(InFolder(file.path)); });
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) p_.files.RemoveFolder(*it);
    madeFolders_.clear();
    stage_ = Stage::Undone;
    p_.files.Delete(InFolder(kJournalName));
    return true;
}

void FolderUpdate::RemoveEmptyFoldersAbove(const std::string& path) {
    for (std::string folder = FolderOf(path); folder.size() > program_.folder.size();) {
        folder.pop_back();  // its "\"
        const std::string parent = FolderOf(folder), name = FileNameOf(folder);
        bool plain = false;
        for (const FolderEntry& entry : p_.files.Entries(parent))
            plain = plain || (SameName(entry.name, name) && entry.folder && !entry.link);
        if (!plain || p_.files.RemoveFolder(folder) != 0) return;  // a link, or not empty
        folder = parent;
    }
}

// A journal beside the program: a run ended while it changed files. It is
// finished when every file's new bytes are in place or whole beside it,
// else every old file is put back; a journal this updater did not write is
// left where it is and the update refused.
Ending FolderUpdate::FinishUnfinished() {
    const std::string path = InFolder(kJournalName);
    if (!p_.files.Exists(path)) return Way(WayOut::Done);
    std::string text;
    Journal journal;
    std::vector<ProgramFile> paths;
    const bool read = p_.files.ReadAll(path, kMostListBytes, text) && ReadJournal(text, journal);
    for (const PlannedFile& file : journal.files) paths.push_back({file.path, {}, 0, -1, {}});
    const bool sound = read && SameName(journal.program, program_.name) && !journal.files.empty() &&
                       ProgramsFile(journal.files) != nullptr &&
                       !CheckManifestPaths(paths, kMostPathUnits, p_.system).why &&
                       IsOwnBackupName(p_.system.UpperCase(journal.backup), p_.system.UpperCase(program_.name));
    const Ending refusal = NotUpdated(Join({"Una actualización anterior no terminó, y no se pudo terminar ni deshacer. "
                                            "Su diario queda en:\r\n", path}));
    if (!sound) return refusal;
    // Its folders, and its backup, held as the update held them; the
    // replay and the undo go through no link.
    const std::string backupFolder = Join({InFolder(journal.backup), "\\"});
    if (HoldFoldersOnTheWay(journal.files) != 0 ||
        (p_.guard.Kind(InFolder(journal.backup)) == PathKind::Folder && holds_.Hold(backupFolder) != 0))
        return refusal;
    if (p_.guard.Kind(InFolder(journal.backup)) == PathKind::Folder) heldFolders_.push_back(backupFolder);
    CheckHeldFoldersInPlace();
    host_.ShowCaption(Join({"Terminando la actualización anterior de ", program_.folder}));
    leftovers_ = true;  // its backups may hold the only whole copies
    backup_ = InFolder(journal.backup);
    if (!journal.bytesKnown) LearnBytes(journal);
    bool forward = true;
    for (const PlannedFile& file : journal.files) forward = forward && CanFinish(file);
    if (forward && Finish(journal)) {
        stage_ = Stage::Done;
        // Finished: a journal that cannot go now goes at the next run.
        p_.files.Delete(path);
        host_.StepDone(0);
        host_.StepDone(1);
        return Way(WayOut::Done);
    }
    if (!PutBack(journal)) return refusal;
    return Way(WayOut::Done);
}

// ---- the list of what is installed, for the update of one file ----

bool InstalledFilesWhole(Platform& p, const Program& program) {
    if (p.files.Exists(InFolderOf(program, kJournalName))) return false;
    if (!p.files.Exists(InFolderOf(program, kInstalledListName))) return true;
    std::vector<ProgramFile> installed;
    if (!ReadInstalledOf(p, program, installed)) return false;
    for (const ProgramFile& file : installed)
        if (p.files.Size(InFolderOf(program, file.path)) != file.size) return false;
    return true;
}

void KeepInstalledListTrue(Platform& p, const Program& program) {
    std::vector<ProgramFile> installed;
    if (!ReadInstalledOf(p, program, installed)) return;
    bool listed = false;
    for (ProgramFile& file : installed)
        if (file.path.size() == program.name.size() &&
            p.system.UpperCase(file.path) == p.system.UpperCase(program.name)) {
            file.sha256 = p.files.Sha256(program.path);
            file.size = p.files.Size(program.path);
            RecordNow(p, file, program.path);
            listed = !file.sha256.empty();
        }
    if (listed) ReplaceInstalledListOf(p, program, installed);
}
