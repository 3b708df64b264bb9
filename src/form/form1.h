#pragma once
// Form1: the updater's only window and the holder of the whole update.
// Its operations live in the folders of their subsystems:
//   update/  command line, update sequence, backup, installing
//   shell/   shell copy, program launch
//   window/  load, handlers, step marks and waits, closing
// It answers the window's events; the platform knows it only as that.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/window_events.h"
#include "form/update_state.h"

extern const char* const kAppTitle;  // the updater's own name, title of its boxes

struct TestForm;

class Form1 : public WindowEvents {
public:
    explicit Form1(Platform& platform);

    // State, alive until the process ends.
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

    std::uintptr_t hWnd();

private:
    friend struct TestForm;  // the tests reach the operations one by one

    // ShellCopyFile whose boxes name `shownDestination`: the name the copy
    // takes once whole, rather than the temporary file it is written to.
    bool ShellCopyFileAs(const std::string& Origen, const std::string& Destino,
                         const std::string& shownDestination, Form1* FRM, bool Mover);
    void ReadCommandLine();
    void RunUpdate();
    void PurgeOldBackups();
    bool BackupInstalledVersion();
    Ending InstallNewVersion(bool SoloCopia);
    void MarkStep(int Paso, bool ConError);
    void WaitOnStep(std::int32_t Milisegundos, const std::string& Paso);
    void CloseUpdater();  // ends the process (System::ExitProcess)

    // The checks before anything is touched, and the lock that keeps a
    // second updater of the same program out (update/checks.cpp). Returns
    // the refusal, or a way out of Done when the update may go on.
    Ending CheckUpdate();
    // A signed program is replaced only by an intact, trusted version from
    // the same publisher. Checked before anything is touched; returns the
    // refusal, or Done when the new version may be installed.
    Ending CheckPublisher();

    // A program folder that refuses this process (update/elevation.cpp).
    // Whether this process may ask for an administrator's rights: it has
    // none, and it is not itself the copy started with them.
    bool MayElevate();
    // Whether this run is the elevated copy of an updater: its argument
    // text carries the mark.
    bool IsElevatedCopy();
    // Whether this run is the elevated copy that its own parent started:
    // the mark names the parent's process id. That parent holds the
    // program's lock for it.
    bool IsElevatedCopyOfParent();
    // Leaves the update to a copy of the updater started with an
    // administrator's rights, which restarts nothing; waits for it unseen,
    // then restarts the program here, as the user who started the update.
    // Returns the refusal when the copy could not start, else a way out of
    // Elevated.
    Ending UpdateElevated();
    // The new version holds the program's name: starts it with its
    // parameters unless the update only copies or the session is ending,
    // and waits a moment on the steps (update/restart.cpp).
    void RestartProgram(Ending& ending, bool SoloCopia);

    // The new version (update/new_version.cpp), by the true name the checks
    // gave it. Holds it for the rest of the update, and refuses one that cannot replace a
    // Windows program; Done when it may be installed.
    Ending CheckNewVersion();
    // Why a file is no program this Windows can start (a short text after
    // "La nueva versión "), or null when it is one.
    const char* WhyNotRunnable(const std::string& path);
    // Whether a copy holds exactly the held new version's bytes (and a
    // program this Windows runs, when it replaces one).
    bool IsWholeNewVersion(const std::string& copy);

    // The one ending (update/ending.cpp): puts the old program back when its
    // path is empty, then sets the exit status and tells the user, from
    // the update's state and the way out alone.
    void EndUpdate(const Ending& ending);
    // Copies the backup back to the program's empty path, whole or not at
    // all; a failure is told. `noteWhenDone`: when a crashed run had left no
    // program, says that the old version is back.
    void PutProgramBack(bool noteWhenDone);
    void ShowBox(const std::string& text, unsigned style);

    // Whole files only, under final names (update/whole_files.cpp).
    // Removes this updater's temporary files of a crashed run beside the
    // installed file, and records that there were some.
    void RemoveLeftovers();
    // Gives a finished copy its final name: checks its size, flushes it to
    // the disk and renames it in one step, never over an existing file.
    // On any failure the copy is deleted and an Error is raised.
    void PutInPlace(const std::string& temporary, const std::string& final, long long size);

    // The backups' names (update/backup.cpp).
    // The names (without folder) of this updater's backups of the installed
    // file, in its folder.
    std::vector<std::string> BackupNames(const std::string& installed);
    // The backup path itself when no file has it, else the first free one of
    // "<path>-2", "<path>-3", ...: all still begin with the stamp.
    std::string FreeBackupPath(const std::string& path);
    // When the program was missing at the start and backups of it exist:
    // records the newest, says so in the caption and marks steps 0 and 1.
    // Returns whether it did.
    bool TakeNewestBackupForMissingProgram();
    // The pause between two passes of the backup loop, in short slices that
    // let a close request through.
    void PauseBetweenPasses();
    // A copy through the shell that a log-off must wait for.
    int CopyWithShell(FileOperationRecord& record);
    void LiftShutdownBlock();

    Platform& p_;
    UpdateState state_;                 // what is on the disk: read by the ending
    std::string newVersion_;            // the new version's true name, from its check on
    Outcome outcome_ = Outcome::NotUpdated;
    bool activated_ = false;            // the update runs once per process
    bool updating_ = false;             // the update sequence is running
    bool sessionEnding_ = false;        // the session asked to end during this update
    bool sessionBlocked_ = false;       // the session is kept from ending
};
