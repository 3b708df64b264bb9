// Every update leaves one entry in the system's event log: what it ended
// with, on which program, from which new version, its backup, the files it
// changed and how long it took (for an unattended run, also the boxes it
// did not show). An administrator of fifty machines reads there what each
// run did.
#include "update/folder_records.h"
#include "update/folder_update.h"
#include "form/text.h"
#include "form/form1.h"

namespace {
// A file's change, in the journal's words; "" for the program's own file
// when it stays as it is.
const char* ChangeWord(Change change) {
    switch (change) {
        case Change::Replace: return "cambia";
        case Change::Add: return "nuevo";
        case Change::Remove: return "quita";
        case Change::StepAside: break;
    }
    return "";
}
}  // namespace

void Form1::ReportRun() {
    IgnoringErrors([&] {
        if (IsElevatedCopy()) return;  // its starter's entry tells the update
        RunFacts facts;
        facts.outcome = outcome_;
        facts.program = program_.path.empty() ? Trim(ArchivoDestino) : program_.path;
        facts.newVersion = newVersion_.path.empty() ? Trim(ArchivoOrigen) : newVersion_.path;
        facts.backup = state_.backup;
        facts.folder = newVersion_.folder;
        if (folder_)
            for (const PlannedFile& file : folder_->Plan())
                if (*ChangeWord(file.change))
                    facts.files += Join({facts.fileCount++ ? ", " : "", ChangeWord(file.change), " ", file.path});
        unattended_.Report(facts);
    });
}
