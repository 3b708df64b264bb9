// A program that is a folder: its exe, its libraries, its data. The new
// version is a published folder whose list (SHA256SUMS, written last by its
// author) says it is complete; the update is the one-file update over a set
// of files, with the same guarantees:
//  - every file is copied beside its place and checked against the list
//    before anything of the program is touched;
//  - every file it replaces or removes is backed up, in one backup folder
//    named as a one-file backup is, by links where the volume has them;
//  - a journal, written whole before the first file is replaced, lets a
//    rerun finish what a crash left, so that the folder holds exactly the
//    old files or exactly the new ones;
//  - the program's exe goes first and comes back last, so that nothing
//    starts from a folder half updated.
#include "update/backup_names.h"
#include "update/folder_records.h"
#include "update/manifest.h"
#include "update/path_checks.h"
#include "update/program_image.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
constexpr std::size_t kMostListBytes = 4 << 20;  // no list of a program's files is longer
constexpr std::size_t kMostPathUnits = 259;      // what the shell's copy takes
}  // namespace

std::string Form1::PublishedPath(const ProgramFile& file) const { return Join({newVersion_.path, "\\", file.path}); }

std::string Form1::StagedPath(const ProgramFile& file) const {
    return TemporaryPathOf(InProgramFolder(file.path), "nueva");
}

bool Form1::SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && p_.system.UpperCase(std::string(a)) == p_.system.UpperCase(std::string(b));
}

Ending Form1::RefuseVersion(std::string_view what, std::string_view why) {
    return NotUpdated(Join({"La nueva versión no se puede instalar:\r\n", what, "\r\n", why, "."}));
}

// The list of what this updater installed, when there is one and it is as
// this updater writes it, its paths inside the folder.
bool Form1::ReadInstalled(std::vector<ProgramFile>& files) {
    std::string text;
    return p_.files.ReadAll(InProgramFolder(kInstalledListName), kMostListBytes, text) &&
           ReadInstalledList(text, files) && !CheckManifestPaths(files, kMostPathUnits, p_.system).why;
}

// Why a file could not be written at this path of the program's folder as
// it is named: a file where a folder must be, a folder where the file must
// be, or a link on the way (a junction, a symbolic link: writing through it
// would write elsewhere, and the file system names the place otherwise).
const char* Form1::WhyNotInside(const std::string& path) {
    const std::string target = InProgramFolder(path);
    for (std::size_t at = program_.folder.size(); (at = target.find('\\', at)) != std::string::npos; ++at)
        if (p_.guard.Kind(target.substr(0, at)) == PathKind::File) return "es un archivo en el programa instalado";
    if (p_.guard.Kind(target) == PathKind::Folder) return "es una carpeta en el programa instalado";
    return SameName(p_.guard.TrueName(target), target) ? nullptr : "pasa por un enlace a otra carpeta";
}

