// A run that crashed after its delete while the clock was ahead, then the
// clock put back: the real exe, the new version unreachable, puts back the
// backup written last, though its stamp lies in what is now the future,
// rather than calling the program lost (4).
#include <gtest/gtest.h>

#include "e2e/rows.h"

namespace e2e {
namespace {

const std::wstring kAheadStamp = L".209912312358";  // made while the clock read 2099

// Gives a file a time of last writing `daysAgo` days before now.
void WrittenDaysAgo(const std::wstring& path, int daysAgo) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t;
    t.LowPart = now.dwLowDateTime;
    t.HighPart = now.dwHighDateTime;
    t.QuadPart -= ULONGLONG(daysAgo) * 24 * 3600 * 10000000ull;
    FILETIME written{t.LowPart, t.HighPart};
    const OwnedHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    ASSERT_TRUE(file.valid() && SetFileTime(file.get(), nullptr, nullptr, &written)) << Narrow(path);
}

const Row kRows[] = {
    {"backup_stamped_in_the_future_goes_back",
     [](Layout& f) {
         Outcome out;
         Updater u(f.fresh + L"/" + f.installed + L"/x");
         Take(u, f, out, IDNO);  // the retry question
         Take(u, f, out);
         CloseWindow(u);
         out.code = u.ExitCode();
         return out;
     },
     {kRetry, "No se instaló la nueva versión.\r\nSe devolvió a su sitio la versión anterior:\r\n%F"}, 1,
     [](View& v, const Layout& f) { v[Named(f, f.installed)] = "v1"; },
     [](Layout& f) {
         // An older whole backup (version 2, written a week ago) and the
         // newest (version 1, written a day ago, stamped 2099).
         Put(f.installed + kEarlierStamp, f.v2);
         WrittenDaysAgo(f.installed + kEarlierStamp, 7);
         Put(f.installed + kAheadStamp, f.v1);
         WrittenDaysAgo(f.installed + kAheadStamp, 1);
         f.marks.push_back({f.installed + kAheadStamp, "%F"});
         DeleteFileW(f.installed.c_str());
         DeleteFileW(f.fresh.c_str());
     }},
};

class ClockPutBack : public ::testing::TestWithParam<Row> {};

TEST_P(ClockPutBack, BoxesExitCodeAndFolder) { PlayRow(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, ClockPutBack, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
