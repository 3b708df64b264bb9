// The next logon: a run that could not end (a power cut, a kill) may have
// left the program's path empty, and nobody would start the updater again.
// Before its first step that can empty the path, an update sets a value
// under the user's Run key that starts this updater in repair mode at the
// next logon (as the local system account, which never logs on, a task of
// the machine's next start); the update removes it as it ends with the
// program whole.
// The repair run finishes or undoes what is under way, as a later update
// would, with nobody at the screen: it asks nothing and starts nothing.
#include <new>

#include "update/backup_names.h"
#include "update/folder_records.h"
#include "update/path_checks.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
constexpr unsigned long kAccessDenied = 5, kNameTaken = 80;
}  // namespace

void Form1::RegisterRepairAtLogon() {
    if (IsElevatedCopy()) return;  // another user's Run key, maybe: the starter sets it
    IgnoringErrors(
        [&] { logonRepair_.Register(p_.system.OwnPath(), program_.path, p_.system.UpperCase(program_.path)); });
}

void Form1::WithdrawRepairAtLogon() {
    IgnoringErrors([&] { logonRepair_.WithdrawIfWhole(p_.files, program_.path, InProgramFolder(kJournalName)); });
}

void Form1::RepairAtLogon() {
    Outcome outcome = Outcome::NotUpdated;
    try {
        const Ending checked = CheckRepair();
        outcome = checked.way == WayOut::Done ? RepairProgram() : checked.refusal;
    } catch (const Error&) {
    } catch (const std::bad_alloc&) {
    } catch (const std::exception&) {
    }
    // Whatever it could not do stays for the next logon, or the next update.
    outcome_ = outcome;
    ReportRun();  // its own entry in the event log
    p_.system.ExitProcess(int(outcome));
}

Ending Form1::CheckRepair() {
    Guard& g = p_.guard;
    const std::string installed = Trim(ArchivoDestino);
    if (NoFileReason(installed).why) return NotUpdated("");
    program_.path = g.TrueName(installed);
    program_.folder = FolderOf(program_.path);
    program_.name = FileNameOf(program_.path);
    program_.folderKey = g.FileKey(program_.folder);
    // A folder not there yet (a share not yet reached at logon) is tried at the next one.
    if (program_.folderKey.empty()) return NotUpdated("");
    // The locks an update takes, in the same order: another updater at
    // work on the program or its folder's names finishes its own job.
    gate_ = LockName("carpeta " + program_.folderKey);
    if (!locks_.EnterGate(gate_, MachineLocks::kGateWaitMs)) return NotUpdated("", Outcome::AnotherUpdater);
    const std::string key = g.FileKey(program_.path);
    const bool missing = g.Kind(program_.path) == PathKind::Missing;
    state_.stage = missing ? Stage::ProgramMissing : Stage::Checked;
    program_.locks.clear();
    if (!missing && !key.empty()) program_.locks.push_back(LockName("programa " + key));
    program_.locks.push_back(LockName("nombre " + program_.folderKey + "\\" + p_.system.UpperCase(program_.name)));
    wholeFolder_ = p_.files.Exists(InProgramFolder(kJournalName));
    const LockMet met = locks_.TakeProgramLocks(program_.locks, false, wholeFolder_);
    // The folder's names stay this run's only while it finishes an update of the whole folder.
    if (met || !wholeFolder_) locks_.LeaveGates();
    if (met) return NotUpdated("", Outcome::AnotherUpdater);
    return Way(WayOut::Done);
}

bool Form1::MayWriteProgramFolder() {
    unsigned long probe = kNameTaken;
    for (int n = 1; n <= kProbes && probe == kNameTaken; ++n)
        probe = p_.guard.TryCreate(
            TemporaryPathOf(program_.path, n == 1 ? kProbeKind : Join({kProbeKind, "-", Decimal(n)}).c_str()));
    return probe != kAccessDenied;
}

Outcome Form1::RepairProgram() {
    const std::string journal = InProgramFolder(kJournalName);
    const auto whole = [&] { return ProgramWhole(p_.files, program_.path, journal); };
    // Nothing under way, or another run finished it since: only the value goes.
    if (whole()) {
        logonRepair_.ClearIfWhole(p_.files, program_.path, p_.system.UpperCase(program_.path), journal);
        return Outcome::Updated;
    }
    // A folder that needs an administrator's rights is repaired by the next
    // run that has them; this one never asks for them.
    if (!MayWriteProgramFolder()) return Outcome::NotUpdated;
    p_.window.Show();
    if (wholeFolder_) {
        FinishUnfinishedUpdate();
    } else {
        state_.backup = NewestWholeBackup();
        if (!state_.backup.empty()) {
            ShowCaption(Join({"Devolviendo a su sitio la versión anterior de ", program_.path}));
            if (PutBackFrom(state_.backup, program_.path)) state_.stage = Stage::PutBack;
        }
    }
    if (logonRepair_.ClearIfWhole(p_.files, program_.path, p_.system.UpperCase(program_.path), journal) || whole())
        return Outcome::Updated;
    return p_.files.Exists(program_.path) ? Outcome::NotUpdated : Outcome::ProgramMissing;
}
