#pragma once
// The system's event log: the Application log, under the updater's name.
#include <string>

// The kinds of entry, as Windows names them.
namespace EventKind {
constexpr unsigned short Error = 0x1;
constexpr unsigned short Warning = 0x2;
constexpr unsigned short Information = 0x4;
}  // namespace EventKind

class EventLog {
public:
    virtual ~EventLog() = default;
    // Writes one entry of `kind` and number `id` under the source `source`;
    // `strings` holds its strings, each ending in a NUL. Whether it was
    // written. Needs no installation step.
    virtual bool Write(const std::string& source, unsigned short kind, unsigned long id,
                       const std::string& strings) = 0;
};