// Reads the published list once and plans the update from it. A refusal
// when the folder is reachable but not a whole published version; the way
// out CopyFailed when it cannot be reached (the question follows).
Ending Form1::ReadPublishedVersion() {
    const std::string list = Join({newVersion_.path, "\\", kManifestName});
    if (p_.guard.Kind(newVersion_.path) != PathKind::Folder) return Way(WayOut::CopyFailed);
    std::string text;
    if (!p_.files.ReadAll(list, kMostListBytes, text)) return RefuseVersion(list, "falta: no está completa");
    std::vector<ProgramFile>& files = newVersion_.files;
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
    std::size_t program = files.size();
    for (std::size_t i = 0; i < files.size();) {
        ProgramFile& file = files[i];
        const std::string target = InProgramFolder(file.path), upper = p_.system.UpperCase(file.path);
        // The list itself, and this updater: never installed over.
        if (SameName(target, own)) ShowCaption("La lista nombra este actualizador: no se reemplaza a sí mismo");
        if (SameName(target, own) || SameName(file.path, kManifestName)) {
            files.erase(files.begin() + std::ptrdiff_t(i));
            continue;
        }
        const char* why = WhyNotInside(file.path);
        if (SameName(file.path, kInstalledListName) || SameName(file.path, kJournalName) ||
            SameName(file.path, kBackupMarkName) ||
            upper.find(".ACTUALIZADOR-") != std::string::npos || IsOwnBackupName(upper.substr(0, upper.find('\\')), upperName))
            why = "tiene un nombre que el actualizador usa para sí";
        file.size = p_.files.Size(PublishedPath(file));
        if (!why && file.size < 0) why = "falta en la nueva versión";
        if (why) return RefuseVersion(file.path, why);
        file.change = p_.files.Exists(target) ? Change::Replace : Change::Add;
        if (upper == upperName) program = i;
        ++i;
    }
    if (program == files.size()) return RefuseVersion(program_.name, "no está en su lista");
    ProgramFile exe = std::move(files[program]);
    files.erase(files.begin() + std::ptrdiff_t(program));
    // What this updater installed before that the new version no longer
    // lists goes into the backup, if its bytes are still those installed.
    std::vector<ProgramFile> installed;
    if (ReadInstalled(installed))
        for (ProgramFile& had : installed) {
            bool listed = SameName(had.path, program_.name);
            for (const ProgramFile& file : files) listed = listed || SameName(file.path, had.path);
            const std::string target = InProgramFolder(had.path);
            if (listed || WhyNotInside(had.path) || p_.files.Size(target) != had.size ||
                p_.files.Sha256(target) != had.sha256)
                continue;
            had.change = Change::Remove;
            files.push_back(std::move(had));
        }
    // The list of what is installed is replaced with the files, as one of them.
    ProgramFile listed;
    listed.path = kInstalledListName;
    listed.change = p_.files.Exists(InProgramFolder(kInstalledListName)) ? Change::Replace : Change::Add;
    files.push_back(std::move(listed));
    files.push_back(std::move(exe));  // the program's own file comes last
    return Way(WayOut::Done);
}

// The new version's files copied beside their places, checked against the
// list, on the disk, as InstallNewVersion does for one file: nothing of the
// program is touched before every one of them is whole.
Ending Form1::InstallPublishedVersion(bool SoloCopia) {
    for (;;) {  // each pass is one whole attempt; "Yes" to the question repeats it
        if (SoloCopia) ShowWhereFromAndTo();
        ShowCaption(Join({"Copiando la nueva versión junto a ", program_.path}));
        Ending ending = ReadPublishedVersion();
        if (ending.way == WayOut::Done && NothingToUpdate()) {
            state_.stage = Stage::NewInPlace;
            return ending;
        }
        if (ending.way == WayOut::Done) ending = StagePublishedVersion();
        if (ending.way != WayOut::CopyFailed) return ending;
        RemoveStaged();
        const WayOut answer = AskToRetry();
        if (answer != WayOut::Done) return Way(answer);
    }
}

// The share is read once, by one copy of every file through the shell; a
// file that does not match the list is read again only to tell a version
// published wrong (refused) from one that changed while it was copied
// (CopyFailed: the question follows).
Ending Form1::StagePublishedVersion() {
    std::vector<std::string> sources, targets;
    long long bytes = 0;
    for (const ProgramFile& file : newVersion_.files) {
        for (const char* kind : {"nueva", "anterior"}) {  // a crashed run's, of these very files
            const std::string leftover = TemporaryPathOf(InProgramFolder(file.path), kind);
            if (p_.files.Exists(leftover) && p_.files.Delete(leftover) == 0) state_.crashLeftovers = true;
        }
        if (file.change == Change::Remove || file.sha256.empty()) continue;  // (the list is written, not copied)
        sources.push_back(PublishedPath(file));
        targets.push_back(StagedPath(file));
        bytes += file.size;
    }
    if (!HasRoomFor(bytes)) return Way(WayOut::CopyFailed);
    MakeFoldersFor(targets);
    state_.staged = targets;  // whatever happens from here, the ending removes them
    FileOperationRecord record = FileOperationForMany(hWnd(), Fo::Copy, sources, targets, Fof::NoQuestions);
    if (CopyWithShell(record) != 0) return Way(WayOut::CopyFailed);
    if (record.fAnyOperationsAborted) return Way(WayOut::CopyAborted);
    const std::size_t count = newVersion_.files.size();
    std::size_t n = 0;
    for (const ProgramFile& file : newVersion_.files) {
        ++n;
        if (file.change == Change::Remove || file.sha256.empty()) continue;
        ShowCaption(Join({"Comprobando ", Decimal(static_cast<long long>(n)), " de ",
                          Decimal(static_cast<long long>(count)), ": ", file.path}));
        const std::string staged = StagedPath(file);
        if (p_.files.Sha256(staged) == file.sha256) continue;
        if (!p_.files.SameBytes(staged, PublishedPath(file))) return Way(WayOut::CopyFailed);
        return RefuseVersion(file.path, "no es el archivo que nombra su lista (SHA256SUMS)");
    }
    const ProgramFile& exe = newVersion_.files.back();
    const Ending refused = CheckStagedSignatures();
    if (refused.way != WayOut::Done) return refused;
    const char* why = WhyNotRunnable(p_.files.Head(StagedPath(exe), kProgramHeadBytes), p_.files.Size(StagedPath(exe)));
    if (why && p_.files.Head(program_.path, 2) == "MZ") return RefuseVersion(exe.path, why);
    for (const std::string& staged : state_.staged)
        if (const unsigned long code = p_.files.Flush(staged)) throw FileError(code);
    // The list of what will be installed, written whole beside its place.
    const std::string list = StagedPath(newVersion_.files[newVersion_.files.size() - 2]);
    state_.staged.push_back(list);
    p_.files.Delete(list);  // reports, never raises
    if (const unsigned long code = p_.files.WriteNew(list, WriteInstalledList(newVersion_.files))) throw FileError(code);
    return Way(WayOut::Done);
}

