#pragma once
// Processes: the program that started this updater, waited for by its
// process, and who holds a file, as the system tells it.
#include <string>

// The processes that have a file open, as the system's Restart Manager
// lists them: how many, and the first one's name and session.
struct FileHolders {
    int count = 0;
    std::string firstName;           // as the system shows it ("app.exe", or its description)
    bool firstInOtherSession = false;  // it runs in another user's session than this process's
};

class Processes {
public:
    virtual ~Processes() = default;
    // Whether the process that started this one still runs the file whose
    // identity (Guard::FileKey) is `programKey`: compared by identity, not
    // by name, and only when that process started before this one (a
    // parent's id the system gave again to another process is no parent).
    // When it is, it is kept open until it ends, for WaitForCaller.
    virtual bool FindCaller(const std::string& programKey) = 0;
    // Waits until the caller found has ended (true), or until a message has
    // come for this process's window or a tenth of a second has passed
    // (false), whichever is first. True when no caller was found.
    virtual bool WaitForCaller() = 0;
    // The processes that have the file open now, as the Restart Manager
    // tells them; empty when it tells nothing (Wine's lists no one).
    virtual FileHolders HoldersOf(const std::string& path) = 0;
};
