// Which programs this Windows runs, against what Windows tells by other
// means: this program's own header, and whether it runs under WoW64. Under
// 32-bit Wine (a 32-bit Windows) x64 programs do not run; under 64-bit Wine
// they do, and a 32-bit test program runs under WoW64 there.
#include <gtest/gtest.h>

#include "platform/win32/win32_platform.h"
#include "update/program_image.h"

namespace {

TEST(Win32System, RunsMachineAnswersForThisWindows) {
    Win32System system;
    Win32Files files;
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::uint16_t own = PeMachineOf(files.Head(Narrow(self), kProgramHeadBytes));
    EXPECT_EQ(own, sizeof(void*) == 8 ? Machine::X64 : Machine::X86);
    EXPECT_TRUE(system.RunsMachine(own));
    // A 32-bit program runs where this Windows has its 32-bit side: a 32-bit
    // Windows, or WoW64 on a machine that runs 32-bit code. The harness says
    // which machine this is (WINE_RUNS_32BIT, "0" where the kernel runs no
    // 32-bit programs: 64-bit Wine then has no 32-bit side).
    wchar_t runs32[4] = L"";
    const bool no32 = GetEnvironmentVariableW(L"WINE_RUNS_32BIT", runs32, 4) > 0 && runs32[0] == L'0';
    EXPECT_EQ(system.RunsMachine(Machine::X86), !no32);

    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
    const bool windows64 = sizeof(void*) == 8 || wow64;
    EXPECT_EQ(system.RunsMachine(Machine::X64), windows64) << "WoW64: " << wow64;
    EXPECT_FALSE(system.RunsMachine(0x200));  // Itanium: no Windows of today
    EXPECT_FALSE(system.RunsMachine(0));
}

}  // namespace