// A signed program takes only signed files: its exe from its own
// publisher, and every other program file the new version adds or changes
// from a publisher this machine trusts, as libraries of other makers are.
// Data files are trusted as the share is.
Ending Form1::CheckStagedSignatures() {
    const SignatureFacts installed = p_.signatures.Signer(program_.path);
    if (!installed.isSigned) return Way(WayOut::Done);
    const ProgramFile& exe = newVersion_.files.back();
    for (const ProgramFile& file : newVersion_.files) {
        const std::string staged = StagedPath(file);
        if (&file != &exe && (file.change == Change::Remove || p_.files.Head(staged, 2) != "MZ" ||
                              (file.change == Change::Replace && p_.files.Sha256(InProgramFolder(file.path)) == file.sha256)))
            continue;  // no program file, or one that does not change
        const SignatureFacts facts = p_.signatures.Verify(staged);
        const Ending refused = PublisherRefusal(facts, &file == &exe || !facts.isSigned ? installed.signer : facts.signer,
                                                PublishedPath(file));
        if (refused.way != WayOut::Done) return refused;
    }
    return Way(WayOut::Done);
}

// Whether the program already is the new version: the list of what this
// updater installed names exactly the new version's files, each there with
// its size. Then nothing is copied, backed up or replaced.
bool Form1::NothingToUpdate() {
    std::vector<ProgramFile> installed;
    if (!ReadInstalled(installed)) return false;
    std::size_t matched = 0;
    for (const ProgramFile& file : newVersion_.files) {
        if (file.change == Change::Remove) return false;
        for (const ProgramFile& had : installed)
            if (SameName(had.path, file.path) && had.sha256 == file.sha256 && had.size == file.size &&
                p_.files.Size(InProgramFolder(file.path)) == file.size)
                ++matched;
    }
    return matched == installed.size() && matched + 1 == newVersion_.files.size();
}

// Whether the files this updater installed with the program's folder are
// all there with their sizes, and no update of the folder is under way.
// True for a program with no list of them (one file).
bool Form1::InstalledFilesWhole() {
    if (p_.files.Exists(InProgramFolder(kJournalName))) return false;
    if (!p_.files.Exists(InProgramFolder(kInstalledListName))) return true;
    std::vector<ProgramFile> installed;
    if (!ReadInstalled(installed)) return false;
    for (const ProgramFile& file : installed)
        if (p_.files.Size(InProgramFolder(file.path)) != file.size) return false;
    return true;
}

// After a one-file update of a file the list of what is installed names,
// the list says what is there now.
void Form1::KeepInstalledListTrue() {
    std::vector<ProgramFile> installed;
    if (!ReadInstalled(installed)) return;
    bool listed = false;
    for (ProgramFile& file : installed)
        if (SameName(file.path, program_.name)) {
            file.sha256 = p_.files.Sha256(program_.path);
            file.size = p_.files.Size(program_.path);
            listed = !file.sha256.empty();
        }
    const std::string list = InProgramFolder(kInstalledListName), temporary = TemporaryPathOf(list, "nueva");
    p_.files.Delete(temporary);
    if (!listed || p_.files.WriteNew(temporary, WriteInstalledList(installed)) != 0) return;
    if (p_.files.Delete(list) != 0 || p_.files.Rename(temporary, list) != 0) p_.files.Delete(temporary);
}

