#pragma once
// Names and errors of the backup: pure functions, no platform.
#include <string>

#include "platform/error.h"
#include "platform/system.h"

// "YYYYMMDDhm": month and day with two digits, hour and minute without a leading zero.
std::string BackupStamp(const LocalTime& t);
bool HasWildcard(const std::string& path);
// The part after the last "\"; empty when the path ends in "\" or is empty.
std::string FileNameOf(const std::string& path);
// The error a failed delete raises, from the system's error code.
Error DeleteError(unsigned long systemCode);
