#pragma once
// Form1: the updater's only window and the holder of the whole update.
// Its operations live in the folders of their subsystems:
//   update/  command line, checks and locks, update sequence, backup, installing
//   shell/   shell copy, program launch
//   window/  load, handlers, step marks and waits, closing
// It answers the window's events; the platform knows it only as that.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/window_events.h"
#include "form/folder_host.h"
#include "form/machine_locks.h"
#include "form/logon_repair.h"
#include "form/subjects.h"
#include "form/unattended.h"
#include "form/update_state.h"

class FolderUpdate;
// Deletes the engine where it is whole (update/folder_steps.cpp).
struct FolderUpdateDeleter {
    void operator()(FolderUpdate* engine) const noexcept;
};

extern const char* const kAppTitle;  // the updater's own name, title of its boxes

struct TestForm;

class Form1 : public WindowEvents, private FolderHost {
public:
    explicit Form1(Platform& platform);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // State, alive until the process ends: the command line as it was
    // given, and the user's two interruptions.
    bool SaltarEspera = false;
    bool Cancelado = false;
    std::string ArchivoOrigen;
    std::string ParametrosPrograma;
    std::string ArchivoDestino;

    // The window's handlers.
    void Form_Load();
    void Form_Activate();
    void Form_QueryUnload();
    void lblEspera_Click(int index);

    // The window's events, each to its handler.
    void Activated() override { Form_Activate(); }
    void CloseRequested() override { Form_QueryUnload(); }
    void StepClicked(int step) override { lblEspera_Click(step); }
    bool SessionEnding() override;
    void SessionEnded(bool ending) override;
    int ExitCode() override { return int(outcome_); }

    // Public operations.
    bool ShellCopyFile(const std::string& Origen, const std::string& Destino, Form1* FRM,
                       bool Mover);
    std::int32_t ShellFile(std::string Archivo, std::string ParametrosDelArchivo);

    std::uintptr_t hWnd() override;
    // Nobody can answer this run (decided by Form_Load): its window is never shown.
    bool NobodyAnswers() const { return unattended_.NobodyAnswers(); }

private:
    friend struct TestForm;  // the tests reach the operations one by one

    // ShellCopyFile whose boxes name `shownDestination`: the name the copy
    // takes once whole, rather than the temporary file it is written to.
    bool ShellCopyFileAs(const std::string& Origen, const std::string& Destino,
                         const std::string& shownDestination, Form1* FRM, bool Mover);
    void ReadCommandLine();
    void RunUpdate();
    // The work on the disk, done by this process: the new version beside
    // the program, the backup, the delete, the new version in its place.
    Ending UpdateHere(bool copyOnly);
    void MarkStep(int Paso, bool ConError);
    void WaitOnStep(std::int32_t Milisegundos, const std::string& Paso);
    void CloseUpdater();  // ends the process (System::ExitProcess)

    // ---- before anything is touched (update/checks.cpp) ----
    // The checks of both paths, and the locks that keep a second updater of
    // the same program out. Fixes what the update works on (program_,
    // newVersion_). Returns the refusal, or a way out of Done (or Elevated)
    // when the update may go on. A run that meets another updater at work
    // on the program or its folder waits for it and ends (5).
    Ending CheckUpdate();
    // The checks of both paths' names, while no other updater works on the
    // names of the program's folder; the program's lock names fixed. The
    // refusal, or Done.
    Ending CheckNames(const std::string& installed, const std::string& fresh, const std::string& folderKey);
    // With the program's locks held: whether this user may write in the
    // program's folder, and a missing program's backup. The refusal, or a
    // way out of Done (or Elevated).
    Ending CheckProgramFolder();
    // Shows that the program is being updated and waits until one of the
    // locks is free: false when the user gave up (Escape, or the close).
    bool WaitForOthers(const std::vector<std::string>& locks);
    // Another updater held `lock`: this run holds nothing, waits for it to
    // end, and for the program's own locks to be free (Escape and a close
    // stop the wait), then starts the program as asked. Touches nothing (5).
    Ending WaitForOtherUpdater(const std::string& lock);
    // The other updater has ended: the program at its path is started for
    // this run's user, as asked (5).
    Ending StartProgramForUser();
    // An update of a whole folder, once its plan is known: the gate and all
    // the places of every folder on the way of its planned files (the
    // program's own folder's are held since the checks), held until the end.
    // The lock another updater holds, when one does (and none is taken), or "".
    std::string TakeLocksOfPlannedFolders();

