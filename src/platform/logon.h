#pragma once
// What the user's next logon starts: the values of the per-user Run key
// (HKCU\Software\Microsoft\Windows\CurrentVersion\Run), each a name and the
// command line that the logon runs.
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
};
