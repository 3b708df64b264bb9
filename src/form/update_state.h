#pragma once
// Where an update stands on the disk, how it left off, and the exit status
// that follows from the two. The ending of the update (update/ending.cpp)
// reads nothing else to decide.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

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

// What is at the installed path, as this run has made it. Each step that
// changes the disk moves the stage on before it goes further.
enum class Stage {
    Unchecked,       // the paths are not yet accepted: nothing touched, nothing known of the disk
    Checked,         // both paths accepted and the program's lock held: nothing touched yet
    BackedUp,        // this run's backup is whole under its name; the program is in place
    ProgramDeleted,  // this run deleted the program: the backup is its only copy
    ProgramMissing,  // the program was missing at the start; the backup, if any, is its newest
    PutBack,         // the old program was put back at its path from the backup
    NewInPlace,      // the new version holds the program's name
    Restarted,       // and it has been started
    HandedOver,      // an elevated copy of the updater works on the disk, or ended with a failure it told
};

struct UpdateState {
    Stage stage = Stage::Unchecked;
    // This run's backup (from BackedUp on), or the newest backup of a
    // program that was missing at the start ("" when there is none).
    std::string backup;
    // The identity of the file last backed up (Guard::FileKey): the only
    // file that may be deleted from the program's path.
    std::string backedUpKey;
    // The new version's files, whole and on the disk beside their places
    // under temporary names, until they take their names.
    std::vector<std::string> staged;
    // Folders this update made for files it adds, until the update is done.
    std::vector<std::string> madeFolders;
    // A shell copy into the program's folder is under way: a log-off must wait for it.
    bool copying = false;
    // A temporary file of a crashed run lay beside the program: its backups
    // may be the only whole copies and are all kept.
    bool crashLeftovers = false;
    // The installed file is a Windows program: only a program this Windows
    // runs takes its place.
    bool replacesProgram = false;
};

// Whether the program's path is empty by this run's doing or a crashed
// run's, with a backup that can fill it.
inline bool ProgramOutOfPlace(const UpdateState& s) {
    return s.stage == Stage::ProgramDeleted || (s.stage == Stage::ProgramMissing && !s.backup.empty());
}

// How the update left off.
enum class WayOut {
    Done,          // the sequence ran to its end: copied only, restarted, or not started
    Refused,       // a check refused the update before anything was touched
    BackupFailed,  // no backup, or the program could not be deleted (a failure, Escape)
    Cancelled,     // the window was closed, or the session asked to end
    CopyFailed,    // the new version could not be copied, and the user gave up
    CopyAborted,   // the shell reported the copy as aborted
    Failed,        // an unexpected error
    SessionEnded,  // the session ends now: nothing more is shown
    // The program's folder needs an administrator's rights: an elevated copy
    // of the updater does the work on the disk. From the checks: it is yet
    // to start. Once it has ended: with 0, the new version is in place and
    // this process restarts it; else its own window told the user why.
    Elevated,
};

struct Ending {
    WayOut way = WayOut::Done;
    // Refused: the exit status of the refusal (1, 5 or 6). Refused and
    // Failed: the box's text.
    Outcome refusal = Outcome::NotUpdated;
    std::string notice;
    // Done with the program not started: the shell's result.
    std::int32_t launchResult = 0;
    // Elevated: the copy's exit status.
    long elevatedExit = 0;
};

// A refusal (nothing touched): its box says "No se actualizó." and why.
Ending NotUpdated(std::string_view why, Outcome outcome = Outcome::NotUpdated);
// An unexpected error's ending: its box says what it was.
Ending Failure(const Error& error);

// An ending that carries nothing but its way out.
inline Ending Way(WayOut way) {
    Ending ending;
    ending.way = way;
    return ending;
}

// The exit status of an update that left off `way` with the disk as `stage`
// says, after the old program was put back where that could be done.
// `copyOnly`: no restart was asked for.
Outcome OutcomeOf(Stage stage, const Ending& ending, bool copyOnly);