// Makes the folders that the staged copies' paths need, below the
// program's folder; the ending removes them if the update does not finish.
void Form1::MakeFoldersFor(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        for (std::size_t at = program_.folder.size(); (at = path.find('\\', at)) != std::string::npos; ++at) {
            const std::string folder = path.substr(0, at);
            if (p_.guard.Kind(folder) == PathKind::Folder) continue;
            if (const unsigned long code = p_.files.MakeFolder(folder)) throw FileError(code);
            state_.madeFolders.push_back(folder);
        }
}

// Every file the update replaces or removes, backed up at its path in one
// folder named as a one-file backup is: a second name of each file where
// the volume has links, else a whole copy. The folder is made under a
// temporary name and renamed once every file is in it: a folder named like
// a backup is always a whole one.
bool Form1::BackUpFolder() {
    std::string base, backup;
    ChooseBackupPath(base, backup);
    const std::string temporary = TemporaryPathOf(program_.path, "copia");
    // The folders made for the staged copies stay on the list, to be
    // removed if the update gives up; those of the temporary backup go
    // with it, or become the backup's.
    const std::size_t stagingFolders = state_.madeFolders.size();
    for (;;) {
        if (Cancelado) return false;
        ShowCaption(Join({"Renombrando ", program_.folder, " como ", backup}));
        Error failure{0, {}};
        state_.madeFolders.resize(stagingFolders);
        try {
            RemoveTree(temporary);  // a crashed run's
            MakeFoldersFor({Join({temporary, "\\"})});
            for (ProgramFile& file : newVersion_.files) {
                if (file.change == Change::Add) continue;
                const std::string target = InProgramFolder(file.path), copy = Join({temporary, "\\", file.path});
                MakeFoldersFor({copy});
                if (p_.files.Link(target, copy) == 0) {
                    file.key = p_.guard.FileKey(copy);
                    continue;
                }
                file.key = p_.guard.FileKey(target);
                const long long size = p_.files.Size(target);
                CheckRoomFor(size, "la copia de seguridad");
                FileOperationRecord record = FileOperationFor(hWnd(), Fo::Copy, target, copy, Fof::NoQuestions);
                if (CopyWithShell(record) != 0 || record.fAnyOperationsAborted) throw MakeError(ErrorNumber::PathFileAccess);
                MakeWhole(copy, size);
                if (p_.guard.FileKey(target) != file.key) throw MakeError(ErrorNumber::PathFileAccess);
            }
            if (const unsigned long code = p_.files.WriteNew(Join({temporary, "\\", kBackupMarkName}),
                                                             Join({"Copia de seguridad de ", program_.path, "\r\n"})))
                throw FileError(code);
            if (const unsigned long code = p_.files.Rename(temporary, backup)) throw FileError(code);
            state_.madeFolders.resize(stagingFolders);
            state_.stage = Stage::BackedUp;
            state_.backup = backup;
            Tick(0);
            return true;
        } catch (const Error& e) {
            failure = e;
        }
        IgnoringErrors([&] { RemoveTree(temporary); });
        state_.madeFolders.resize(stagingFolders);
        if (GaveUpAfter(failure, program_.folder, backup, base)) return false;
    }
}

// Deletes a folder of this updater's and everything in it; a link inside
// is removed itself, never followed.
void Form1::RemoveTree(const std::string& folder) {
    if (p_.guard.Kind(folder) != PathKind::Folder) return;
    for (const FolderEntry& entry : p_.files.Entries(Join({folder, "\\"}))) {
        const std::string path = Join({folder, "\\", entry.name});
        if (entry.link && entry.folder) p_.files.RemoveFolder(path);
        else if (entry.folder) RemoveTree(path);
        else p_.files.Delete(path);
    }
    p_.files.RemoveFolder(folder);
}