    // ---- the new version (update/new_version.cpp, update/publisher.cpp) ----
    // The checks of the held new version: the publisher rule, then the
    // program rule. The refusal, or Done.
    Ending CheckHeldNewVersion();
    // A signed program is replaced only by an intact, trusted version from
    // the same publisher. Returns the refusal, or Done.
    Ending CheckPublisher();
    // The refusal (6) of a new version's file whose signature does not meet
    // the publisher rule, `editor` being the publisher it must have; Done
    // when it does. `shown` names the file in the box.
    Ending PublisherRefusal(const SignatureFacts& fresh, const std::string& editor, const std::string& shown) override;
    // Why a file whose first bytes and size these are is no whole program
    // this Windows can start (a short text after "La nueva versión "), or
    // null when it is one.
    const char* WhyNotRunnable(const std::string& head, long long size) override;
    // Whether the file is a whole program that could stand at the program's
    // path: not empty, and when it is a Windows program, a whole one this
    // Windows runs.
    bool IsWholeProgram(const std::string& path);
    // The installed program; when it is missing, the newest whole backup
    // that stands for it ("" when there is none).
    std::string ProgramOrItsBackup();
    // The installed exe; when it is missing, the exe of its newest whole
    // backup, a backup file or the exe inside a backup folder of a program
    // that is a folder ("" when there is none).
    std::string ExeOrItsBackup();
    // The signer a new exe must meet (the publisher rule): that of the
    // installed exe, or of ExeOrItsBackup when it is missing. Not signed
    // when there is neither.
    SignatureFacts SignerToMeet() override;
    // Whether the installed exe, or ExeOrItsBackup when it is missing, is
    // a Windows program ("MZ"): then only a whole program this Windows runs
    // may take its place.
    bool IsWindowsProgramInstalled() override;

    // ---- the work on the disk ----
    // The new version copied through the shell beside the program, whole
    // and on the disk, asking whether to retry a failed copy; or nothing to
    // copy when the program already is the new version (the stage is then
    // NewInPlace). Nothing of the program is touched (update/install.cpp).
    Ending InstallNewVersion(bool SoloCopia);
    void PurgeOldBackups();
    // The program backed up under its time-stamped name: a second name of
    // it, or a whole copy (update/backup.cpp).
    bool BackupInstalledVersion();
    // The program's name deleted, once nobody holds the program, and only
    // while it is the file that was backed up (update/backup.cpp).
    bool DeleteInstalledVersion();
    // The staged new version takes the program's name, then the restart.
    Ending TakeProgramsName(bool SoloCopia);
    // When the program that started this update runs the installed
    // program, waits for its process to end, with step 1's cross, Escape
    // and the close as for a file in use (update/caller_wait.cpp). Whether
    // the update goes on.
    bool WaitForCaller();
    // While a wait lasts, the title bar names who holds the program's
    // file, asked of the system at most every kHoldersEveryMs.
    void ShowHolders();

    // ---- a program that is a folder (its engine: update/folder_update.cpp) ----
    // The engine of this run's update of a program that is a folder, made
    // once the checks have fixed the program and the new version.
    FolderUpdate& Folder();
    // The published version planned, copied beside the program and checked,
    // as InstallNewVersion does for one file.
    Ending InstallPublishedVersion(bool SoloCopia);
    // Every file into its place, the program's last; then the restart.
    Ending SwapFolder(bool SoloCopia);
    // What a journal beside the program says is under way, finished or undone.
    Ending FinishUnfinishedUpdate();
    // This run's folder update, given up once the program's file was away:
    // every old file back, or a box that says where the backup is.
    void RollBackFolder();
    // Deletes a folder of this updater's and everything in it; a link inside
    // is removed itself, never followed.
    void RemoveTree(const std::string& folder);

    // The new version holds the program's name: starts it with its
    // parameters unless the update only copies or the session is ending,
    // and waits a moment on the steps (update/restart.cpp).
    void RestartProgram(Ending& ending, bool SoloCopia);

