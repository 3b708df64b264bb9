#pragma once
// Form1 with its inner operations reachable, for the tests and the fuzzers.
#include "fake/fake_platform.h"
#include "form/form1.h"

struct TestForm : Form1 {
    using Form1::Form1;
    using Form1::BackupInstalledVersion;
    using Form1::CheckUpdate;
    using Form1::DeleteInstalledVersion;
    using Form1::CloseUpdater;
    using Form1::EndUpdate;
    using Form1::InstallNewVersion;
    using Form1::MarkStep;
    using Form1::PurgeOldBackups;
    using Form1::ReadCommandLine;
    using Form1::RemoveLeftovers;
    using Form1::TakeLocksOfPlannedFolders;
    using Form1::WaitOnStep;
    using Form1::ExeOrItsBackup;
    using Form1::IsWindowsProgramInstalled;
    using Form1::SignerToMeet;
    UpdateState& State() { return state_; }
    Program& Subject() { return program_; }
    NewVersion& Planned() { return newVersion_; }
    const std::string& FolderGate() const { return gate_; }
};
