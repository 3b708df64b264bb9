#pragma once
// The machine-wide locks that keep updaters apart, every one taken and let
// go here. One updater process holds one MachineLocks; each lock it holds is
// a HeldLock, let go when it goes: a lock is never let go by hand, and an
// updater that gives up, fails or ends holds none of them any more.
//
// The locks of one updater (their names are made by the checks):
//   - a folder's gate: held while the folder's names are read and the other
//     locks taken, and again while a program's name is gone for a moment;
//     an update of a whole folder keeps the gates of every folder on its way;
//   - the program's locks (its file's identity, its name in its folder),
//     each with its work lock ("-trabajo"), held by the process that works
//     on the disk;
//   - the folder's places ("-1" ... "-8"): one for an update of one file,
//     all of them for an update of a whole folder, in every folder on its way.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/guard.h"
#include "platform/system.h"
#include "platform/window.h"

// One machine-wide lock held by this process, let go when this goes (or at
// reset). Moves, never copies; an empty one holds nothing.
class [[nodiscard]] HeldLock {
public:
    HeldLock() = default;
    ~HeldLock() { reset(); }
    HeldLock(HeldLock&& other) noexcept;
    HeldLock& operator=(HeldLock&& other) noexcept;
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    explicit operator bool() const noexcept { return guard_ != nullptr; }
    const std::string& name() const noexcept { return name_; }
    void reset() noexcept;  // lets go of it now

private:
    friend class MachineLocks;
    // Takes the lock unless another process holds it (then holds nothing).
    static HeldLock Take(Guard& guard, const std::string& name);
    HeldLock(Guard& guard, std::string name) : guard_(&guard), name_(std::move(name)) {}
    Guard* guard_ = nullptr;
    std::string name_;
};

// A lock another updater holds, met on the way: what to wait for.
struct LockMet {
    std::vector<std::string> locks;  // the wait ends when any of them is free; none: nothing met
    // Every place of the folder was taken: as many updaters of other
    // programs are at work there as may be, and none on this program.
    bool placesFull = false;
    explicit operator bool() const { return !locks.empty(); }
};

class MachineLocks {
public:
    // How long another updater may keep a folder's gate (while it checks,
    // or gives a program its new version) before this one counts the
    // folder as being updated.
    static constexpr std::uint32_t kGateWaitMs = 3000;
    static constexpr std::uint32_t kNoTimeLimit = 0xFFFFFFFFu;
    // How many updaters of different programs may work in one folder at once.
    static constexpr int kPlaces = 8;
    // What ends a wait besides its lock: the close (`cancelled`), and
    // Escape where the user may give up the wait.
    enum class Stops { OnClose, OnEscapeOrClose };

    // `cancelled` is read during each wait: the window was closed.
    MachineLocks(Guard& guard, System& system, Window& window, const bool& cancelled)
        : guard_(guard), system_(system), window_(window), cancelled_(cancelled) {}
    MachineLocks(const MachineLocks&) = delete;
    MachineLocks& operator=(const MachineLocks&) = delete;

    // The folder's gate, waited for at most `ms` (the window's messages
    // go on meanwhile; a close ends the wait). Whether it is held.
    bool EnterGate(const std::string& gate, std::uint32_t ms);
    // Lets go of the gates: the folder's, and those of the folders on a
    // whole folder's way.
    void LeaveGates();

    // The program's locks with their work locks (only the work locks for
    // the elevated copy, whose starter holds the program's locks), and a
    // place of the folder whose gate is held: every place for a whole
    // folder. All or none: what was met, and nothing more held.
    LockMet TakeProgramLocks(const std::vector<std::string>& locks, bool elevatedCopy, bool wholeFolder);
    // An update of a whole folder, on the way of its files: each folder's
    // gate, waited for as the folder's own is (kGateWaitMs), and all its
    // places, held until the end. All or none: the lock met, or "".
    std::string TakeWay(const std::vector<std::string>& gates);
    // Another lock of the program, held until the end when it can be (the
    // new file's identity, once it has the program's name).
    void KeepAlso(const std::string& lock);

    // The elevated copy takes over the work locks, the gates and the
    // places; this process keeps the program's locks.
    void HandOverWork();
    // The work locks taken back once the copy has ended, each waited for
    // until the user gives up (Escape, or the close): whether all are held.
    bool TakeWorkBack();

    // Whether another process holds the lock (one held here is not).
    bool HeldByAnother(const std::string& lock);
    // Waits until one of the locks is free (taken and let go at once): true;
    // false when the user gave up first.
    bool WaitUntilFree(const std::vector<std::string>& locks, Stops stops);
    // Lets go of every lock held.
    void LetGoOfAll();
    // Every wait for a lock also ends once `outOfTime` says so (a run that
    // nobody can answer waits a bounded time).
    void StopWaitingWhen(std::function<bool()> outOfTime) { outOfTime_ = std::move(outOfTime); }

    // Whether this process holds the lock through this owner.
    bool Holds(const std::string& lock) const;

private:
    // Waits for the lock at most `ms`; held, or empty.
    HeldLock WaitFor(const std::string& lock, std::uint32_t ms, Stops stops);
    bool UserGivesUp(Stops stops);
    std::function<bool()> outOfTime_;  // a run nobody can answer: when every wait ends

    Guard& guard_;
    System& system_;
    Window& window_;
    const bool& cancelled_;
    HeldLock gate_;
    std::vector<HeldLock> wayGates_;
    std::vector<HeldLock> program_;
    std::vector<HeldLock> work_;
    std::vector<HeldLock> places_;
    std::vector<std::string> handedOver_;  // the work locks the elevated copy holds
};

// The work lock of a program's lock: held by the process that works on the disk.
std::string WorkLockOf(const std::string& lock);
// A folder's places, by its gate.
std::vector<std::string> PlacesOf(const std::string& gate);
