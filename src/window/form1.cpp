#include "form/form1.h"

#include "form/text.h"

const char* const kAppTitle = "Actualizador BRELOSAN";

namespace {
constexpr double kTopTwips = 2000;
}  // namespace

Form1::Form1(Platform& platform)
    : unattended_(platform.presence, platform.eventLog, platform.system, platform.dialogs),
      p_{platform.window,    platform.shell, platform.system,    unattended_,         platform.files,
         platform.signatures, platform.guard, platform.elevation, platform.logon, platform.presence,
         platform.eventLog,    platform.processes} {}

void Form1::Form_Load() {
    unattended_.Decide();
    // The local system account never logs on: its runs are taken up again at the machine's start.
    logonRepair_.ComeBackAt(p_.presence.RunsAsSystem() ? RepairPlace::MachineStart : RepairPlace::NextLogon);
    locks_.StopWaitingWhen([this] { return unattended_.OutOfTime(Limit::OtherUpdater); });
    Window& w = p_.window;
    w.SetTop(kTopTwips);
    w.SetLeft((w.ScreenWidth() - w.Width()) / 2.0);
    w.SetText(Control::Label2, std::string(kAppTitle) + " © " + Decimal(p_.system.Now().Year, 4));
    ReadCommandLine();
}

void Form1::Form_Activate() {
    if (activated_) return;
    activated_ = true;
    RunUpdate();
}

void Form1::Form_QueryUnload() { Cancelado = true; }

void Form1::lblEspera_Click(int /*index*/) { SaltarEspera = true; }

std::uintptr_t Form1::hWnd() { return p_.window.Handle(); }