    // ---- an administrator's rights (update/elevation.cpp) ----
    // Whether this process may ask for an administrator's rights: it has
    // none, and it is not itself the copy started with them.
    bool MayElevate();
    // Whether this run's argument text carries the elevated copy's mark.
    bool IsElevatedCopy();
    // Whether this run is the elevated copy that an updater of the same
    // program started and waits for: only then does the mark count.
    bool IsTrustedElevatedCopy();
    // Elevated, when the rights may be asked for this program; else the refusal.
    Ending CheckElevation();
    // Leaves the update to a copy of the updater started with an
    // administrator's rights; waits for it unseen, reads what it left on
    // the disk, and restarts the program here, as the user who started the
    // update. Returns the refusal when the copy could not start.
    Ending UpdateElevated();
    // Whether the elevated copy left the new version in place, judged by
    // the installed files against what this process checked before the
    // hand-over: for one file, the held version's SHA-256 (`digest`); for a
    // folder, its planned files. Only what could not be checked before (the
    // share was not there yet) is checked now.
    bool NewVersionInPlace(std::string digest);
    // What the copy is to install: one file held (others may read it, not
    // change it), and its SHA-256 returned; a published folder planned
    // (newVersion_.files). "", and no plan, when the share is not there.
    std::string CheckNewVersionBeforeHandOver();

    // ---- the next logon (update/repair.cpp) ----
    // Before a step that can leave the program's path empty: the value that
    // brings this updater back in repair mode at the user's next logon. The
    // elevated copy sets none: its starter, the user who logs on, does.
    void RegisterRepairAtLogon() override;
    // As the update ends: the value this run set goes when the program is
    // whole, and stays for the next logon when it is not.
    void WithdrawRepairAtLogon();
    // The repair mode, run by the logon: finishes or undoes what a run that
    // could not end left of the program, as a later update would, asking
    // nothing and starting nothing; removes the value once the program is
    // whole. Ends the process with the exit status.
    void RepairAtLogon();
    // The program fixed and its locks taken, as the checks of an update do
    // (without a new version); the refusal, or Done.
    Ending CheckRepair();
    // The repair itself, once the locks are held; the exit status.
    Outcome RepairProgram();
    // The program's folder takes this process's writes (the probe, as the checks make it).
    bool MayWriteProgramFolder();

    // ---- the one ending (update/ending.cpp) ----
    // Puts the old program back when its path is empty, removes a staged
    // copy that was not installed, then sets the exit status and tells the
    // user, from the update's state and the way out alone.
    void EndUpdate(const Ending& ending);
    // Writes this update's entry in the system's event log, once; the
    // elevated copy writes none: its starter's entry tells the update
    // (update/run_entry.cpp).
    void ReportRun();
    // Puts a backed-up file back at its empty place, whole or not at all: a
    // second name where the volume has links, else a whole copy renamed in.
    bool PutBackFrom(const std::string& backup, const std::string& target) override;
    // Puts the backup back at the program's empty path, whole or not at
    // all; a failure is told. `noteWhenDone`: when a crashed run had left no
    // program, says that the old version is back.
    void PutProgramBack(bool noteWhenDone);
    void ShowBox(const std::string& text, unsigned style);
    // The title bar says what the update is at; a window that cannot show
    // it stops nothing.
    void ShowCaption(const std::string& text) override;
    void StepDone(int step) override { Tick(step); }
    bool Cancelled() override { return Cancelado; }
    // A step ticked, or shown failed; a window that cannot show it stops nothing.
    void Tick(int step, bool failed = false);
    // A path in the program's folder.
    std::string InProgramFolder(std::string_view path) const;

    // ---- whole files only, under final names (update/whole_files.cpp) ----
    // Removes this updater's temporary files of a crashed run beside the
    // installed file, and records that there were some.
    void RemoveLeftovers();
    // Checks a finished copy's size and flushes it to the disk. On any
    // failure the copy is deleted and an Error is raised.
    void MakeWhole(const std::string& temporary, long long size) override;
    // MakeWhole, then gives the copy its final name in one step, never over
    // an existing file. On any failure the copy is deleted and an Error is raised.
    void PutInPlace(const std::string& temporary, const std::string& final, long long size);
    // Removes the staged copies that did not take their names, and the
    // folders made for them.
    void RemoveStaged();
    // Raises the updater's error for a disk that lacks room for `bytes`
    // more in the program's folder; nothing when it has room (or does not tell).
    void CheckRoomFor(long long bytes, const char* forWhat) override;

