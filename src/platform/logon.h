#pragma once
// What starts the updater again after a run that could not end: for a
// user, the next logon of that user, through the values of the per-user Run
// key (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), each a name and
// the command line that the logon runs; for the local system account, which
// never logs on, the machine's next start, through a task of the system's
// task scheduler that runs a command line as that account when the machine
// starts.
#include <string>

class Logon {
public:
    virtual ~Logon() = default;
    // Sets the value `name` to `command`, replacing what it held. 0, or the
    // system's error code.
    virtual unsigned long SetRunValue(const std::string& name, const std::string& command) = 0;
    // Removes the value `name`. 0 when it is gone, also when there was none;
    // else the system's error code.
    virtual unsigned long RemoveRunValue(const std::string& name) = 0;
    // The command of the value `name`; false when there is no such value.
    virtual bool ReadRunValue(const std::string& name, std::string& command) = 0;

    // Sets the task `name` to run `command` as the local system account at
    // the machine's next start (and every start after, until it is removed),
    // replacing what it ran. 0, or the system's error code.
    virtual unsigned long SetStartTask(const std::string& name, const std::string& command) = 0;
    // Removes the task `name`. 0 when it is gone, also when there was none;
    // else the system's error code.
    virtual unsigned long RemoveStartTask(const std::string& name) = 0;
    // Whether the task `name` is there, and the command it runs: "" where
    // the scheduler does not give a task's action back.
    virtual bool ReadStartTask(const std::string& name, std::string& command) = 0;
};
