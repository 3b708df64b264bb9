// The user's Run key: what the next logon of this user starts.
#include "platform/win32/win32_platform.h"

#include <vector>

namespace {
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
}  // namespace

// Written to the disk before it returns: the value is set for a power cut
// that may come the next instant, not at the registry's own leisure.
unsigned long Win32Logon::SetRunValue(const std::string& name, const std::string& command) {
    OwnedKey key;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS) return status;
    const Utf16 text = Widen(command);
    status = RegSetValueExW(key.get(), Widen(name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            DWORD(text.size() + 1) * sizeof(wchar_t));
    if (status == ERROR_SUCCESS) status = RegFlushKey(key.get());
    return status;
}

unsigned long Win32Logon::RemoveRunValue(const std::string& name) {
    OwnedKey key;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, key.out());
    if (status == ERROR_SUCCESS) status = RegDeleteValueW(key.get(), Widen(name).c_str());
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;  // no key, or no value: it is gone
}

bool Win32Logon::ReadRunValue(const std::string& name, std::string& command) {
    const Utf16 value = Widen(name);
    for (DWORD bytes = 0;;) {  // a value that grows between the two reads is read again
        std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1);
        DWORD size = DWORD(text.size() * sizeof(wchar_t));
        const LSTATUS status =
            RegGetValueW(HKEY_CURRENT_USER, kRunKey, value.c_str(), RRF_RT_REG_SZ, nullptr, text.data(), &size);
        if (status == ERROR_SUCCESS) {
            command = Narrow(text.data());
            return true;
        }
        if (status != ERROR_MORE_DATA) return false;
        bytes = size;
    }
}
