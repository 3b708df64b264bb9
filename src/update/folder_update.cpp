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
constexpr std::uint32_t kPauseMs = 25;           // between two tries at a file still held

std::string NotUpdated(std::string_view why) { return Join({"No se actualizó.\r\n\r\n", why}); }

Ending Refusal(Outcome outcome, const std::string& notice) {
    Ending ending = Way(WayOut::Refused);
    ending.refusal = outcome;
    ending.notice = notice;
    return ending;
}

// The first part of a relative path, and the rest after its "\".
std::string FirstPart(const std::string& path) { return path.substr(0, path.find('\\')); }
}  // namespace

std::string Form1::PlannedTarget(const PlannedFile& file) const { return Join({program_.folder, file.path}); }

std::string Form1::PlannedSource(const PlannedFile& file) const { return Join({newVersion_.path, "\\", file.path}); }

// Why a file at this path of the program's folder could not be written
// there as it is named: a part of the way that is a link (a junction, a
// symbolic link: writing through it would write elsewhere), or a file where
// a folder must be; the file itself a folder or a link. Null when it can.
// `listed` keeps each folder's entries, listed once.
const char* Form1::WhyNotInside(const std::string& path, std::vector<std::pair<std::string, std::vector<FolderEntry>>>& listed) {
    std::string folder = program_.folder;
    std::string rest = path;
    for (;;) {
        const std::string part = FirstPart(rest);
        const bool last = part.size() == rest.size();
        const std::vector<FolderEntry>* entries = nullptr;
        for (const auto& [name, list] : listed)
            if (name == folder) entries = &list;
        if (!entries) {
            listed.push_back({folder, p_.files.Entries(folder)});
            entries = &listed.back().second;
        }
        const std::string upper = p_.system.UpperCase(part);
        const FolderEntry* found = nullptr;
        for (const FolderEntry& entry : *entries)
            if (p_.system.UpperCase(entry.name) == upper) found = &entry;
        if (!found) return nullptr;  // from here on, the way is made by this update
        if (found->link) return "pasa por un enlace a otra carpeta";
        if (last) return found->folder ? "es una carpeta en el programa instalado" : nullptr;
        if (!found->folder) return "es un archivo en el programa instalado, no una carpeta";
        folder.append(found->name).append(1, '\\');
        rest = rest.substr(part.size() + 1);
    }
}

