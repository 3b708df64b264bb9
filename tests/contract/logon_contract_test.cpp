// The user's Run key: a value set, read back whole (blanks, quotation marks,
// accents), replaced and removed; removing one that is not there is no failure.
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