// Before the first file is replaced, every file it replaces or removes is
// claimed (a library another program holds is waited for as the program
// is, with the same look, Escape and the close), and the program's file is
// deleted the moment the program lets go. The journal is on the disk before
// that delete: from there on, a rerun finishes the update.
bool Form1::ClaimFolder() {
    for (bool all = false; !all;) {
        all = true;
        for (ProgramFile& file : newVersion_.files) {
            std::string key;
            if (file.change == Change::Add) continue;
            const unsigned long code = p_.files.Claim(InProgramFolder(file.path), key);
            if (code == 0 && key != file.key) {
                // Changed since its backup: the update stops with nothing replaced.
                LetGoOfClaims();
                throw MakeError(ErrorNumber::PathFileAccess,
                                Join({"Otro programa cambió ", file.path, " durante la actualización"}).c_str());
            }
            all = all && code == 0;
        }
        if (!all && UserGivesUp()) {
            LetGoOfClaims();
            return false;
        }
    }
    // The journal, whole and on the disk under its name in one step.
    const Journal journal{program_.name, FileNameOf(state_.backup), newVersion_.files};
    const std::string path = InProgramFolder(kJournalName), temporary = TemporaryPathOf(path, "nueva");
    p_.files.Delete(temporary);  // reports, never raises
    unsigned long code = p_.files.WriteNew(temporary, WriteJournal(journal));
    if (code == 0) code = p_.files.Rename(temporary, path);
    if (code != 0) {
        p_.files.Delete(temporary);
        LetGoOfClaims();
        throw FileError(code);
    }
    // The program's file goes as soon as the program has let go of it.
    const ProgramFile& exe = newVersion_.files.back();
    do {
        if (exe.change == Change::Add ||
            p_.files.DeleteClaimed(program_.path, Join({state_.backup, "\\", exe.path})) == 0) {
            state_.stage = Stage::ProgramDeleted;
            Tick(1);
            return true;
        }
    } while (!UserGivesUp());
    // Given up before anything was replaced: no update under way.
    LetGoOfClaims();
    p_.files.Delete(path);
    return false;
}

void Form1::LetGoOfClaims() {
    for (const ProgramFile& file : newVersion_.files) p_.files.LetGo(InProgramFolder(file.path));
}

// Each file into its place, the program's file last; then the journal goes:
// the update is done. A library still loaded by a program that runs cannot
// be deleted, but can be renamed: it steps aside under a temporary name,
// its backup keeping its bytes, and goes at the next run.
Ending Form1::SwapFolder(bool SoloCopia) {
    for (const ProgramFile& file : newVersion_.files) {
        const std::string target = InProgramFolder(file.path), aside = TemporaryPathOf(target, "anterior");
        if (&file != &newVersion_.files.back() && file.change != Change::Add &&
            p_.files.DeleteClaimed(target, Join({state_.backup, "\\", file.path})) != 0) {
            const unsigned long code = p_.files.RenameClaimed(target, aside);
            p_.files.LetGo(aside);
            if (code != 0) throw FileError(code);
        }
        if (file.change != Change::Remove)
            if (const unsigned long code = p_.files.Rename(StagedPath(file), target)) throw FileError(code);
    }
    state_.staged.clear();
    state_.madeFolders.clear();
    state_.stage = Stage::NewInPlace;
    p_.files.Delete(InProgramFolder(kJournalName));  // done
    p_.guard.LetGoOfLock(gate_);
    LiftShutdownBlock();
    Ending ending = Way(WayOut::Done);
    RestartProgram(ending, SoloCopia);
    return ending;
}

// ---- an update that did not finish ----

// Deletes the file at a program's path when it is the one its backup holds
// (the same file, or the same bytes): what an unfinished update replaced.
// A program that still holds it is waited for as always. False when it is
// another file, or the wait was given up.
bool Form1::DeleteBackedUp(const std::string& target, const std::string& backup) {
    for (;;) {
        std::string key;
        unsigned long code = p_.files.Claim(target, key);
        if (code == 2 || code == 3) return true;
        if (code == 0 && key != p_.guard.FileKey(backup) && !p_.files.SameBytes(target, backup)) code = 1;
        if (code == 0) code = p_.files.DeleteClaimed(target, backup);
        p_.files.LetGo(target);
        if (code == 0) return true;
        if (code == 1 || UserGivesUp()) return false;
    }
}

