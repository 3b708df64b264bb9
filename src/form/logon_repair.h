#pragma once
// The updater brought back at the user's next logon when a run ends while
// the program's path may be empty (a power cut, a kill): a value under the
// user's Run key, one per program, that starts the updater in repair mode.
// The value lives only while an update of the program is under way, or
// until a repair has made the program whole. A run as the local system
// account (a deployment tool's, a start-up script's) has no logon of its
// own: it registers a task that the machine runs as that account at its
// next start, before anybody logs on, for the same time.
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
// The name of the program's task of the machine's start: the updater's
// name and a 64-bit digest of the program's path in upper case (a task's
// name takes no "\" or ":"), so that two programs never share one.
std::string RepairTaskName(const std::string& upperCaseProgram);
// Whether an argument text asks for the repair mode.
bool IsRepairArgumentText(const std::string& argumentText);

// Whether the program is whole as a power cut may have left it: a file at
// its path, and no journal of an unfinished update of its folder (`journal`,
// its path beside the program).
bool ProgramWhole(Files& files, const std::string& program, const std::string& journal);

// Where a run that could not end is taken up again.
enum class RepairPlace {
    NextLogon,     // the user's next logon: a value under the Run key
    MachineStart,  // the machine's next start, as the local system account: a task
};

// The value (or task) of one run: set before the first step that can leave
// the program's path empty, removed as the run ends with the program whole.
class LogonRepair {
public:
    explicit LogonRepair(Logon& logon) : logon_(logon) {}
    // Where this run is taken up again: decided once, at the start, by the
    // account it runs as; the next logon until then.
    void ComeBackAt(RepairPlace place) { place_ = place; }
    // Sets the value (or task) that runs `updater` in repair mode for
    // `program`, once per run. Whether it is set; a refusal is the system's
    // and stops nothing. `upperCaseProgram` names the task.
    bool Register(const std::string& updater, const std::string& program, const std::string& upperCaseProgram);
    // Whether this run has set the value.
    bool Registered() const { return !name_.empty(); }
    // As the run ends: removes the value this run set when the program is
    // whole; keeps it, for the next logon, when it is not.
    void WithdrawIfWhole(Files& files, const std::string& program, const std::string& journal);
    // The repair run's end: removes the program's value (or task), whichever
    // run set it, when the program is whole. Whether it is gone.
    bool ClearIfWhole(Files& files, const std::string& program, const std::string& upperCaseProgram,
                      const std::string& journal);

private:
    // The name of the program's value or task, as this run's place names it.
    std::string NameFor(const std::string& program, const std::string& upperCaseProgram) const;
    unsigned long Set(const std::string& name, const std::string& command);
    unsigned long Remove(const std::string& name);

    Logon& logon_;
    RepairPlace place_ = RepairPlace::NextLogon;
    std::string name_;  // the value (or task) this run set, "" while none
};
