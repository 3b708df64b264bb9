#pragma once
// Rows of updates of the real exe under Wine. Each row lays out a folder of
// its own (the installed program, a backup of an earlier update beside it,
// the new version on a "share"), plays the user, an attacker or the session,
// and is judged by every box's text, the exit code, and the whole folder
// (names and bytes) before and after.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/driver.h"

namespace e2e {

extern const wchar_t kEarlierStamp[];  // the earlier update's backup: installed + this
extern const std::string kRefused;     // the first lines of a refusal
extern const std::string kRetry;       // the question after a failed copy
extern const std::string kCancel;
extern const std::string kBusy;        // Label1 of an updater that waits for another one

struct Layout {
    std::wstring dir, program, installed, share, fresh, log;
    std::string v1, v2;
    std::string v3;  // a version some rows publish after the new one, or none
    std::wstring day;  // the date the row began, as a backup's stamp begins: YYYYMMDD
    // Texts a row met on the way (a drive letter it mapped), each with the
    // mark that stands for it in a box's text.
    std::vector<std::pair<std::wstring, std::string>> marks;
};
Layout Lay(const std::wstring& name);
// The installed program and its earlier backup, under another name in the
// program's folder.
void Rename(Layout& f, const std::wstring& file);
// As a run that crashed after its delete leaves the folder: no program, and
// its whole backup (version 1) at the earlier backup's name.
void ProgramGoneAfterItsBackup(Layout& f);

// The folder as names and contents: the program versions by name ("v1",
// "v2", "v3"), other bytes as they are (beyond a page, only their size), and
// this run's backups (whose stamp is the time of the run) under one fixed
// name, followed by their "-N".
using View = std::map<std::string, std::string>;
View Seen(const Layout& f);
std::string Named(const Layout& f, const std::wstring& path);  // a file's name in a View
std::string NewBackup(const Layout& f);                        // this run's backup's
// The lines of a file, sorted: what several programs appended in any order.
std::vector<std::string> SortedLines(const std::string& text);

// Whether a file holds exactly these bytes; says what it holds instead
// (its size), never the bytes themselves.
::testing::AssertionResult Holds(const std::wstring& path, const std::string& bytes);

std::wstring Upper(std::wstring s);
// A box's text with the paths of the row's folder written as marks: %B this
// run's backup, %E the earlier update's, %I the installed file (%U upper-cased), %N the new version,
// %P and %S the program's folder and the share, with their last "\" (%p and
// %s without it), %D the row's folder; and the row's own marks.
std::string Normalized(const Layout& f, std::string text);

// What a row's play hands back: every box's text in order, and the exit code.
struct Outcome {
    std::vector<std::string> boxes;
    long code = -1;
};

// Reads the next box of the updater, records it and presses a button (or
// leaves it open for the caller, with 0).
std::optional<Box> Take(Updater& u, const Layout& f, Outcome& out, int button = IDOK);
void CloseWindow(Updater& u);
// Closes the window while a box of it is open: the box goes with it.
void CloseWindowOver(Updater& u, const std::optional<Box>& box);
// The updater with these fields refuses: one box, then the window waits for
// the user to close it; any further box is recorded too.
Outcome Refusal(const Layout& f, const std::wstring& fresh, const std::wstring& installed);
// The same for an updater already started, its first box read or not.
void RefusedToTheEnd(Updater& u, const Layout& f, Outcome& out, bool boxTaken = false);
// The updater to its end, every box recorded and answered with OK; a window
// still open after half a minute is closed.
Outcome Played(const Layout& f, const std::wstring& arguments);
// Until the first delete of the held installed file has been refused.
bool UntilDeleteRefused(Updater& u);
// Every box recorded and answered with OK until the updater ends; a window
// still open after half a minute is closed.
void ToTheEnd(Updater& u, const Layout& f, Outcome& out);
// The installed file held open as a running program holds it, the updater
// started, `meanwhile` played once its first delete has been refused; then
// the file let go and the updater played to its end.
Outcome WhileProgramHeld(Layout& f, const std::function<void(Outcome&)>& meanwhile);
// Until the updater shows that it waits for another one; false when it
// ends or a time-out passes first.
bool UntilItWaitsForAnother(Updater& u);
std::wstring ShortName(const std::wstring& path);

struct Row {
    const char* name;
    std::function<Outcome(Layout&)> play;
    std::vector<std::string> boxes;  // with the marks of Normalized
    long code;
    std::function<void(View&, const Layout&)> after;  // how the folder changes
    std::function<void(Layout&)> prepare = nullptr;   // what else the folder holds before
};
void PrintTo(const Row& row, std::ostream* os);

void Unchanged(View&, const Layout&);
// The purge took the earlier backup, this run's backup holds version 1.
void BackedUp(View& v, const Layout& f);
// Backed up, version 2 installed and started once.
void UpdatedAndStarted(View& v, const Layout& f);

// Lays out the row's folder, plays the row and checks its boxes, its exit
// code and the folder afterwards.
void PlayRow(const Row& row);

}  // namespace e2e
