// One updater at work on a program at a time, under Wine. A second updater
// of the same program, through each spelling of its path, is started at
// each phase of the first one's work; several are started at once, as the
// users of one machine start the program at nine. An updater that meets
// another's lock shows so, waits for that updater to end, touches nothing,
// then starts what is at the program's path for its own user and ends with
// 5; the one at work ends as it would alone. Each row reads every box and
// exit code, and the folder's files and bytes before and after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <tuple>

#include "e2e/rows.h"

namespace e2e {
namespace {

const std::wstring kLink = L"enlace.exe";

// A spelling of the installed program's path other than the first
// updater's, made (with what it needs beside the program) before any
// updater starts.
struct Spelling {
    const char* name;
    std::function<std::wstring(Layout&)> make;
    // What the spelling names once the first updater is done: the new
    // version, or the old program's file, which a hard link keeps.
    const char* startedThere;
    std::function<void(View&, const Layout&)> after = nullptr;  // its own name in the folder, if any
};

const Spelling kSpellings[] = {
    {"same", [](Layout& f) { return f.installed; }, "v2"},
    {"upper_case", [](Layout& f) { return Upper(f.installed); }, "v2"},
    // Wine makes 8.3 names up from the long ones: a long name of the
    // program's own, so that its short name differs in the file's name too.
    {"short_name",
     [](Layout& f) {
         Rename(f, L"programa largo.exe");
         const std::wstring shortName = ShortName(f.installed);
         EXPECT_EQ(shortName.find(L"programa largo"), std::wstring::npos) << Narrow(shortName);
         return shortName;
     },
     "v2"},
    {"trailing_dot", [](Layout& f) { return f.installed + L"."; }, "v2"},
    {"device_namespace_prefix", [](Layout& f) { return L"\\\\.\\" + f.installed; }, "v2"},
    {"long_path_prefix", [](Layout& f) { return L"\\\\?\\" + f.installed; }, "v2"},
    // Under Wine the link is a Linux one: Wine's own call makes none.
    {"symbolic_link",
     [](Layout& f) {
         EXPECT_TRUE(SymbolicLink(f.program + kLink, f.installed));
         return f.program + kLink;
     },
     "v2", [](View& v, const Layout& f) { v[Named(f, f.program + kLink)] = "v2"; }},
    {"hard_link",
     [](Layout& f) {
         EXPECT_TRUE(CreateHardLinkW((f.program + kLink).c_str(), f.installed.c_str(), nullptr));
         return f.program + kLink;
     },
     "v1"},
};

// What the two updaters did: each one's boxes and exit code.
struct Played {
    Outcome first, second;
};

std::wstring Arguments(const Layout& f, const std::wstring& installed, const wchar_t* parameters) {
    return f.fresh + L"/" + installed + L"/" + parameters;
}

// The second updater has met the first one's lock: it shows so, asks
// nothing, and waits.
void Waits(Updater& second) {
    EXPECT_TRUE(UntilItWaitsForAnother(second));
    EXPECT_EQ(Find(second.pid(), L"#32770"), nullptr);
}

// What the updater's window shows: its title bar and Label1.
std::string Shows(Updater& u) {
    const HWND w = Find(u.pid(), kWindowClass);
    return w ? "\"" + Narrow(Caption(w)) + "\", \"" + Narrow(Text(w, Label1)) + "\"" : "no window";
}

// Both to their end, the first one first: it must end by itself while the
// second waits for it. When it has not within 20 s (it takes about 3), the
// second's user gives up and closes its window.
void BothToTheEnd(Updater& first, Updater& second, const Layout& f, Played& p) {
    const DWORD start = GetTickCount();
    while (first.Running() && GetTickCount() - start < 20000)
        if (const auto box = WaitBox(first.pid(), 200)) {
            p.first.boxes.push_back(Normalized(f, Narrow(box->text)));
            Press(*box, IDOK);
        }
    if (first.Running()) {
        ADD_FAILURE() << "the first updater has not ended while the second waits for it\n  the first shows "
                      << Shows(first) << "\n  the second shows " << Shows(second) << "\n  the program's folder:\n"
                      << Describe(Listing(f.program)) << "  the second is closed";
        CloseWindow(second);
    }
    ToTheEnd(first, f, p.first);
    ToTheEnd(second, f, p.second);
}

// The first waits to delete the program, held as by a program still
// exiting.
std::optional<Played> WhileTheProgramIsHeld(Layout& f, const std::wstring& spelling) {
    Played p;
    FileHeld held(f.installed);
    Updater first(Arguments(f, f.installed, L"x"));
    EXPECT_TRUE(UntilDeleteRefused(first));
    Updater second(Arguments(f, spelling, L"y"));
    Waits(second);
    held.Release();
    BothToTheEnd(first, second, f, p);
    return p;
}

// The first copies a large new version beside the program (the program
// held meanwhile, so that the first goes no further than its delete until
// the second has been seen waiting).
std::optional<Played> WhileTheNewVersionIsCopied(Layout& f, const std::wstring& spelling) {
    Played p;
    FileHeld held(f.installed);
    Updater first(Arguments(f, f.installed, L"x"));
    const std::wstring staged = f.installed + L".actualizador-nueva.tmp";
    const bool underWay = WaitUntil(60000, [&] {
        const long long size = FileSize(staged);
        return (size > 0 && size < (long long)f.v2.size()) || !first.Running();
    }) && first.Running();
    if (!underWay) {
        held.Release();
        ToTheEnd(first, f, p.first);
        return std::nullopt;
    }
    Updater second(Arguments(f, spelling, L"y"));
    Waits(second);
    EXPECT_TRUE(UntilDeleteRefused(first));
    held.Release();
    BothToTheEnd(first, second, f, p);
    return p;
}

// The first asks whether to retry: the share is not there. Once the second
// waits, the share is back and the user answers "Yes".
std::optional<Played> WhileTheRetryQuestionIsOpen(Layout& f, const std::wstring& spelling) {
    Played p;
    DeleteFileW(f.fresh.c_str());
    Updater first(Arguments(f, f.installed, L"x"));
    const auto question = Take(first, f, p.first, 0);
    Updater second(Arguments(f, spelling, L"y"));
    Waits(second);
    Put(f.fresh, f.v2);
    if (question) Press(*question, IDYES);
    BothToTheEnd(first, second, f, p);
    return p;
}

// The new version has just taken the program's name: the first is held
// still as its restart begins.
std::optional<Played> JustAfterTheRename(Layout& f, const std::wstring& spelling) {
    Played p;
    Updater first(Arguments(f, f.installed, L"x"));
    const HWND w = first.Window();
    const bool restarting = w && WaitUntil(30000, [&] { return Visible(w, Tick2) || !first.Running(); }) &&
                            first.Running();
    if (!restarting) {
        ToTheEnd(first, f, p.first);
        return std::nullopt;
    }
    auto still = std::make_unique<Suspended>(first.pid());
    EXPECT_TRUE(Holds(f.installed, f.v2));
    Updater second(Arguments(f, spelling, L"y"));
    Waits(second);
    still.reset();
    BothToTheEnd(first, second, f, p);
    return p;
}

// The program's name deleted and the new version not yet renamed: the one
// instant with no program at its path. The program is held and let go, and
// the first held still the moment its name is gone; a missed instant is
// played again in a fresh folder.
std::optional<Played> WhileTheProgramsNameIsGone(Layout& f, const std::wstring& spelling) {
    Played p;
    FileHeld held(f.installed);
    Updater first(Arguments(f, f.installed, L"x"));
    EXPECT_TRUE(UntilDeleteRefused(first));
    Threads threads(first.pid());
    held.Release();
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(f.installed.c_str()) != INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 10000) {
    }
    threads.Suspend();
    if (FileSize(f.installed) >= 0 || FileSize(f.installed + L".actualizador-nueva.tmp") != (long long)f.v2.size()) {
        threads.Resume();
        ToTheEnd(first, f, p.first);
        return std::nullopt;
    }
    Updater second(Arguments(f, spelling, L"y"));
    Waits(second);
    threads.Resume();
    BothToTheEnd(first, second, f, p);
    return p;
}

struct Phase {
    const char* name;
    std::function<std::optional<Played>(Layout&, const std::wstring&)> play;
    std::vector<std::string> firstBoxes;
    // The second starts the program once the first has ended, after the
    // first's restart: also while the program's name is gone, when it waits
    // out the folder's names and then for the program's own locks.
    bool inOrder;
    std::size_t newVersionBytes;  // 0: the fixture's own
    int attempts;                 // to catch its instant
};

const Phase kPhases[] = {
    {"while_the_program_is_held", WhileTheProgramIsHeld, {}, true, 0, 1},
    {"while_a_large_new_version_is_copied", WhileTheNewVersionIsCopied, {}, true, 64u << 20, 3},
    {"while_the_retry_question_is_open", WhileTheRetryQuestionIsOpen, {kRetry}, true, 0, 1},
    {"just_after_the_rename", JustAfterTheRename, {}, true, 0, 3},
    {"while_the_programs_name_is_gone", WhileTheProgramsNameIsGone, {}, true, 0, 30},
};

void PrintTo(const Phase& phase, std::ostream* os) { *os << phase.name; }
void PrintTo(const Spelling& spelling, std::ostream* os) { *os << spelling.name; }

using SecondUpdaterRow = std::tuple<Phase, Spelling>;

class SecondUpdater : public ::testing::TestWithParam<SecondUpdaterRow> {};

TEST_P(SecondUpdater, WaitsTouchesNothingAndStartsTheProgram) {
    const auto& [phase, spelling] = GetParam();
    for (int attempt = 1; attempt <= phase.attempts; ++attempt) {
        Layout f = Lay(Widen(spelling.name) + L" " + std::to_wstring(attempt));
        if (phase.newVersionBytes) {
            f.v2 = Program(Env(L"APP_V2"), phase.newVersionBytes, 2);
            Put(f.fresh, f.v2);
        }
        const std::wstring second = spelling.make(f);
        View expected = Seen(f);
        UpdatedAndStarted(expected, f);
        if (spelling.after) spelling.after(expected, f);
        expected.erase(Named(f, f.log));

        const std::optional<Played> played = phase.play(f, second);
        if (!played) {
            printf("%s, %s: the instant was missed in attempt %d\n", phase.name, spelling.name, attempt);
            continue;
        }
        EXPECT_EQ(played->first.boxes, phase.firstBoxes);
        EXPECT_EQ(played->first.code, 0);
        EXPECT_EQ(played->second.boxes, std::vector<std::string>{});
        EXPECT_EQ(played->second.code, 5);
        // Each user's program started once: the first's by the first, the
        // second's, with its parameters, by the second.
        // (Once the row has failed, the second's start is not waited for.)
        const std::string log = HasFailure() ? Read(f.log) : ReadWhenLines(f.log, 2), secondsStart = std::string(spelling.startedThere) + "|Y";
        if (phase.inOrder) {
            EXPECT_EQ(log, "v2|X\n" + secondsStart + "\n");
        } else {
            std::vector<std::string> starts{"v2|X", secondsStart};
            std::sort(starts.begin(), starts.end());
            EXPECT_EQ(SortedLines(log), starts);
        }
        View seen = Seen(f);
        seen.erase(Named(f, f.log));
        EXPECT_EQ(seen, expected);
        return;
    }
    FAIL() << "the instant was never caught in " << phase.attempts << " attempts";
}

INSTANTIATE_TEST_SUITE_P(Phases, SecondUpdater,
                         ::testing::Combine(::testing::ValuesIn(kPhases), ::testing::ValuesIn(kSpellings)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_through_" +
                                    std::get<1>(info.param).name;
                         });

// Waits until every updater but one waits for another (its first label says
// so) and that one waits for the program (step 1 failing). The one at work,
// or -1 when that did not come within `timeoutMs`; `waiting`: how many
// waited when it was last looked at.
int OneAtWorkTheOthersWaiting(const std::vector<std::unique_ptr<Updater>>& updaters, int timeoutMs, int& waiting) {
    std::vector<HWND> windows(updaters.size(), nullptr);
    int worker = -1;
    const bool settled = WaitUntil(timeoutMs, [&] {
        worker = -1;
        waiting = 0;
        for (std::size_t i = 0; i < updaters.size(); ++i) {
            if (!windows[i]) windows[i] = Find(updaters[i]->pid(), kWindowClass);
            if (!windows[i]) continue;
            if (Narrow(Text(windows[i], Label1)) == kBusy) ++waiting;
            else if (ShowsFailed(windows[i], Tick1)) worker = int(i);
        }
        return waiting == int(updaters.size()) - 1 && worker >= 0;
    });
    return settled ? worker : -1;
}

// The updater at work (`worker`, its index) ends by itself within
// `workerMs`, then every other one within `othersMs` (their boxes answered
// and recorded): none showed a box, the one at work ended with 0 and each
// other one with 5, and the log holds the starts the row expects. When the
// one at work does not end, the others' users close their windows.
void ExpectWorkerThenTheOthers(const Layout& f, const std::vector<std::unique_ptr<Updater>>& updaters, int worker,
                               int workerMs, int othersMs, const std::vector<std::string>& starts) {
    const bool workerEnded =
        worker >= 0 && WaitUntil(workerMs, [&] { return !updaters[std::size_t(worker)]->Running(); });
    EXPECT_TRUE(workerEnded) << "the updater at work has not ended while the others wait for it; it shows "
                             << (worker >= 0 ? Shows(*updaters[std::size_t(worker)]) : "") << "\n"
                             << Describe(Listing(f.program)) << "  the others are closed";
    if (!workerEnded)
        for (const auto& u : updaters) CloseWindow(*u);
    std::vector<std::string> boxes;
    WaitUntil(othersMs, [&] {
        bool running = false;
        for (const auto& u : updaters) {
            if (!u->Running()) continue;
            running = true;
            if (const auto box = WaitBox(u->pid(), 0)) {
                boxes.push_back(Normalized(f, Narrow(box->text)));
                Press(*box, IDOK);
            }
        }
        return !running;
    });
    EXPECT_EQ(boxes, std::vector<std::string>{});
    for (std::size_t i = 0; i < updaters.size(); ++i)
        EXPECT_EQ(updaters[i]->ExitCode(1000), int(i) == worker ? 0 : 5) << "updater " << i;
    EXPECT_EQ(SortedLines(ReadWhenLines(f.log, starts.size())), starts);
}

// Users start the program at nine, each program starts the updater, and
// these start within a fraction of a second, through the spellings their
// shortcuts hold, while the program is held a moment (still exiting).
// Exactly one updater works; each other one shows that the program is being
// updated, waits, then starts the new version for its user, and ends with 5.
TEST(NineOClock, OneUpdaterWorksTheOthersWaitAndStartTheProgramForTheirUsers) {
    constexpr int kRounds = 10;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Layout f = Lay(L"a las nueve " + std::to_wstring(round));
        ASSERT_TRUE(SymbolicLink(f.program + kLink, f.installed));
        const std::vector<std::wstring> spellings = {
            f.installed, Upper(f.installed), ShortName(f.installed), f.installed + L".",
            L"\\\\.\\" + f.installed, L"\\\\?\\" + f.installed, f.program + kLink};
        View expected = Seen(f);
        UpdatedAndStarted(expected, f);
        expected[Named(f, f.program + kLink)] = "v2";
        expected.erase(Named(f, f.log));

        FileHeld held(f.installed);
        std::vector<std::unique_ptr<Updater>> updaters;
        std::vector<std::string> starts;
        for (std::size_t i = 0; i < spellings.size(); ++i) {
            updaters.push_back(std::make_unique<Updater>(
                Arguments(f, spellings[i], (L"usuario " + std::to_wstring(i + 1)).c_str())));
            starts.push_back("v2|USUARIO " + std::to_string(i + 1));
        }
        std::sort(starts.begin(), starts.end());
        // All wait but one, which waits for the program.
        int waiting = 0;
        const int worker = OneAtWorkTheOthersWaiting(updaters, 60000, waiting);
        EXPECT_GE(worker, 0) << waiting << " waiting";
        held.Release();

        // The one at work ends by itself (in about 3 s), then the others.
        ExpectWorkerThenTheOthers(f, updaters, worker, 20000, 60000, starts);
        View seen = Seen(f);
        seen.erase(Named(f, f.log));
        EXPECT_EQ(seen, expected);
        if (HasFailure()) break;  // a round that fails is enough
    }
}

