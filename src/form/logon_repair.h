#pragma once
// The updater brought back at the user's next logon when a run ends while
// the program's path may be empty (a power cut, a kill): a value under the
// user's Run key, one per program, that starts the updater in repair mode.
// The value lives only while an update of the program is under way, or
// until a repair has made the program whole.
#include <string>

#include "platform/files.h"
#include "platform/logon.h"

// The name of the program's value under the Run key: one per program path,
// so that two programs, even of one folder, never share it.
std::string RepairValueName(const std::string& program);
// The repair mode's argument text for a program: "/PROGRAM//repair-at-logon".
// No new version, no parameters, and a fourth field that is neither a
// caller's (callers give three) nor the elevated copy's mark.
std::string RepairArguments(const std::string& program);
// The command the value runs: the updater at `updater`, quoted, in repair
// mode for `program`.
std::string RepairCommand(const std::string& updater, const std::string& program);
// Whether an argument text asks for the repair mode.
bool IsRepairArgumentText(const std::string& argumentText);

// Whether the program is whole as a power cut may have left it: a file at
// its path, and no journal of an unfinished update of its folder (`journal`,
// its path beside the program).
bool ProgramWhole(Files& files, const std::string& program, const std::string& journal);

// The value of one run: set before the first step that can leave the
// program's path empty, removed as the run ends with the program whole.
class LogonRepair {
public:
    explicit LogonRepair(Logon& logon) : logon_(logon) {}
    // Sets the value that runs `updater` in repair mode for `program`, once
    // per run. Whether it is set; a refusal is the system's and stops nothing.
    bool Register(const std::string& updater, const std::string& program);
    // Whether this run has set the value.
    bool Registered() const { return !name_.empty(); }
    // As the run ends: removes the value this run set when the program is
    // whole; keeps it, for the next logon, when it is not.
    void WithdrawIfWhole(Files& files, const std::string& program, const std::string& journal);
    // The repair run's end: removes the program's value, whichever run set
    // it, when the program is whole. Whether the value is gone.
    bool ClearIfWhole(Files& files, const std::string& program, const std::string& journal);

private:
    Logon& logon_;
    std::string name_;  // the value this run set, "" while none
};