// Reads the published list once and plans the update from it. A refusal
// when the folder is reachable but not a whole published version; the way
// out CopyFailed when it cannot be reached (the question follows).
Ending Form1::ReadPublishedVersion() {
    const std::string published = Join({newVersion_.path, "\\"});
    if (p_.guard.Kind(newVersion_.path) != PathKind::Folder) return Way(WayOut::CopyFailed);
    std::string text;
    if (!p_.files.ReadAll(Join({published, kManifestName}), kMostListBytes, text))
        return Refusal(Outcome::NotUpdated,
                       NotUpdated(Join({"La nueva versión no tiene su lista de archivos (", kManifestName,
                                        "): no está completa.\r\n", published})));
    std::vector<ManifestEntry> entries;
    ManifestFault fault = ParseManifest(text, entries);
    const std::size_t added = LongestAddedSuffix(), folder = Utf16Length(program_.folder);
    if (!fault.why)
        fault = CheckManifestPaths(entries, kMostPathUnits > folder + added ? kMostPathUnits - folder - added : 0, p_.system);
    if (fault.why) {
        const std::string line = fault.line ? Join({", línea ", Decimal(static_cast<long long>(fault.line))}) : std::string();
        return Refusal(Outcome::NotUpdated,
                       NotUpdated(Join({"La lista de la nueva versión (", kManifestName, ")", line,
                                        fault.entry.empty() ? " " : ":\r\n", fault.entry, fault.entry.empty() ? "" : "\r\n",
                                        fault.why, "."})));
    }

    const std::string upperName = p_.system.UpperCase(program_.name);
    std::string own;
    IgnoringErrors([&] { own = p_.system.UpperCase(p_.guard.TrueName(p_.system.OwnPath())); });
    std::vector<PlannedFile> plan;
    std::vector<std::pair<std::string, std::vector<FolderEntry>>> listed;
    PlannedFile program;
    bool skippedSelf = false;
    for (const ManifestEntry& entry : entries) {
        const std::string upper = p_.system.UpperCase(entry.path);
        // The list itself, and this updater: never installed over.
        if (upper == p_.system.UpperCase(kManifestName)) continue;
        if (p_.system.UpperCase(Join({program_.folder, entry.path})) == own) {
            skippedSelf = true;
            continue;
        }
        const std::string first = p_.system.UpperCase(FirstPart(entry.path));
        const char* why = nullptr;
        if (upper == p_.system.UpperCase(kInstalledListName) || upper == p_.system.UpperCase(kJournalName) ||
            upper.find(".ACTUALIZADOR-") != std::string::npos || IsOwnBackupName(first, upperName))
            why = "tiene un nombre que el actualizador usa para sí";
        if (!why) why = WhyNotInside(entry.path, listed);
        const std::string source = Join({published, entry.path});
        if (!why && p_.guard.Kind(source) != PathKind::File) why = "falta en la nueva versión";
        if (why)
            return Refusal(Outcome::NotUpdated,
                           NotUpdated(Join({"La nueva versión no se puede instalar:\r\n", entry.path, "\r\n", why, "."})));
        PlannedFile file;
        file.path = entry.path;
        file.sha256 = entry.sha256;
        file.size = p_.files.Size(source);
        file.change = p_.files.Exists(PlannedTarget(file)) ? Change::Replace : Change::Add;
        if (upper == upperName) program = file;
        else plan.push_back(file);
    }
    if (program.path.empty())
        return Refusal(Outcome::NotUpdated, NotUpdated("La lista de la nueva versión no nombra el programa:\r\n" +
                                                       program_.name));
    // What this updater installed before that the new version no longer
    // lists goes into the backup, if its bytes are still those installed.
    std::vector<InstalledFile> before;
    std::string kept;
    if (p_.files.ReadAll(InProgramFolder(kInstalledListName), kMostListBytes, kept) && ReadInstalledList(kept, before)) {
        std::vector<ManifestEntry> check;
        for (const InstalledFile& file : before) check.push_back({file.path, file.sha256});
        const bool sound = !CheckManifestPaths(check, kMostPathUnits, p_.system).why;
        for (const InstalledFile& file : sound ? before : std::vector<InstalledFile>{}) {
            const std::string upper = p_.system.UpperCase(file.path);
            bool listedNow = upper == upperName;
            for (const PlannedFile& planned : plan) listedNow = listedNow || p_.system.UpperCase(planned.path) == upper;
            if (listedNow || WhyNotInside(file.path, listed)) continue;
            const std::string target = InProgramFolder(file.path);
            if (p_.files.Size(target) != file.size || p_.files.Sha256(target) != file.sha256) continue;
            PlannedFile removed;
            removed.change = Change::Remove;
            removed.path = file.path;
            removed.sha256 = file.sha256;
            plan.push_back(removed);
        }
    }
    // The list of what is installed is replaced with the files, as one of them.
    PlannedFile list;
    list.path = kInstalledListName;
    list.change = p_.files.Exists(InProgramFolder(kInstalledListName)) ? Change::Replace : Change::Add;
    plan.push_back(list);
    plan.push_back(program);  // the program's own file comes last
    newVersion_.files = plan;
    if (skippedSelf)
        ShowCaption("La lista nombra este actualizador: no se reemplaza a sí mismo");
    return Way(WayOut::Done);
}

