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

#include "e2e/driver.h"

namespace e2e {

extern const wchar_t kEarlierStamp[];  // the earlier update's backup: installed + this
extern const std::string kRefused;     // the first lines of a refusal
extern const std::string kRetry;       // the question after a failed copy
extern const std::string kCancel;

struct Layout {
    std::wstring dir, program, installed, share, fresh, log;
    std::string v1, v2;
    std::string v3;  // a version some rows publish after the new one, or none
    // Texts a row met on the way (a drive letter it mapped), each with the
    // mark that stands for it in a box's text.
    std::vector<std::pair<std::wstring, std::string>> marks;
};
Layout Lay(const std::wstring& name);
// The installed program and its earlier backup, under another name in the
// program's folder.
void Rename(Layout& f, const std::wstring& file);

// The folder as names and contents: the program versions by name ("v1",
// "v2", "v3"), other bytes as they are (beyond a page, only their size), and
// this run's backup (whose stamp is the time of the run) under one fixed
// name.
using View = std::map<std::string, std::string>;
View Seen(const Layout& f);
std::string Named(const Layout& f, const std::wstring& path);  // a file's name in a View
std::string NewBackup(const Layout& f);                        // this run's backup's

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
// the user to close it.
Outcome Refusal(const Layout& f, const std::wstring& fresh, const std::wstring& installed);
// The updater to its end, every box recorded and answered with OK; a window
// still open after half a minute is closed.
Outcome Played(const Layout& f, const std::wstring& arguments);
// Until the first delete of the held installed file has been refused.
bool UntilDeleteRefused(Updater& u);
// The installed file held open as a running program holds it, the updater
// started, `meanwhile` played once its first delete has been refused; then
// the file let go and the updater's exit code taken.
Outcome WhileProgramHeld(Layout& f, const std::function<void(Outcome&)>& meanwhile);
// Meanwhile, a second updater of the program through another spelling of
// its path: its box, and its exit code 5.
Outcome SecondUpdaterWhileFirstWaits(Layout& f, const std::wstring& spelling);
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
// Backed up, and the new version gone from the share (the run could not copy it).
void BackedUpWithoutNewVersion(View& v, const Layout& f);
// Backed up, version 2 installed and started once.
void UpdatedAndStarted(View& v, const Layout& f);

// Lays out the row's folder, plays the row and checks its boxes, its exit
// code and the folder afterwards.
void PlayRow(const Row& row);

}  // namespace e2e
