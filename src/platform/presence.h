#pragma once
// Whether anybody can see the updater: its window station, its session and
// its account, as Windows gives them.
class Presence {
public:
    virtual ~Presence() = default;
    // The process's window station is shown on a screen (WSF_VISIBLE).
    virtual bool StationVisible() = 0;
    // The process runs in session 0, where services run and nobody logs on.
    virtual bool InSessionZero() = 0;
    // The process runs as the local system account.
    virtual bool RunsAsSystem() = 0;
};
