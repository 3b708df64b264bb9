#include "platform/win32/win32_platform.h"

namespace {
[[noreturn]] void CannotLoad(const char* name) {
    throw Error{ErrorNumber::PathFileAccess, std::string("No se pudo cargar ") + name};
}
}  // namespace

SystemLibrary::SystemLibrary(const char* name) : name_(name) {
    wchar_t path[MAX_PATH + 32];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) CannotLoad(name);
    path[n] = L'\\';
    int i = 0;
    for (; name[i] && i < 30; ++i) path[n + 1 + i] = wchar_t(name[i]);  // names are ASCII
    path[n + 1 + i] = L'\0';
    module_.Reset(LoadLibraryW(path));
    if (!module_.valid()) CannotLoad(name);
}

FARPROC SystemLibrary::Address(const char* entry) const {
    const FARPROC address = GetProcAddress(module_.get(), entry);
    if (!address) CannotLoad(name_);
    return address;
}
