#pragma once
// The update of a program that is a folder: its exe, its libraries, its
// data, from a published folder whose list (SHA256SUMS, written last by its
// author) says it is complete. A part of its own: it owns its plan, its
// journal, the files it has claimed and its record of where it stands, and
// works through the platform's seam; the updater's window and questions
// come through FolderHost.
//
// Its guarantees:
//  - only what changed moves: a file whose installed bytes are the new
//    version's is not read from the share, staged, backed up, claimed or
//    replaced;
//  - every file that changes is copied beside its place and checked
//    against the list before anything of the program is touched;
//  - every file it replaces or removes is backed up, in one backup folder
//    named as a one-file backup is, by links where the volume has them;
//  - a journal, flushed before the first file is claimed, records each
//    file's old and new bytes: a rerun decides file by file what is there
//    and finishes the update, or puts every old file back;
//  - the program's exe goes first and comes back last, so that nothing
//    starts from a folder half updated.
#include <string>
#include <vector>

#include "platform/platform.h"
#include "form/folder_host.h"
#include "form/subjects.h"
#include "update/folder_records.h"

class FolderUpdate {
public:
    // Where the update stands on the disk.
    enum class Stage {
        Unplanned,  // nothing read yet
        Planned,    // the plan is made; nothing of the program touched
        Staged,     // every new file is whole beside its place; nothing of the program touched
        BackedUp,   // the backup folder is whole under its name; nothing of the program touched
        Claimed,    // the journal is on the disk and the program's file is gone: a rerun finishes or undoes
        Done,       // every new file is in its place; the journal is gone (or goes at the next run)
        Undone,     // every old file is back in its place
    };

    FolderUpdate(Platform& platform, FolderHost& host, const Program& program, NewVersion& newVersion);
    FolderUpdate(const FolderUpdate&) = delete;
    FolderUpdate& operator=(const FolderUpdate&) = delete;
    ~FolderUpdate();

    Stage Where() const { return stage_; }
    const std::string& Backup() const { return backup_; }
    // Whether the installed files already are the new version's.
    bool NothingChanges() const { return plan_.empty() && stage_ == Stage::Planned; }
    // The files that change, in the order they take their places.
    const std::vector<PlannedFile>& Plan() const { return plan_; }

    // The published list read once and the update planned from it (every
    // pass of the copy plans anew). A refusal when the folder is reachable
    // but not a whole published version; the way out CopyFailed when it
    // cannot be reached.
    Ending PlanFromPublished();
    // The changed files copied beside their places and checked against the
    // list (the signature rules, the program's file runnable), whole and on
    // the disk. CopyFailed when a copy failed or a file changed while it
    // was copied; a refusal when the published version is wrong.
    Ending StageNewFiles();
    // Nothing changes: the list of what is installed is brought up to date
    // (it records what tells cheaply that a file is still the one installed).
    void RecordInstalled();
    // Step 0: every file the update replaces or removes backed up.
    bool BackUp();
    // Step 1: every file it replaces or removes claimed (a file held by
    // another program is waited for), the journal flushed, then the
    // program's file away. False when the user gave up (nothing changed).
    bool ClaimAndTakeProgramAway();
    // Every file into its place, the program's last; then the list of
    // what is installed, and the journal goes.
    void Swap();
    // This run's update given up once the program's file was away: every
    // old file back. False (and a box) when it could not be done.
    bool Undo();
    // Removes the staged copies that did not take their names, and the
    // folders made for them; lets go of every claim.
    void RemoveStaged();

    // A journal beside the program: a run ended while it changed files.
    // Finished, or undone, before anything else. Done with the stage Done
    // (finished), Undone (put back) or Unplanned (nothing was under way); a
    // refusal when it could do neither, or the journal is not one of this
    // updater's.
    Ending FinishUnfinished();

    // Whether the staging found a crashed run's copies beside the files.
    bool FoundLeftovers() const { return leftovers_; }

private:
    std::string InFolder(const std::string& path) const;
    std::string PublishedPath(const std::string& path) const;
    std::string StagedPath(const std::string& path) const;
    bool SameName(const std::string& a, const std::string& b);
    Ending RefuseVersion(const std::string& what, const std::string& why);
    bool ReadInstalled(std::vector<ProgramFile>& files);
    const char* WhyNotInside(const std::string& path);
    // The digest of the installed file at `path`, of `size` bytes: its
    // record's (`had`, the list's entry of that name, or none) when the
    // record still fits the file, else read from the file ("" when it
    // cannot be read).
    std::string InstalledDigest(const std::string& path, const ProgramFile* had, long long size);
    // The files' paths spelt in upper case, once, in the files' order.
    std::vector<std::string> UpperPaths(const std::vector<ProgramFile>& files);
    // Holds the program's folder and every folder on the way of a file with
    // old bytes, so that none can be renamed or swapped for a link until the
    // update ends; kLinkRefused (or the system's code) when one cannot be held.
    unsigned long HoldFoldersOnTheWay(const std::vector<PlannedFile>& files);
    // Raises kLinkRefused when a held folder is no longer where it was held
    // (swapped by a program that no hold stops): nothing more is done there.
    void CheckHeldFoldersInPlace();
    Ending CheckStagedSignatures();
    void MakeFoldersFor(const std::vector<std::string>& paths);
    void RemoveTree(const std::string& folder);
    void RemoveEmptyFoldersAbove(const std::string& path);
    void LetGoOfClaims();
    void WriteJournalFile(const Journal& journal);
    // A free name beside `target` for an old file still loaded by a program that runs.
    std::string FreeAsidePath(const std::string& target);
    // The file at `target` deleted, when it holds the bytes `digest` names
    // (or is the backup's own file); a program that still holds it is
    // waited for. False when it holds other bytes, or the wait was given up.
    bool DeleteIfItHolds(const std::string& target, const std::string& digest, const std::string& kept);
    // An earlier version's journal: each file's old and new bytes, from the disk.
    void LearnBytes(Journal& journal);
    // What a journal's file is now: in place with its new bytes, its new
    // bytes staged beside, or neither.
    bool IsNew(const PlannedFile& file);
    bool CanFinish(const PlannedFile& file);
    bool Finish(const Journal& journal);
    bool PutBack(const Journal& journal);
    const PlannedFile* ProgramsFile(const std::vector<PlannedFile>& files) const;

    Platform& p_;
    FolderHost& host_;
    const Program& program_;
    NewVersion& newVersion_;
    Stage stage_ = Stage::Unplanned;
    std::vector<PlannedFile> plan_;           // the files that change; the program's own among them
    std::vector<std::string> staged_;         // whole beside their places, until they take their names
    std::vector<std::string> madeFolders_;    // made for files it adds, until the update is done
    std::vector<std::string> claimed_;        // claimed, until let go
    std::string backup_;                      // this run's backup folder, from BackedUp on
    bool leftovers_ = false;                  // a crashed run's copies lay beside the files
    // Installed files whose record in the list still fits them, by path: their
    // record is carried into the new list as it is.
    std::vector<ProgramFile> fitting_;
    FolderHolds holds_{p_.files};             // every folder held, until the engine goes
    std::vector<std::string> heldFolders_;    // the folders held (ending in "\")
};

// Whether the files this updater installed with the program's folder are
// all there with their sizes, and no update of the folder is under way.
// True for a program with no list of them.
bool InstalledFilesWhole(Platform& platform, const Program& program);
// After a one-file update of a file the list of what is installed names,
// the list says what is there now.
void KeepInstalledListTrue(Platform& platform, const Program& program);
