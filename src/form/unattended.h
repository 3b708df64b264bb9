#pragma once
// A run that nobody can answer, and the entry every update leaves in the
// system's event log.
//
// Deployment tools, scheduled tasks and start-up scripts start the updater
// as SYSTEM, in session 0, or on a window station nobody sees. There a box
// is never answered and a wait for Escape never ends. Whether this run is
// such a one is decided once, at the start; from then on every box the
// update shows goes through this part (it stands between the update and
// the screen's boxes): a run someone sees shows it as ever; an unattended
// one shows nothing, takes the answer that keeps the program whole, and
// keeps the text for the entry. Each wait that only a person could end has
// a limit then.
#include <cstdint>
#include <string>

#include "platform/dialogs.h"
#include "platform/event_log.h"
#include "platform/presence.h"
#include "platform/system.h"
#include "form/update_state.h"

// The waits that end by themselves when nobody can answer.
enum class Limit {
    CopyRetry,     // a failed copy of the new version, retried
    BackupRetry,   // a failed backup (no room for it, a refused copy), retried
    FileInUse,     // a file the update must delete or claim, still held
    OtherUpdater,  // another updater at work on the program, or on its folder's names
};
// How long each wait lasts, unattended, before the run gives up.
std::uint32_t LimitMs(Limit limit);
// Between two attempts at a failed copy, unattended.
constexpr std::uint32_t kUnattendedRetryPauseMs = 2000;

// The title of the one question the updater asks: whether to retry a failed copy.
extern const char* const kRetryTitle;
// What an unattended run answers to a box: its OK for a box that only tells
// (its text goes into the entry); to the retry question, Yes while the copy
// may still be retried, else No; none (0) for any other question, which
// nobody may answer in the user's place.
int UnattendedAnswer(unsigned style, const std::string& title, bool retryTimeLeft);

// What an update did, for its entry in the event log.
struct RunFacts {
    Outcome outcome = Outcome::NotUpdated;
    std::string program;     // the installed program's path
    std::string newVersion;  // the new version's path
    std::string backup;      // this run's backup, or "" when none was made
    // For a program that is a folder: every file the update changes, each
    // as the journal says it ("cambia lib\\a.dll"), ", " between two, and
    // how many they are.
    std::string files;
    long long fileCount = 0;
    bool folder = false;
};

// Why nobody can answer a box of this process (its window station is not
// seen, it runs in session 0, or as SYSTEM), in words for the entry; ""
// when somebody can.
std::string WhyNobodyAnswers(Presence& presence);

class UnattendedRun : public Dialogs {
public:
    UnattendedRun(Presence& presence, EventLog& log, System& system, Dialogs& screen)
        : presence_(presence), log_(log), system_(system), screen_(screen) {}
    UnattendedRun(const UnattendedRun&) = delete;
    UnattendedRun& operator=(const UnattendedRun&) = delete;

    // Once, at the start: whether anybody can answer; the run's clock starts.
    void Decide();
    // Nobody can answer: no window, no box, and every wait has an end.
    bool NobodyAnswers() const { return unattended_; }
    // A box: shown, when somebody can answer it; else answered here and
    // kept for the entry. A question it has no answer for raises an Error.
    int Show(const std::string& text, unsigned style, const std::string& title) override;
    // Whether the wait `limit` bounds has lasted its limit, counted from the
    // first time it is asked about in this run. Never, when somebody can answer.
    bool OutOfTime(Limit limit);
    // `ms`, or the limit when nobody can answer and the limit is shorter.
    std::uint32_t Bounded(std::uint32_t ms, Limit limit) const;
    // The program was not started after the update: nobody would see it.
    void NoteNotStarted() { notStarted_ = true; }

    // The entry's strings, one a field, each ending in a NUL: the exit code
    // and the program first.
    std::string Entry(const RunFacts& facts) const;
    // Writes the entry, once per run; a log that refuses it stops nothing.
    void Report(const RunFacts& facts);

private:
    Presence& presence_;
    EventLog& log_;
    System& system_;
    Dialogs& screen_;
    bool unattended_ = false;
    std::string why_;  // what made the run unattended
    std::uint32_t start_ = 0;
    // Per limit: when its wait began (the first ask), and whether it has begun.
    std::uint32_t began_[4] = {};
    bool begun_[4] = {};
    int expired_ = -1;  // the first limit that ran out, -1 when none
    bool notStarted_ = false;
    bool reported_ = false;
    // The boxes not shown, in order: the fields of those told, then the
    // last, which may yet come again (the retry question, every 2 s).
    std::string unshown_;
    std::string lastBox_;
    long long lastAt_ = 0, lastTimes_ = 0, boxes_ = 0;
};

// The kind of entry for an exit status: information for an update done,
// a warning for one not done or to try again, an error for a program
// missing or a new version refused.
unsigned short EntryKind(Outcome outcome);
// What an exit status means, in the entry's words.
const char* MeaningOf(Outcome outcome);