// Twenty updaters of one program started at once meet at the folder's
// gate; some wait past its time. None starts the program while the one at
// work is still at work (held here on the program, as by a program still
// exiting, for longer than the gate's time); once it has ended, each starts
// the new version for its user, and ends with 5.
TEST(NineOClock, TwentyOnOneGateStartNothingBeforeTheOneAtWorkEnds) {
    constexpr int kUpdaters = 20;
    Layout f = Lay(L"veinte");
    View expected = Seen(f);
    UpdatedAndStarted(expected, f);
    expected.erase(Named(f, f.log));

    FileHeld held(f.installed);
    std::vector<std::unique_ptr<Updater>> updaters;
    std::vector<std::string> starts;
    for (int i = 1; i <= kUpdaters; ++i) {
        updaters.push_back(std::make_unique<Updater>(Arguments(f, f.installed, (L"usuario " + std::to_wstring(i)).c_str())));
        starts.push_back("v2|USUARIO " + std::to_string(i));
    }
    std::sort(starts.begin(), starts.end());
    int waiting = 0;
    const int worker = OneAtWorkTheOthersWaiting(updaters, 120000, waiting);
    EXPECT_GE(worker, 0) << waiting << " waiting";
    // Well past the gate's 3 s: a run that waited it out has had its time
    // to start the program, and must not have.
    Sleep(8000);
    const std::string early = Read(f.log);
    EXPECT_TRUE(early == "<missing>" || early.empty())
        << "a program was started while the one at work was still at work: " << early;
    held.Release();

    ExpectWorkerThenTheOthers(f, updaters, worker, 30000, 120000, starts);
    View seen = Seen(f);
    seen.erase(Named(f, f.log));
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace e2e