// Finishes what a journal says is under way (every new file there, or
// beside its place, staged), or else undoes it (every old file back from
// the backup, the program's first); then the journal goes. False when it
// could do neither: the journal stays for the next run.
bool Form1::CompleteJournal(const Journal& journal, bool forward) {
    const std::string backup = Join({program_.folder, journal.backup, "\\"});
    const std::size_t count = journal.files.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ProgramFile& file = journal.files[forward ? i : count - 1 - i];
        const std::string target = InProgramFolder(file.path), staged = StagedPath(file), kept = Join({backup, file.path});
        const bool isStaged = p_.files.Exists(staged), isThere = p_.files.Exists(target);
        bool done = true;
        if (forward && isThere && (isStaged || file.change == Change::Remove))
            done = file.change == Change::Add ? p_.files.SameBytes(target, staged) && p_.files.Delete(target) == 0
                                              : DeleteBackedUp(target, kept);
        if (forward && done && isStaged && file.change != Change::Remove) done = p_.files.Rename(staged, target) == 0;
        if (!forward) {
            // The new file, if it took its place, goes; the old one comes back.
            if (file.change != Change::Remove && !isStaged && isThere) p_.files.Delete(target);
            if (file.change != Change::Add && !p_.files.Exists(target)) done = PutBackFrom(kept, target);
            p_.files.Delete(staged);
        }
        if (!done) return false;
    }
    // Undone: the folders the update made for the files it added go too.
    if (!forward)
        for (const ProgramFile& file : journal.files)
            if (file.change == Change::Add) IgnoringErrors([&] { RemoveEmptyFoldersAbove(InProgramFolder(file.path)); });
    p_.files.Delete(InProgramFolder(kJournalName));
    return true;
}

void Form1::RemoveEmptyFoldersAbove(const std::string& path) {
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

// A journal beside the program: a run ended while it replaced files. It is
// finished, or undone, before anything else; a journal this updater did
// not write is left where it is and the update refused.
Ending Form1::FinishUnfinishedUpdate() {
    const std::string path = InProgramFolder(kJournalName);
    if (!p_.files.Exists(path)) return Way(WayOut::Done);
    std::string text;
    Journal journal;
    const bool sound = p_.files.ReadAll(path, kMostListBytes, text) && ReadJournal(text, journal) &&
                       SameName(journal.program, program_.name) && !journal.files.empty() &&
                       !CheckManifestPaths(journal.files, kMostPathUnits, p_.system).why &&
                       IsOwnBackupName(p_.system.UpperCase(journal.backup), p_.system.UpperCase(program_.name));
    const Ending refusal = NotUpdated(Join({"Una actualización anterior no terminó, y no se pudo terminar ni deshacer. "
                                            "Su diario queda en:\r\n", path}));
    if (!sound) return refusal;
    ShowCaption(Join({"Terminando la actualización anterior de ", program_.folder}));
    // Forward when every new file is there to finish with, staged beside
    // its place or in it. The old file stands in its place too until it is
    // replaced: a file there counts as new only when it is not the one its
    // backup holds (the same file, or the same bytes).
    bool forward = true;
    for (const ProgramFile& file : journal.files) {
        if (!forward || file.change == Change::Remove || p_.files.Exists(StagedPath(file))) continue;
        const std::string target = InProgramFolder(file.path), kept = Join({program_.folder, journal.backup, "\\", file.path});
        forward = p_.files.Exists(target) &&
                  (file.change == Change::Add ||
                   (p_.guard.FileKey(target) != p_.guard.FileKey(kept) && !p_.files.SameBytes(target, kept)));
    }
    state_.crashLeftovers = true;  // its backups may hold the only whole copies
    if (forward && CompleteJournal(journal, true)) {
        state_.stage = Stage::NewInPlace;
        state_.backup = InProgramFolder(journal.backup);
        Tick(0);
        Tick(1);
        return Way(WayOut::Done);
    }
    if (!CompleteJournal(journal, false)) return refusal;
    if (p_.files.Exists(program_.path)) state_.stage = Stage::Checked;
    return Way(WayOut::Done);
}

// This run's own update, given up in the middle (an error while files took
// their places): undone from its backup, the program's file first.
void Form1::RollBackFolder() {
    LetGoOfClaims();
    if (CompleteJournal({program_.name, FileNameOf(state_.backup), newVersion_.files}, false)) {
        state_.stage = Stage::PutBack;
        state_.staged.clear();
        return;
    }
    ShowBox(Join({"No se pudo devolver su programa a su sitio.\r\nLa versión anterior está guardada en:\r\n", state_.backup}),
            Mb::OK | Mb::IconError);
}
