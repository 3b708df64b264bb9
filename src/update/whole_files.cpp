// Whole files only: every copy is written under a temporary name beside the
// installed file and takes its final name in one step once it is whole and
// on the disk, so that a crash at any instant leaves the installed path and
// every backup name holding a whole file or nothing.
#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

void Form1::RemoveLeftovers() {
    IgnoringErrors([&] {
        const std::string path = Trim(ArchivoDestino);
        const std::string name = FileNameOf(path);
        if (name.empty() || HasWildcard(path)) return;
        const std::string upper = p_.system.UpperCase(name);
        for (const std::string& file : p_.files.List(FolderOf(path))) {
            if (!IsTemporaryName(p_.system.UpperCase(file), upper)) continue;
            state_.crashLeftovers = true;
            p_.files.Delete(FolderOf(path) + file);
        }
    });
}

void Form1::PutInPlace(const std::string& temporary, const std::string& final, long long size) {
    unsigned long code = 0;
    Error failure = MakeError(ErrorNumber::PathFileAccess, "El archivo copiado está incompleto");
    if (size < 0 || p_.files.Size(temporary) != size) code = 1;
    if (code == 0 && (code = p_.files.Flush(temporary)) != 0) failure = FileError(code);
    if (code == 0 && (code = p_.files.Rename(temporary, final)) != 0) failure = FileError(code);
    if (code == 0) return;
    p_.files.Delete(temporary);
    throw failure;
}