// The new version's files copied beside their places, checked against the
// list, on the disk: nothing of the program is touched before every one of
// them is whole. The share is read once; a file that does not match the
// list is read again only to tell a version published wrong (refused) from
// one that changed while it was copied (the retry question).
Ending Form1::InstallPublishedVersion(bool SoloCopia) {
    Window& w = p_.window;
    for (;;) {  // each pass is one whole attempt; "Yes" to the question repeats it
        if (SoloCopia) {
            w.SetFontSize(Control::Label1, 8);
            w.SetText(Control::Label1, Join({"DE: ", ArchivoOrigen, " A: ", ArchivoDestino}));
        }
        ShowCaption(Join({"Copiando la nueva versión junto a ", program_.path}));
        Ending read = ReadPublishedVersion();
        bool failed = read.way == WayOut::CopyFailed;
        if (read.way != WayOut::Done && !failed) return read;
        if (!failed && NothingToUpdate()) {
            state_.stage = Stage::NewInPlace;
            return Way(WayOut::Done);
        }
        // A crashed run's temporary files of these very files.
        for (const PlannedFile& file : failed ? std::vector<PlannedFile>{} : newVersion_.files)
            for (const char* kind : {"nueva", "anterior"}) {
                const std::string leftover = TemporaryPathOf(PlannedTarget(file), kind);
                if (p_.files.Exists(leftover) && p_.files.Delete(leftover) == 0) state_.crashLeftovers = true;
            }
        std::vector<std::string> sources, targets;
        long long bytes = 0;
        for (const PlannedFile& file : newVersion_.files) {
            if (file.change == Change::Remove || file.path == kInstalledListName) continue;
            sources.push_back(PlannedSource(file));
            targets.push_back(TemporaryPathOf(PlannedTarget(file), "nueva"));
            bytes += file.size;
        }
        if (!failed) {
            try {
                CheckRoomFor(bytes, "la nueva versión");
            } catch (const Error& e) {
                ShowBox(NotUpdated(Join({e.Description, ":\r\n", program_.folder})), Mb::OK | Mb::IconWarning);
                failed = true;
            }
        }
        FileOperationRecord record = FileOperationForMany(hWnd(), Fo::Copy, sources, targets, Fof::NoQuestions);
        if (!failed) {
            MakeFoldersFor(targets);
            state_.staged = targets;  // whatever happens from here, the ending removes them
            const int result = CopyWithShell(record);
            if (result == 0 && record.fAnyOperationsAborted) {
                RemoveStaged();
                return Way(WayOut::CopyAborted);
            }
            failed = result != 0;
        }
        if (!failed) {
            const Ending checked = CheckStagedFiles();
            if (checked.way == WayOut::Done) return checked;
            if (checked.way != WayOut::CopyFailed) {
                RemoveStaged();
                return checked;
            }
            failed = true;
        }
        RemoveStaged();
        MarkStep(2, true);
        if (Cancelado) return Way(WayOut::Cancelled);
        const int answer = p_.dialogs.Show("No se actualizó.\r\n\r\n¿Desea reintentarlo?",
                                           Mb::SystemModal | Mb::IconQuestion | Mb::YesNo, "Sin Actualizar");
        if (Cancelado) return Way(WayOut::Cancelled);
        if (answer != Answer::Yes) return Way(WayOut::CopyFailed);
    }
}

// Whether the program already is the new version: the list of what this
// updater installed names exactly the new version's files, each there with
// its size. Then nothing is copied, backed up or replaced.
bool Form1::NothingToUpdate() {
    std::string kept;
    std::vector<InstalledFile> installed;
    if (!p_.files.ReadAll(InProgramFolder(kInstalledListName), kMostListBytes, kept) || !ReadInstalledList(kept, installed))
        return false;
    std::size_t matched = 0;
    for (const PlannedFile& file : newVersion_.files) {
        if (file.path == kInstalledListName) continue;
        if (file.change == Change::Remove) return false;
        bool same = false;
        for (const InstalledFile& had : installed)
            same = same || (p_.system.UpperCase(had.path) == p_.system.UpperCase(file.path) && had.sha256 == file.sha256 &&
                            had.size == file.size && p_.files.Size(PlannedTarget(file)) == file.size);
        if (!same) return false;
        ++matched;
    }
    return matched == installed.size();
}

