// What starts the updater again: the user's Run key, what the next logon
// of this user starts; and the machine's start, for the local system account.
#include "platform/win32/win32_platform.h"

#include <oleauto.h>
#include <taskschd.h>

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

// ---- the machine's start: a task of Windows' task scheduler ----
//
// Through the scheduler's own interface (COM), whose libraries are loaded
// on first use: only a run as the local system account registers a task.
// The task runs the command as that account when the machine starts (a
// boot trigger), at the highest rights, on batteries too, for an hour at
// most; its command and arguments are written as the scheduler's XML,
// escaped, so no path changes what the task runs.
namespace {

struct Com {
    decltype(&CoInitializeEx) initialize;
    decltype(&CoUninitialize) uninitialize;
    decltype(&CoCreateInstance) create;
    decltype(&SysAllocString) allocString;
    decltype(&SysFreeString) freeString;
};

const Com& ComEntries() {
    static const SystemLibrary ole32("ole32.dll"), oleaut32("oleaut32.dll");
    static const Com com{ole32.Entry<decltype(&CoInitializeEx)>("CoInitializeEx"),
                         ole32.Entry<decltype(&CoUninitialize)>("CoUninitialize"),
                         ole32.Entry<decltype(&CoCreateInstance)>("CoCreateInstance"),
                         oleaut32.Entry<decltype(&SysAllocString)>("SysAllocString"),
                         oleaut32.Entry<decltype(&SysFreeString)>("SysFreeString")};
    return com;
}

// COM on this thread for as long as it lives (when it was not already).
class ComApartment {
public:
    ComApartment() : result_(ComEntries().initialize(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) ComEntries().uninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

// One reference to a COM object, given back when it goes.
template <class T>
class OwnedInterface {
public:
    OwnedInterface() = default;
    ~OwnedInterface() {
        if (p_) p_->Release();
    }
    OwnedInterface(const OwnedInterface&) = delete;
    OwnedInterface& operator=(const OwnedInterface&) = delete;
    T* operator->() const { return p_; }
    T** out() { return &p_; }  // for the call that fills it; only while empty

private:
    T* p_ = nullptr;
};

// A COM string, freed when it goes.
class OwnedBstr {
public:
    explicit OwnedBstr(const wchar_t* text = nullptr) : text_(text ? ComEntries().allocString(text) : nullptr) {}
    ~OwnedBstr() { ComEntries().freeString(text_); }
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    BSTR get() const { return text_; }
    BSTR* out() { return &text_; }  // for the call that fills it; only while empty

private:
    BSTR text_;
};

// An HRESULT as the seam's code: 0, or the error (a Win32 code when it carries one).
unsigned long CodeOf(HRESULT result) {
    if (SUCCEEDED(result)) return 0;
    return HRESULT_FACILITY(result) == FACILITY_WIN32 ? static_cast<unsigned long>(HRESULT_CODE(result))
                                                      : static_cast<unsigned long>(result);
}

// The scheduler's root folder of tasks, on this machine.
HRESULT RootFolder(OwnedInterface<ITaskFolder>& folder) {
    OwnedInterface<ITaskService> service;
    HRESULT result = ComEntries().create(__uuidof(TaskScheduler), nullptr, CLSCTX_INPROC_SERVER,
                                         __uuidof(ITaskService), reinterpret_cast<void**>(service.out()));
    VARIANT none{};  // VT_EMPTY: this machine, this account
    if (SUCCEEDED(result)) result = service->Connect(none, none, none, none);
    const OwnedBstr root(L"\\");
    if (SUCCEEDED(result)) result = service->GetFolder(root.get(), folder.out());
    return result;
}

// Text as XML's character data: the five characters it reserves escaped.
std::string EscapedForXml(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&apos;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

// The program of a command line that quotes it, and the rest: its arguments.
void SplitCommand(const std::string& command, std::string& program, std::string& arguments) {
    const std::size_t close = command.size() > 1 && command[0] == '"' ? command.find('"', 1) : std::string::npos;
    if (close == std::string::npos) {
        program = command;
        arguments.clear();
        return;
    }
    program = command.substr(1, close - 1);
    const std::size_t rest = command.find_first_not_of(' ', close + 1);
    arguments = rest == std::string::npos ? std::string() : command.substr(rest);
}

}  // namespace

unsigned long Win32Logon::SetStartTask(const std::string& name, const std::string& command) {
    std::string program, arguments;
    SplitCommand(command, program, arguments);
    const Utf16 xml(
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
        "<Task version=\"1.2\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
        "<Triggers><BootTrigger><Enabled>true</Enabled></BootTrigger></Triggers>"
        "<Principals><Principal id=\"Author\"><UserId>S-1-5-18</UserId><RunLevel>HighestAvailable</RunLevel>"
        "</Principal></Principals>"
        "<Settings><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>"
        "<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries><ExecutionTimeLimit>PT1H</ExecutionTimeLimit>"
        "<MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy></Settings>"
        "<Actions Context=\"Author\"><Exec><Command>" + EscapedForXml(program) + "</Command><Arguments>" +
        EscapedForXml(arguments) + "</Arguments></Exec></Actions></Task>");
    const ComApartment com;
    OwnedInterface<ITaskFolder> folder;
    HRESULT result = RootFolder(folder);
    const OwnedBstr task(Widen(name).c_str()), definition(xml.c_str());
    VARIANT none{};
    OwnedInterface<IRegisteredTask> registered;
    if (SUCCEEDED(result))
        result = folder->RegisterTask(task.get(), definition.get(), TASK_CREATE_OR_UPDATE, none, none,
                                      TASK_LOGON_SERVICE_ACCOUNT, none, registered.out());
    return CodeOf(result);
}

unsigned long Win32Logon::RemoveStartTask(const std::string& name) {
    const ComApartment com;
    OwnedInterface<ITaskFolder> folder;
    HRESULT result = RootFolder(folder);
    const OwnedBstr task(Widen(name).c_str());
    if (SUCCEEDED(result)) result = folder->DeleteTask(task.get(), 0);
    const unsigned long code = CodeOf(result);
    return code == ERROR_FILE_NOT_FOUND ? 0 : code;  // none there: it is gone
}

// Wine's scheduler keeps a task's name and settings but gives no trigger,
// account or action back: there the task is found, its command "".
bool Win32Logon::ReadStartTask(const std::string& name, std::string& command) {
    const ComApartment com;
    OwnedInterface<ITaskFolder> folder;
    OwnedInterface<IRegisteredTask> task;
    const OwnedBstr taskName(Widen(name).c_str());
    if (FAILED(RootFolder(folder)) || FAILED(folder->GetTask(taskName.get(), task.out()))) return false;
    OwnedInterface<ITaskDefinition> definition;
    OwnedInterface<IActionCollection> actions;
    OwnedInterface<IAction> action;
    OwnedInterface<IExecAction> exec;
    OwnedBstr program, arguments;
    const bool read = SUCCEEDED(task->get_Definition(definition.out())) &&
                      SUCCEEDED(definition->get_Actions(actions.out())) &&
                      SUCCEEDED(actions->get_Item(1, action.out())) &&
                      SUCCEEDED(action->QueryInterface(__uuidof(IExecAction), reinterpret_cast<void**>(exec.out()))) &&
                      SUCCEEDED(exec->get_Path(program.out())) && SUCCEEDED(exec->get_Arguments(arguments.out()));
    command = read ? "\"" + (program.get() ? Narrow(program.get()) : std::string()) + "\" " +
                         (arguments.get() ? Narrow(arguments.get()) : std::string())
                   : std::string();
    return true;
}
