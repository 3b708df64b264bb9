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

// The process's exit status, one per outcome of an update.
enum class Outcome : int {
    Updated = 0,           // the new version is in place (restarted, or copied only)
    NotUpdated = 1,        // nothing replaced: the old program is in place
    Cancelled = 2,         // the user closed the window: the old program is back in place
    RestartFailed = 3,     // the new version is in place but could not be started
    ProgramMissing = 4,    // no program at the installed path: the user was told where the backups are
    AnotherUpdater = 5,    // another updater is already at work on the same program: nothing touched
    SignatureRefused = 6,  // the new version is not signed as the installed program requires: nothing touched
};

extern const char* const kAppTitle;  // the updater's own name, title of its boxes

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

protected:
    void ReadCommandLine();
    void RunUpdate();
    void PurgeOldBackups();
    bool BackupInstalledVersion();
    void InstallNewVersion(bool SoloCopia);
    void MarkStep(int Paso, bool ConError);
    void WaitOnStep(std::int32_t Milisegundos, const std::string& Paso);
    [[noreturn]] void CloseUpdater();

    // Puts this run's backup back when the installed file was deleted and
    // the new version did not take its place.
    void RestoreBackup();
    // The box of an end with no program in place: it names the backup.
    void ShowProgramMissing(const std::string& backup);
    void ShowErrorBox(const Error& e);
    // A signed program is replaced only by an intact, trusted version from
    // the same publisher. Checked before anything is touched; false when the
    // new version is refused (the user has been told why).
    bool NewVersionFromSamePublisher();

    // Whole files only, under final names (update/whole_files.cpp).
    // Removes this updater's temporary files of a crashed run beside the
    // installed file, and remembers that there were some.
    void RemoveLeftovers();
    // Gives a finished copy its final name: checks its size, flushes it to
    // the disk and renames it in one step, never over an existing file.
    // On any failure the copy is deleted and an Error is raised.
    void PutInPlace(const std::string& temporary, const std::string& final, long long size);

    // The backups' names (update/backup.cpp).
    // The names (without folder) of the files beside the installed file that
    // match its backups' pattern "<name>.2*", compared without case.
    std::vector<std::string> BackupNames(const std::string& installed);
    // The backup path itself when no file has it, else the first free one of
    // "<path>-2", "<path>-3", ...: all still begin with the stamp.
    std::string FreeBackupPath(const std::string& path);
    bool NothingToBackUp();
    // The checks before anything is touched, and the lock that keeps a
    // second updater of the same program out. False: refused, already told.
    bool GuardUpdate();
    // The cancel: the program back in place, exit code 2, the user told.
    void CancelUpdate();
    // Exit codes 1 and 2 promise the old program in place: when it is not
    // there, the code becomes 4 and, when asked, the user is told where the
    // backups are.
    void CheckProgramInPlace(bool tell = true);
    // The pause between two passes of the backup loop, in short slices that
    // let a close request through.
    void PauseBetweenPasses();
    // A copy through the shell that a log-off must wait for.
    int CopyWithShell(FileOperationRecord& record);
    void LiftShutdownBlock();

private:
    Platform& p_;
    bool activated_ = false;            // the update runs once per process
    std::string backupPath_;            // this run's backup path, once computed
    bool backupMade_ = false;           // this run's backup copy succeeded
    bool installedDeleted_ = false;     // this run deleted the installed file
    bool newInPlace_ = false;           // the new version was copied into place
    bool crashLeftovers_ = false;       // a crashed run's temporary file lay beside the program
    std::string backupWithoutProgram_;  // the program was missing at the start: its newest backup
    bool pathsChecked_ = false;         // both paths passed the checks
    bool updating_ = false;             // the update sequence is running
    bool copying_ = false;              // a shell copy is under way
    bool sessionBlocked_ = false;       // the session is kept from ending
    bool sessionEnding_ = false;        // the session asked to end during this update
    Outcome outcome_ = Outcome::NotUpdated;
};
