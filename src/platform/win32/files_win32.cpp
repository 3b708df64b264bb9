#include "platform/win32/win32_platform.h"

unsigned long Win32Files::Delete(const std::string& path) {
    return DeleteFileW(Widen(path).c_str()) ? 0 : GetLastError();
}

bool Win32Files::Exists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> Win32Files::List(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    const Utf16 pattern = Widen(folder + "*");
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return names;
        throw Error{code == ERROR_PATH_NOT_FOUND ? ErrorNumber::PathNotFound
                                                 : ErrorNumber::PathFileAccess,
                    code == ERROR_PATH_NOT_FOUND ? "No se ha encontrado la ruta de acceso"
                                                 : "Error de acceso a la ruta o el archivo"};
    }
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Narrow(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}
