#include "platform/win32/win32_platform.h"

Utf16::Utf16(const std::string& utf8) {
    const int n = utf8.empty() ? 0
                               : MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()),
                                                     nullptr, 0);
    text_.assign(std::size_t(n) + 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text_.data(), n);
}

std::string Narrow(const wchar_t* utf16, int length) {
    if (length < 0) length = lstrlenW(utf16);
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16, length, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, length, &out[0], n, nullptr, nullptr);
    return out;
}