// Whether the files this updater installed with the program's folder are
// all there with their sizes, and no update of the folder is under way.
// True for a program with no list of them (one file).
bool Form1::InstalledFilesWhole() {
    if (p_.files.Exists(InProgramFolder(kJournalName))) return false;
    std::string kept;
    std::vector<InstalledFile> installed;
    if (!p_.files.ReadAll(InProgramFolder(kInstalledListName), kMostListBytes, kept)) return true;
    if (!ReadInstalledList(kept, installed)) return false;
    for (const InstalledFile& file : installed)
        if (p_.files.Size(InProgramFolder(file.path)) != file.size) return false;
    return true;
}

// After a one-file update of a file the list of what is installed names,
// the list says what is there now.
void Form1::KeepInstalledListTrue() {
    const std::string list = InProgramFolder(kInstalledListName);
    std::string kept;
    std::vector<InstalledFile> installed;
    if (!p_.files.ReadAll(list, kMostListBytes, kept) || !ReadInstalledList(kept, installed)) return;
    bool listed = false;
    for (InstalledFile& file : installed)
        if (p_.system.UpperCase(file.path) == p_.system.UpperCase(program_.name)) {
            file.sha256 = p_.files.Sha256(program_.path);
            file.size = p_.files.Size(program_.path);
            listed = !file.sha256.empty();
        }
    if (!listed) return;
    const std::string temporary = TemporaryPathOf(list, "nueva");
    p_.files.Delete(temporary);
    if (p_.files.WriteNew(temporary, WriteInstalledList(installed)) != 0) return;
    if (p_.files.Delete(list) != 0 || p_.files.Rename(temporary, list) != 0) p_.files.Delete(temporary);
}

// Makes the folders that the staged copies' paths need, below the
// program's folder; the ending removes them if the update does not finish.
void Form1::MakeFoldersFor(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        for (std::size_t at = program_.folder.size(); (at = path.find('\\', at)) != std::string::npos; ++at) {
            const std::string folder = path.substr(0, at);
            if (p_.guard.Kind(folder) == PathKind::Folder) continue;
            const unsigned long code = p_.files.MakeFolder(folder);
            if (code != 0) throw FileError(code);
            state_.madeFolders.push_back(folder);
        }
    }
}

// Every staged copy against the list, then against the publisher rule and
// the program rule; the list of what is installed written beside them; all
// of them on the disk. Done, a refusal, or CopyFailed (a file changed while
// it was copied: the question follows).
Ending Form1::CheckStagedFiles() {
    std::vector<InstalledFile> installedNow;
    const std::size_t count = newVersion_.files.size();
    std::size_t n = 0;
    for (const PlannedFile& file : newVersion_.files) {
        ++n;
        if (file.change == Change::Remove || file.path == kInstalledListName) continue;
        ShowCaption(Join({"Comprobando ", Decimal(static_cast<long long>(n)), " de ",
                          Decimal(static_cast<long long>(count)), ": ", file.path}));
        const std::string staged = TemporaryPathOf(PlannedTarget(file), "nueva");
        if (p_.files.Sha256(staged) != file.sha256) {
            // The share read once more: the same wrong bytes are a version
            // published wrong; others, a file that changed under the copy.
            if (p_.files.SameBytes(staged, PlannedSource(file))) {
                return Refusal(Outcome::NotUpdated,
                               NotUpdated(Join({"La nueva versión no se puede instalar:\r\n", file.path,
                                                "\r\nno es el archivo que nombra su lista (", kManifestName, ")."})));
            }
            return Way(WayOut::CopyFailed);
        }
        installedNow.push_back({file.path, file.sha256, file.size});
    }
    const Ending signed_ = CheckStagedSignatures();
    if (signed_.way != WayOut::Done) return signed_;
    const std::string program = TemporaryPathOf(program_.path, "nueva");
    const char* why = WhyNotRunnable(p_.files.Head(program, kProgramHeadBytes), p_.files.Size(program));
    if (p_.files.Head(program_.path, 2) == "MZ" && why)
        return Refusal(Outcome::NotUpdated,
                       NotUpdated(Join({"La nueva versión del programa ", why, ":\r\n", PlannedSource(newVersion_.files.back())})));
    for (const std::string& staged : state_.staged) {
        const unsigned long code = p_.files.Flush(staged);
        if (code != 0) throw FileError(code);
    }
    const std::string list = TemporaryPathOf(InProgramFolder(kInstalledListName), "nueva");
    p_.files.Delete(list);  // a crashed run's (reports, never raises)
    state_.staged.push_back(list);
    const unsigned long code = p_.files.WriteNew(list, WriteInstalledList(installedNow));
    if (code != 0) throw FileError(code);
    return Way(WayOut::Done);
}

