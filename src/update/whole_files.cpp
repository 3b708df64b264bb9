// Whole files only: every copy is written under a temporary name beside the
// installed file and takes its final name in one step once it is whole and
// on the disk, so that a crash at any instant leaves the installed path and
// every backup name holding a whole file or nothing.
#include "update/backup_names.h"
#include "form/text.h"
#include "form/form1.h"

std::vector<std::string> Form1::BackupNames(const std::string& installed) {
    std::vector<std::string> names;
    const std::string prefix = p_.system.UpperCase(FileNameOf(installed) + ".2");
    for (const std::string& name : p_.files.List(FolderOf(installed)))
        if (p_.system.UpperCase(name).compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    return names;
}

std::string Form1::FreeBackupPath(const std::string& path) {
    std::string free = path;
    for (long n = 2; p_.files.Exists(free); ++n) free = path + "-" + Decimal(n);
    return free;
}

void Form1::RemoveLeftovers() {
    IgnoringErrors([&] {
        const std::string ruta = Trim(ArchivoDestino);
        const std::string nombre = FileNameOf(ruta);
        if (nombre.empty() || HasWildcard(ruta)) return;
        const std::string mayusculas = p_.system.UpperCase(nombre);
        for (const std::string& archivo : p_.files.List(FolderOf(ruta))) {
            if (!IsTemporaryName(p_.system.UpperCase(archivo), mayusculas)) continue;
            restosDeFallo_ = true;
            p_.files.Delete(FolderOf(ruta) + archivo);
        }
    });
}

void Form1::PutInPlace(const std::string& temporary, const std::string& final, long long size) {
    unsigned long codigo = 0;
    Error fallo = Raised(ErrorNumber::PathFileAccess, "El archivo copiado está incompleto");
    if (size < 0 || p_.files.Size(temporary) != size) codigo = 1;
    if (codigo == 0 && (codigo = p_.files.Flush(temporary)) != 0) fallo = FileError(codigo);
    if (codigo == 0 && (codigo = p_.files.Rename(temporary, final)) != 0) fallo = FileError(codigo);
    if (codigo == 0) return;
    p_.files.Delete(temporary);
    throw fallo;
}
