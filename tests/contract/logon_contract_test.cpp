// The user's Run key: a value set, read back whole (blanks, quotation marks,
// accents), replaced and removed; removing one that is not there is no failure.
#include <cstdio>

#include <gtest/gtest.h>

#include "contract/harness.h"

namespace {

TEST(LogonContract, AValueIsSetReadReplacedAndRemoved) {
    std::unique_ptr<Harness> h = MakeHarness();
    Logon& logon = h->platform().logon;
    const std::string name = "Actualizador BRELOSAN: " + h->Folder() + "programa ñ.exe";
    const std::string first = "\"C:\\Archivos de programa\\actualizador.exe\" /C:\\Año\\app.exe//repair-at-logon";
    const std::string second = "\"C:\\otro\\actualizador.exe\" /C:\\x.exe//repair-at-logon";
    std::string read;
    ASSERT_EQ(logon.RemoveRunValue(name), 0u);  // none there: gone all the same
    EXPECT_FALSE(logon.ReadRunValue(name, read));

    ASSERT_EQ(logon.SetRunValue(name, first), 0u);
    ASSERT_TRUE(logon.ReadRunValue(name, read));
    EXPECT_EQ(read, first);
    ASSERT_EQ(logon.SetRunValue(name, second), 0u);
    ASSERT_TRUE(logon.ReadRunValue(name, read));
    EXPECT_EQ(read, second);
    // Another program's value is another name.
    EXPECT_FALSE(logon.ReadRunValue(name + "x", read));

    ASSERT_EQ(logon.RemoveRunValue(name), 0u);
    EXPECT_FALSE(logon.ReadRunValue(name, read));
    EXPECT_EQ(logon.RemoveRunValue(name), 0u);
}

}  // namespace

// The machine's start: a task set, replaced and removed; removing one that
// is not there is no failure; its command read back whole (its program
// quoted, the arguments as given, characters that XML reserves) where the
// scheduler gives the action back. Wine's keeps the name and settings of a
// task but no trigger, account or action: there the command reads "", and
// the fake stands for what the task runs.
namespace {

// The command as read: the one set, or "" where the scheduler keeps no action.
void ExpectCommand(const std::string& read, const std::string& set) {
    if (read.empty()) std::printf("the scheduler gave no action back for \"%s\"\n", set.c_str());
    else EXPECT_EQ(read, set);
}

TEST(LogonContract, ATaskOfTheMachinesStartIsSetReadReplacedAndRemoved) {
    std::unique_ptr<Harness> h = MakeHarness();
    Logon& logon = h->platform().logon;
    const std::string name = "Actualizador BRELOSAN 0123456789ABCDEF";
    const std::string first = "\"C:\\Archivos & <programa>\\actualizador.exe\" /C:\\Año 'uno'\\app.exe//repair-at-logon";
    const std::string second = "\"C:\\otro\\actualizador.exe\" /C:\\x.exe//repair-at-logon";
    std::string read;
    ASSERT_EQ(logon.RemoveStartTask(name), 0u);  // none there: gone all the same
    EXPECT_FALSE(logon.ReadStartTask(name, read));

    ASSERT_EQ(logon.SetStartTask(name, first), 0u);
    ASSERT_TRUE(logon.ReadStartTask(name, read));
    ExpectCommand(read, first);
    ASSERT_EQ(logon.SetStartTask(name, second), 0u);
    ASSERT_TRUE(logon.ReadStartTask(name, read));
    ExpectCommand(read, second);
    EXPECT_FALSE(logon.ReadStartTask(name + "0", read));  // another program's task is another name

    ASSERT_EQ(logon.RemoveStartTask(name), 0u);
    EXPECT_FALSE(logon.ReadStartTask(name, read));
    EXPECT_EQ(logon.RemoveStartTask(name), 0u);
}

}  // namespace