// A signed program takes only signed files: its exe from its own publisher
// (the publisher rule), and every other program file the new version adds
// or changes signed by a publisher this machine trusts, as libraries of
// other makers are. Data files are trusted as the share is.
Ending Form1::CheckStagedSignatures() {
    const SignatureFacts installed = p_.signatures.Signer(program_.path);
    if (!installed.isSigned) return Way(WayOut::Done);
    for (const PlannedFile& file : newVersion_.files) {
        if (file.change == Change::Remove || file.path == kInstalledListName) continue;
        const std::string staged = TemporaryPathOf(PlannedTarget(file), "nueva");
        const bool program = &file == &newVersion_.files.back();
        if (!program && (p_.files.Head(staged, 2) != "MZ" ||
                         (file.change == Change::Replace && p_.files.Sha256(PlannedTarget(file)) == file.sha256)))
            continue;  // not a program file, or one that does not change
        const SignatureFacts facts = p_.signatures.Verify(staged);
        std::string why;
        if (!facts.isSigned) why = "No está firmado.";
        else if (!facts.intact) why = "Se modificó después de firmarlo: su contenido ya no es el que se firmó.";
        else if (!facts.trusted) why = "Su firma no procede de ninguna entidad de certificación en la que este equipo confíe.";
        else if (program && facts.signer != installed.signer)
            why = Join({"Está firmado por ", facts.signer, ", y su programa solo acepta versiones firmadas por ",
                        installed.signer, "."});
        if (why.empty()) continue;
        return Refusal(Outcome::SignatureRefused, Join({"No se instaló la nueva versión:\r\n", PlannedSource(file), "\r\n\r\n",
                                                        why, "\r\n\r\nSu programa sigue como estaba."}));
    }
    return Way(WayOut::Done);
}