    // ---- the backups (update/backup.cpp) ----
    // The names (without folder) of this updater's backups of the installed
    // file, in its folder.
    std::vector<std::string> BackupNames(const std::string& installed);
    // This run's backup path: `base`, the program's path and the stamp
    // taken once for the run, and `path` the first of its names that is free.
    void ChooseBackupPath(std::string& base, std::string& path) override;
    // The backup path itself when nothing has it, else the first free one of
    // "<path>-2", "<path>-3", ...: all still begin with the stamp.
    std::string FreeBackupPath(const std::string& path);
    // Whether the Escape key is down; a system that cannot tell says no.
    bool EscapeHeld();
    // The newest whole backup of the program (its full path), or "" (also
    // when its folder cannot be read). With `inFolders`, the exe inside a
    // backup folder that bears this updater's mark counts as a backup too,
    // and is the path given.
    std::string NewestWholeBackup(bool inFolders = false);
    // When the program was missing at the start: records its newest whole
    // backup, if any, says so in the caption and marks steps 0 and 1.
    void TakeNewestBackupForMissingProgram();
    // Backs up whatever file has the program's name now, under the next
    // free name of this run's stamp, until it is made or the user gives up.
    bool BackUpUntilMade();
    // One attempt: a second name of the program's file, else a copy.
    bool MakeBackup(const std::string& backupPath);
    // The pauses between two attempts, in short slices that let a close
    // request through.
    void PauseBetweenPasses(std::uint32_t ms);
    // A file the update must delete is still held: step 1 shows it, and a
    // moment passes. Whether the user gave up (Escape, or the close).
    bool UserGivesUp() override;
    // A backup that failed is told; the next attempt takes the next free
    // name when this one was taken. Whether the user gave up.
    bool GaveUpAfter(const Error& failure, const std::string& what, std::string& backupPath,
                     const std::string& base) override;
    // Whether the disk has room for the new version's bytes; when it says
    // it has not, a box names the room missing.
    bool HasRoomFor(long long bytes) override;
    // Copying only: the headline says where from and where to.
    void ShowWhereFromAndTo();
    // A copy of the new version failed: step 2 shows it, and the user is
    // asked whether to retry. Done to retry, else the way out.
    WayOut AskToRetry();
    // A copy through the shell that a log-off must wait for.
    int CopyWithShell(FileOperationRecord& record) override;
    void LiftShutdownBlock();

    // Between the update and the screen's boxes: whether anybody can answer,
    // the limits of the waits, this update's entry in the event log.
    UnattendedRun unattended_;
    Platform p_;  // the platform's, with every box through unattended_
    Program program_;        // the installed program, fixed by the checks
    NewVersion newVersion_;  // the new version, fixed by the checks
    // The name of the program folder's gate (held by locks_).
    std::string gate_;
    std::string stamp_;      // this run's backup stamp, taken once
    UpdateState state_;      // what is on the disk: read by the ending
    Outcome outcome_ = Outcome::NotUpdated;
    bool activated_ = false;       // the update runs once per process
    bool updating_ = false;        // the update sequence is running
    int crossAt_ = -1;             // the step the cross stands on, -1 when it is hidden
    bool sessionEnding_ = false;   // the session asked to end during this update
    bool sessionBlocked_ = false;  // the session is kept from ending
    bool wholeFolder_ = false;     // this update needs the whole program's folder to itself
    bool holdersAsked_ = false;           // ShowHolders has asked who holds the program
    std::uint32_t holdersAskedAt_ = 0;    // and when (System::TickCount)
    std::unique_ptr<FolderUpdate, FolderUpdateDeleter> folder_;  // a program that is a folder: its update
    // Every machine-wide lock this updater holds.
    MachineLocks locks_{p_.guard, p_.system, p_.window, Cancelado};
    bool repairing_ = false;       // the command line asks for the repair mode
    LogonRepair logonRepair_{p_.logon};  // the value of the next logon, while this run has one
};
