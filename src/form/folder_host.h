#pragma once
// What the update of a program that is a folder asks of the updater that
// drives it: its window, its questions to the user, and the rules it
// shares with the update of one file. Form1 answers it.
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/shell.h"
#include "platform/signatures.h"
#include "form/update_state.h"

class FolderHost {
public:
    // The title bar says what the update is at.
    virtual void ShowCaption(const std::string& text) = 0;
    // One of the four steps is done.
    virtual void StepDone(int step) = 0;
    // The window was closed, or the session asked to end.
    virtual bool Cancelled() = 0;
    // A file the update must claim is still held: step 1 shows it, and a
    // moment passes. Whether the user gave up (Escape, or the close).
    virtual bool UserGivesUp() = 0;
    // Whether the disk has room for the new version's bytes; when it says
    // it has not, a box names the room missing.
    virtual bool HasRoomFor(long long bytes) = 0;
    // Raises the updater's error when the program's disk lacks room for `bytes` more.
    virtual void CheckRoomFor(long long bytes, const char* forWhat) = 0;
    // A copy through the shell, owned by the updater's window, that a log-off waits for.
    virtual int CopyWithShell(FileOperationRecord& record) = 0;
    virtual std::uintptr_t hWnd() = 0;
    // This run's backup path (`base` and the first free name of it).
    virtual void ChooseBackupPath(std::string& base, std::string& path) = 0;
    // A backup that failed is told; the next attempt takes the next free
    // name when this one was taken. Whether the user gave up.
    virtual bool GaveUpAfter(const Error& failure, const std::string& what, std::string& backupPath,
                             const std::string& base) = 0;
    // Puts a backed-up file back at its empty place, whole or not at all.
    virtual bool PutBackFrom(const std::string& backup, const std::string& target) = 0;
    // Checks a finished copy's size and flushes it; raises on any failure.
    virtual void MakeWhole(const std::string& temporary, long long size) = 0;
    // The publisher rule: the refusal (6) of a file whose signature does not
    // meet it, `editor` being the publisher it must have; Done when it does.
    virtual Ending PublisherRefusal(const SignatureFacts& fresh, const std::string& editor, const std::string& shown) = 0;
    // The signer a new exe must have: the installed exe's, or its newest
    // whole backup's when it is missing (not signed: any new version).
    virtual SignatureFacts SignerToMeet() = 0;
    // Whether the installed exe (or that backup's) is a Windows program.
    virtual bool IsWindowsProgramInstalled() = 0;
    // The program's path may be empty from now on: the updater comes back at
    // the user's next logon to make it whole, should this run not end.
    virtual void RegisterRepairAtLogon() = 0;
    // Why a program with these first bytes and size is none this Windows
    // runs (a short text after "La nueva versión "), or null.
    virtual const char* WhyNotRunnable(const std::string& head, long long size) = 0;

protected:
    ~FolderHost() = default;
};
