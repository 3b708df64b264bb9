#pragma once
// Everything Form1 needs from the operating system.
#include "platform/dialogs.h"
#include "platform/elevation.h"
#include "platform/error.h"
#include "platform/event_log.h"
#include "platform/files.h"
#include "platform/guard.h"
#include "platform/logon.h"
#include "platform/presence.h"
#include "platform/processes.h"
#include "platform/shell.h"
#include "platform/signatures.h"
#include "platform/system.h"
#include "platform/window.h"

struct Platform {
    Window& window;
    Shell& shell;
    System& system;
    Dialogs& dialogs;
    Files& files;
    Signatures& signatures;  // read only when the installed program is signed
    Guard& guard;  // the checks before an update
    Elevation& elevation;  // asked only when the program's folder refuses this process
    Logon& logon;  // the user's Run key: set only while the program's path can be empty
    Presence& presence;    // read once, at the start: whether anybody can answer
    EventLog& eventLog;    // one entry for each update
    Processes& processes;  // the program that started the update, and who holds a file
};
