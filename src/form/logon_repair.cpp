// The value under the user's Run key that brings the updater back, in
// repair mode, at the next logon after a run that could not end.
#include "form/logon_repair.h"

#include <cstdint>

#include "form/text.h"

namespace {
constexpr char kRepairMark[] = "repair-at-logon";
constexpr char kValuePrefix[] = "Actualizador BRELOSAN: ";
constexpr char kTaskPrefix[] = "Actualizador BRELOSAN ";
}  // namespace

std::string RepairValueName(const std::string& program) { return Join({kValuePrefix, program}); }

std::string RepairTaskName(const std::string& upperCaseProgram) {
    // FNV-1a in 64 bits over every byte of the path.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : upperCaseProgram) {
        hash ^= (unsigned char)c;
        hash *= 1099511628211ull;
    }
    std::string digits(16, '0');
    for (int digit = 0; digit < 16; ++digit) {
        const unsigned value = unsigned(hash >> (60 - 4 * digit) & 0xF);
        digits[digit] = char(value < 10 ? '0' + value : 'A' - 10 + value);
    }
    return Join({kTaskPrefix, digits});
}

std::string RepairArguments(const std::string& program) { return Join({"/", program, "//", kRepairMark}); }

std::string RepairCommand(const std::string& updater, const std::string& program) {
    return Join({"\"", updater, "\" ", RepairArguments(program)});
}

bool IsRepairArgumentText(const std::string& argumentText) {
    const auto fields = Split(argumentText, '/');
    return fields.size() == 4 && fields[0].empty() && !fields[1].empty() && fields[2].empty() &&
           fields[3] == kRepairMark;
}

bool ProgramWhole(Files& files, const std::string& program, const std::string& journal) {
    return files.Exists(program) && !files.Exists(journal);
}

std::string LogonRepair::NameFor(const std::string& program, const std::string& upperCaseProgram) const {
    return place_ == RepairPlace::MachineStart ? RepairTaskName(upperCaseProgram) : RepairValueName(program);
}

unsigned long LogonRepair::Set(const std::string& name, const std::string& command) {
    return place_ == RepairPlace::MachineStart ? logon_.SetStartTask(name, command) : logon_.SetRunValue(name, command);
}

unsigned long LogonRepair::Remove(const std::string& name) {
    return place_ == RepairPlace::MachineStart ? logon_.RemoveStartTask(name) : logon_.RemoveRunValue(name);
}

bool LogonRepair::Register(const std::string& updater, const std::string& program, const std::string& upperCaseProgram) {
    if (!name_.empty()) return true;
    const std::string name = NameFor(program, upperCaseProgram);
    if (Set(name, RepairCommand(updater, program)) != 0) return false;
    name_ = name;
    return true;
}

void LogonRepair::WithdrawIfWhole(Files& files, const std::string& program, const std::string& journal) {
    if (name_.empty() || !ProgramWhole(files, program, journal)) return;
    if (Remove(name_) == 0) name_.clear();
}

bool LogonRepair::ClearIfWhole(Files& files, const std::string& program, const std::string& upperCaseProgram,
                               const std::string& journal) {
    if (!ProgramWhole(files, program, journal)) return false;
    name_.clear();
    return Remove(NameFor(program, upperCaseProgram)) == 0;
}
