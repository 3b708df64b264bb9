// What starts the updater again: a value of the user's Run key, and a task
// of the machine's start, each set, read back whole (blanks, quotation
// marks, accents, characters that XML reserves), replaced and removed;
// removing one that is not there is no failure. Wine's task scheduler keeps
// the name and settings of a task but no trigger, account or action: there
// a task's command reads "", and the fake stands for what the task runs.
#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

#include "contract/harness.h"

namespace {

// One of the two places, through the seam.
struct Place {
    const char* what;
    std::function<unsigned long(Logon&, const std::string&, const std::string&)> set;
    std::function<unsigned long(Logon&, const std::string&)> remove;
    std::function<bool(Logon&, const std::string&, std::string&)> read;
    bool actionMayBeKept;  // "" may stand for the command read back
};

const Place kPlaces[] = {
    {"a value of the user's Run key",
     [](Logon& l, const std::string& n, const std::string& c) { return l.SetRunValue(n, c); },
     [](Logon& l, const std::string& n) { return l.RemoveRunValue(n); },
     [](Logon& l, const std::string& n, std::string& c) { return l.ReadRunValue(n, c); }, false},
    {"a task of the machine's start",
     [](Logon& l, const std::string& n, const std::string& c) { return l.SetStartTask(n, c); },
     [](Logon& l, const std::string& n) { return l.RemoveStartTask(n); },
     [](Logon& l, const std::string& n, std::string& c) { return l.ReadStartTask(n, c); }, true},
};

TEST(LogonContract, EachPlaceIsSetReadReplacedAndRemoved) {
    std::unique_ptr<Harness> h = MakeHarness();
    Logon& logon = h->platform().logon;
    for (const Place& place : kPlaces) {
        SCOPED_TRACE(place.what);
        const std::string name = place.actionMayBeKept ? "Actualizador BRELOSAN 0123456789ABCDEF"
                                                       : "Actualizador BRELOSAN: " + h->Folder() + "programa ñ.exe";
        const std::string first =
            "\"C:\\Archivos & <programa>\\actualizador.exe\" /C:\\Año 'uno'\\app.exe//repair-at-logon";
        const std::string second = "\"C:\\otro\\actualizador.exe\" /C:\\x.exe//repair-at-logon";
        const auto expectCommand = [&](const std::string& read, const std::string& set) {
            if (read.empty() && place.actionMayBeKept)
                std::printf("the scheduler gave no action back for \"%s\"\n", set.c_str());
            else
                EXPECT_EQ(read, set);
        };
        std::string read;
        ASSERT_EQ(place.remove(logon, name), 0u);  // none there: gone all the same
        EXPECT_FALSE(place.read(logon, name, read));

        ASSERT_EQ(place.set(logon, name, first), 0u);
        ASSERT_TRUE(place.read(logon, name, read));
        expectCommand(read, first);
        ASSERT_EQ(place.set(logon, name, second), 0u);
        ASSERT_TRUE(place.read(logon, name, read));
        expectCommand(read, second);
        // Another program's is another name.
        EXPECT_FALSE(place.read(logon, name + "0", read));

        ASSERT_EQ(place.remove(logon, name), 0u);
        EXPECT_FALSE(place.read(logon, name, read));
        EXPECT_EQ(place.remove(logon, name), 0u);
    }
}

}  // namespace
