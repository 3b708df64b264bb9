// Form1 drives the update of a program that is a folder: the engine
// (update/folder_update.cpp) does the work on the disk; Form1 keeps the
// steps of the window, the stage of the update as the ending reads it, and
// the restart.
#include "update/folder_records.h"
#include "update/folder_update.h"
#include "form/text.h"
#include "form/form1.h"

void FolderUpdateDeleter::operator()(FolderUpdate* engine) const noexcept { delete engine; }

FolderUpdate& Form1::Folder() {
    if (!folder_) folder_.reset(new FolderUpdate(p_, *this, program_, newVersion_));
    return *folder_;
}

Ending Form1::InstallPublishedVersion(bool SoloCopia) {
    FolderUpdate& folder = Folder();
    for (;;) {  // each pass is one whole attempt; "Yes" to the question repeats it
        if (SoloCopia) ShowWhereFromAndTo();
        ShowCaption(Join({"Copiando la nueva versión junto a ", program_.path}));
        Ending ending = folder.PlanFromPublished();
        // Every folder on the way of the version's files is this update's
        // too: an updater of a program in one of them meets it.
        if (ending.way == WayOut::Done)
            if (const std::string met = TakeLocksOfPlannedFolders(); !met.empty()) return WaitForOtherUpdater(met);
        if (ending.way == WayOut::Done && folder.NothingChanges()) {
            folder.RecordInstalled();
            state_.stage = Stage::NewInPlace;
            return ending;
        }
        if (ending.way == WayOut::Done) ending = folder.StageNewFiles();
        if (folder.FoundLeftovers()) state_.crashLeftovers = true;
        if (ending.way != WayOut::CopyFailed) return ending;
        folder.RemoveStaged();
        const WayOut answer = AskToRetry();
        if (answer != WayOut::Done) return Way(answer);
    }
}

Ending Form1::SwapFolder(bool SoloCopia) {
    Folder().Swap();
    state_.stage = Stage::NewInPlace;
    locks_.LeaveGates();
    LiftShutdownBlock();
    Ending ending = Way(WayOut::Done);
    RestartProgram(ending, SoloCopia);
    return ending;
}

Ending Form1::FinishUnfinishedUpdate() {
    FolderUpdate& folder = Folder();
    const Ending ending = folder.FinishUnfinished();
    if (ending.way != WayOut::Done) return ending;
    switch (folder.Where()) {
        case FolderUpdate::Stage::Done:
            state_.crashLeftovers = true;  // its backups may hold the only whole copies
            state_.stage = Stage::NewInPlace;
            state_.backup = folder.Backup();
            break;
        case FolderUpdate::Stage::Undone:
            state_.crashLeftovers = true;
            if (p_.files.Exists(program_.path)) state_.stage = Stage::Checked;
            break;
        default:
            break;  // nothing was under way
    }
    return ending;  // this run's own update plans anew, its folders still held
}

void Form1::RollBackFolder() {
    if (Folder().Undo()) {
        state_.stage = Stage::PutBack;
        return;
    }
    ShowBox(Join({"No se pudo devolver su programa a su sitio.\r\nLa versión anterior está guardada en:\r\n",
                  Folder().Backup()}),
            Mb::OK | Mb::IconError);
}
