// The value under the user's Run key that brings the updater back, in
// repair mode, at the next logon after a run that could not end.
#include "form/logon_repair.h"

#include "form/text.h"

namespace {
constexpr char kRepairMark[] = "repair-at-logon";
constexpr char kValuePrefix[] = "Actualizador BRELOSAN: ";
}  // namespace

std::string RepairValueName(const std::string& program) { return Join({kValuePrefix, program}); }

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

bool LogonRepair::Register(const std::string& updater, const std::string& program) {
    if (!name_.empty()) return true;
    const std::string name = RepairValueName(program);
    if (logon_.SetRunValue(name, RepairCommand(updater, program)) != 0) return false;
    name_ = name;
    return true;
}

void LogonRepair::WithdrawIfWhole(Files& files, const std::string& program, const std::string& journal) {
    if (name_.empty() || !ProgramWhole(files, program, journal)) return;
    if (logon_.RemoveRunValue(name_) == 0) name_.clear();
}

bool LogonRepair::ClearIfWhole(Files& files, const std::string& program, const std::string& journal) {
    if (!ProgramWhole(files, program, journal)) return false;
    name_.clear();
    return logon_.RemoveRunValue(RepairValueName(program)) == 0;
}