// Every file the update replaces or removes, backed up at its path in one
// folder named as a one-file backup is: a second name of each file where
// the volume has links, else a whole copy. The folder is made under a
// temporary name and renamed once every file is in it: a folder named like
// a backup is always a whole one.
bool Form1::BackUpFolder() {
    std::string backup;
    IgnoringErrors([&] {
        if (stamp_.empty()) stamp_ = BackupStamp(p_.system.Now());
        backup = FreeBackupPath(Join({program_.path, ".", stamp_}));
    });
    const std::string temporary = TemporaryPathOf(program_.path, "copia");
    for (;;) {
        if (Cancelado) return false;
        ShowCaption(Join({"Renombrando ", program_.folder, " como ", backup}));
        Error failure{0, {}};
        try {
            RemoveTree(temporary);  // a crashed run's
            const unsigned long made = p_.files.MakeFolder(temporary);
            if (made != 0) throw FileError(made);
            const std::size_t count = newVersion_.files.size();
            std::size_t n = 0;
            for (PlannedFile& file : newVersion_.files) {
                ++n;
                if (file.change == Change::Add) continue;
                ShowCaption(Join({"Copia de seguridad, ", Decimal(static_cast<long long>(n)), " de ",
                                  Decimal(static_cast<long long>(count)), ": ", file.path}));
                const std::string target = PlannedTarget(file), copy = Join({temporary, "\\", file.path});
                for (std::size_t at = temporary.size() + 1; (at = copy.find('\\', at)) != std::string::npos; ++at)
                    if (p_.guard.Kind(copy.substr(0, at)) != PathKind::Folder) {
                        const unsigned long code = p_.files.MakeFolder(copy.substr(0, at));
                        if (code != 0) throw FileError(code);
                    }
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
            const unsigned long code = p_.files.Rename(temporary, backup);
            if (code != 0) throw FileError(code);
            state_.stage = Stage::BackedUp;
            state_.backup = backup;
            Tick(0);
            return true;
        } catch (const Error& e) {
            failure = e;
        }
        IgnoringErrors([&] { RemoveTree(temporary); });
        Tick(0, true);
        ShowBox(Join({program_.folder, "\r\n", backup, "\r\n", TextWithCode(failure)}), Mb::OK | Mb::IconError);
        if (failure.Number == ErrorNumber::FileAlreadyExists)
            IgnoringErrors([&] { backup = FreeBackupPath(Join({program_.path, ".", stamp_})); });
        if (Cancelado) return false;
        bool escape = false;
        IgnoringErrors([&] { escape = p_.system.EscapeHeld(); });
        if (escape) return false;
        PauseBetweenPasses(2000);
    }
}

// Deletes a folder of this updater's and everything in it; a link inside
// is removed itself, never followed.
void Form1::RemoveTree(const std::string& folder) {
    if (p_.guard.Kind(folder) != PathKind::Folder) return;
    for (const FolderEntry& entry : p_.files.Entries(Join({folder, "\\"}))) {
        const std::string path = Join({folder, "\\", entry.name});
        if (entry.link) p_.files.RemoveFolder(path);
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
    const PlannedFile& program = newVersion_.files.back();
    for (;;) {
        bool all = true;
        for (PlannedFile& file : newVersion_.files) {
            if (file.change == Change::Add) continue;
            std::string key;
            const unsigned long code = p_.files.Claim(PlannedTarget(file), key);
            if (code == 0 && key != file.key) {
                // Changed since its backup: the update stops with nothing replaced.
                p_.files.LetGo(PlannedTarget(file));
                LetGoOfClaims();
                throw MakeError(ErrorNumber::PathFileAccess,
                                Join({"Otro programa cambió ", file.path, " durante la actualización"}).c_str());
            }
            if (code != 0) all = false;
        }
        if (all) break;
        Tick(1, true);
        bool escape = false;
        IgnoringErrors([&] { escape = p_.system.EscapeHeld(); });
        if (escape || Cancelado) {
            LetGoOfClaims();
            return false;
        }
        PauseBetweenPasses(kPauseMs);
        if (Cancelado) {
            LetGoOfClaims();
            return false;
        }
    }
    // The journal, whole and on the disk under its name in one step.
    Journal journal;
    journal.program = program_.name;
    journal.backup = FileNameOf(state_.backup);
    for (const PlannedFile& file : newVersion_.files) journal.entries.push_back({file.change, file.path});
    const std::string journalPath = InProgramFolder(kJournalName);
    const std::string temporary = TemporaryPathOf(journalPath, "nueva");
    p_.files.Delete(temporary);  // reports, never raises
    unsigned long code = p_.files.WriteNew(temporary, WriteJournal(journal));
    if (code == 0) code = p_.files.Rename(temporary, journalPath);
    if (code != 0) {
        p_.files.Delete(temporary);
        LetGoOfClaims();
        throw FileError(code);
    }
    // The program's file goes as soon as the program has let go of it.
    for (;;) {
        if (!TakeLockWithin(gate_, 0xFFFFFFFFu)) break;
        code = program.change == Change::Add ? 0 : p_.files.DeleteClaimed(program_.path, Join({state_.backup, "\\", program.path}));
        if (code == 0) {
            state_.stage = Stage::ProgramDeleted;
            Tick(1);
            return true;
        }
        Tick(1, true);
        bool escape = false;
        IgnoringErrors([&] { escape = p_.system.EscapeHeld(); });
        if (escape || Cancelado) break;
        PauseBetweenPasses(kPauseMs);
        if (Cancelado) break;
    }
    // Given up before anything was replaced: no update under way.
    LetGoOfClaims();
    p_.files.Delete(journalPath);
    return false;
}

void Form1::LetGoOfClaims() {
    for (const PlannedFile& file : newVersion_.files) p_.files.LetGo(PlannedTarget(file));
}

// Each file into its place, the program's file last; then the journal goes:
// the update is done. A library still loaded by a program that runs cannot
// be deleted, but can be renamed: it steps aside under a temporary name,
// its backup keeping its bytes, and goes at the next run.
Ending Form1::SwapFolder(bool SoloCopia) {
    for (const PlannedFile& file : newVersion_.files) {
        const std::string target = PlannedTarget(file);
        const std::string staged = TemporaryPathOf(target, "nueva");
        if (&file != &newVersion_.files.back() && file.change != Change::Add) {
            if (p_.files.DeleteClaimed(target, Join({state_.backup, "\\", file.path})) != 0) {
                const unsigned long code = p_.files.RenameClaimed(target, TemporaryPathOf(target, "anterior"));
                p_.files.LetGo(TemporaryPathOf(target, "anterior"));
                if (code != 0) throw FileError(code);
            }
        }
        if (file.change == Change::Remove) continue;
        const unsigned long code = p_.files.Rename(staged, target);
        if (code != 0) throw FileError(code);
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

// Puts a backed-up file back at its place: a second name where the volume
// has links, else a whole copy under a temporary name, renamed in.
bool Form1::PutBackFrom(const std::string& backup, const std::string& target) {
    if (p_.files.Link(backup, target) == 0) return true;
    bool restored = false;
    IgnoringErrors([&] {
        const std::string temporary = TemporaryPathOf(target, "anterior");
        p_.files.Delete(temporary);
        FileOperationRecord record = FileOperationFor(hWnd(), Fo::Copy, backup, temporary, Fof::NoQuestionsMakingFolders);
        if (CopyWithShell(record) != 0 || record.fAnyOperationsAborted) {
            p_.files.Delete(temporary);
            return;
        }
        PutInPlace(temporary, target, p_.files.Size(backup));
        restored = true;
    });
    return restored;
}

// Deletes the file at a program's path when it is the one its backup holds
// (the same file, or the same bytes): what an unfinished update replaced.
// A program that still holds it is waited for as always. False when it is
// another file, or the wait was given up.
bool Form1::DeleteBackedUp(const std::string& target, const std::string& backup) {
    for (;;) {
        std::string key;
        unsigned long code = p_.files.Claim(target, key);
        if (code == 2 || code == 3) return true;
        if (code == 0 && key != p_.guard.FileKey(backup) && !p_.files.SameBytes(target, backup)) {
            p_.files.LetGo(target);
            return false;
        }
        if (code == 0) code = p_.files.DeleteClaimed(target, backup);
        if (code == 0) return true;
        p_.files.LetGo(target);
        Tick(1, true);
        bool escape = false;
        IgnoringErrors([&] { escape = p_.system.EscapeHeld(); });
        if (escape || Cancelado) return false;
        PauseBetweenPasses(kPauseMs);
    }
}

// Finishes what a journal says is under way (every new file there, or
// beside its place, staged), or else undoes it (every old file back from
// the backup, the program's first); then the journal goes. False when it
// could do neither: the journal stays for the next run.
bool Form1::CompleteJournal(const Journal& journal, bool forward) {
    const std::string backup = Join({program_.folder, journal.backup, "\\"});
    bool done = true;
    const std::size_t count = journal.entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const JournalEntry& entry = journal.entries[forward ? i : count - 1 - i];
        const std::string target = InProgramFolder(entry.path), staged = TemporaryPathOf(target, "nueva");
        const std::string backedUp = Join({backup, entry.path});
        const bool isStaged = p_.files.Exists(staged), isThere = p_.files.Exists(target);
        if (forward) {
            if (entry.change == Change::Remove || isStaged) {
                if (isThere && entry.change != Change::Add && !DeleteBackedUp(target, backedUp)) done = false;
                else if (isThere && entry.change == Change::Add && !p_.files.SameBytes(target, staged)) done = false;
                else if (isThere && entry.change == Change::Add) p_.files.Delete(target);
            }
            if (done && entry.change != Change::Remove && isStaged && p_.files.Rename(staged, target) != 0) done = false;
        } else {
            // The new file, if it took its place, goes; the old one comes back.
            if (entry.change != Change::Remove && !isStaged && isThere) p_.files.Delete(target);
            if (entry.change != Change::Add && !p_.files.Exists(target) && !PutBackFrom(backedUp, target))
                done = false;
            p_.files.Delete(staged);
        }
        if (!done) return false;
    }
    p_.files.Delete(InProgramFolder(kJournalName));
    return true;
}

// A journal beside the program: a run ended while it replaced files. It is
// finished, or undone, before anything else; a journal this updater did
// not write is left where it is and the update refused.
Ending Form1::FinishUnfinishedUpdate() {
    const std::string path = InProgramFolder(kJournalName);
    if (!p_.files.Exists(path)) return Way(WayOut::Done);
    std::string text;
    Journal journal;
    bool sound = p_.files.ReadAll(path, kMostListBytes, text) && ReadJournal(text, journal) &&
                 p_.system.UpperCase(journal.program) == p_.system.UpperCase(program_.name);
    std::vector<ManifestEntry> check;
    for (const JournalEntry& entry : journal.entries) check.push_back({entry.path, std::string(64, '0')});
    check.push_back({journal.backup, std::string(64, '0')});
    sound = sound && !journal.entries.empty() &&
            !CheckManifestPaths(check, kMostPathUnits, p_.system).why &&
            IsOwnBackupName(p_.system.UpperCase(journal.backup), p_.system.UpperCase(program_.name));
    if (!sound)
        return Refusal(Outcome::NotUpdated, NotUpdated(Join({"Una actualización anterior no terminó, y su diario no se puede leer:\r\n", path})));
    ShowCaption(Join({"Terminando la actualización anterior de ", program_.folder}));
    // Forward when every new file is there to finish with; else back.
    bool forward = true;
    for (const JournalEntry& entry : journal.entries) {
        const std::string target = InProgramFolder(entry.path);
        if (entry.change != Change::Remove && !p_.files.Exists(TemporaryPathOf(target, "nueva")) && !p_.files.Exists(target))
            forward = false;
    }
    if (forward && CompleteJournal(journal, true)) {
        state_.crashLeftovers = true;  // its backups may hold the only whole copies
        state_.stage = Stage::NewInPlace;
        state_.backup = InProgramFolder(journal.backup);
        IgnoringErrors([&] {
            MarkStep(0, false);
            MarkStep(1, false);
        });
        return Way(WayOut::Done);
    }
    if (CompleteJournal(journal, false)) {
        state_.crashLeftovers = true;
        if (p_.files.Exists(program_.path)) state_.stage = Stage::Checked;
        return Way(WayOut::Done);
    }
    return Refusal(Outcome::NotUpdated, NotUpdated(Join({"Una actualización anterior no terminó y no se pudo terminar ni deshacer:\r\n",
                                                         program_.folder, "\r\nSu diario queda en:\r\n", path})));
}

// This run's own update, given up in the middle (an error while files took
// their places): undone from its backup, the program's file first.
void Form1::RollBackFolder() {
    LetGoOfClaims();
    Journal journal;
    journal.program = program_.name;
    journal.backup = FileNameOf(state_.backup);
    for (const PlannedFile& file : newVersion_.files) journal.entries.push_back({file.change, file.path});
    if (CompleteJournal(journal, false)) {
        state_.stage = Stage::PutBack;
        state_.staged.clear();
        return;
    }
    ShowBox(Join({"No se pudo devolver su programa a su sitio.\r\nLa versión anterior está guardada en:\r\n", state_.backup}),
            Mb::OK | Mb::IconError);
}
