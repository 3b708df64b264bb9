// Whole files only: every copy is written under a temporary name beside the
// installed file and takes its final name in one step once it is whole and
// on the disk, so that a crash at any instant leaves the installed path and
// every backup name holding a whole file or nothing.
#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

void Form1::RemoveLeftovers() {
    IgnoringErrors([&] {
        const std::string upper = p_.system.UpperCase(program_.name);
        for (const std::string& file : p_.files.List(program_.folder)) {
            if (!IsTemporaryName(p_.system.UpperCase(file), upper)) continue;
            state_.crashLeftovers = true;
            p_.files.Delete(program_.folder + file);
        }
    });
}

void Form1::MakeWhole(const std::string& temporary, long long size) {
    unsigned long code = 0;
    Error failure = MakeError(ErrorNumber::PathFileAccess, "El archivo copiado está incompleto");
    if (size < 0 || p_.files.Size(temporary) != size) code = 1;
    if (code == 0 && (code = p_.files.Flush(temporary)) != 0) failure = FileError(code);
    if (code == 0) return;
    p_.files.Delete(temporary);
    throw failure;
}

void Form1::PutInPlace(const std::string& temporary, const std::string& final, long long size) {
    MakeWhole(temporary, size);
    const unsigned long code = p_.files.Rename(temporary, final);
    if (code == 0) return;
    p_.files.Delete(temporary);
    throw FileError(code);
}

void Form1::CheckRoomFor(long long bytes, const char* forWhat) {
    const long long free = p_.files.FreeSpace(program_.folder);
    if (free < 0 || bytes <= free) return;
    constexpr long long kMegabyte = 1 << 20;
    Error full = MakeError(ErrorNumber::DiskFull);
    full.Description = "No hay espacio en el disco del programa para " + std::string(forWhat) + ": faltan " +
                       Decimal((bytes - free + kMegabyte - 1) / kMegabyte) + " MB";
    throw full;
}
