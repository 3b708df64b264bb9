#include "form/machine_locks.h"

#include <algorithm>
#include <utility>

#include "form/text.h"

HeldLock::HeldLock(HeldLock&& other) noexcept
    : guard_(std::exchange(other.guard_, nullptr)), name_(std::move(other.name_)) {}

HeldLock& HeldLock::operator=(HeldLock&& other) noexcept {
    if (this != &other) {
        reset();
        guard_ = std::exchange(other.guard_, nullptr);
        name_ = std::move(other.name_);
    }
    return *this;
}

void HeldLock::reset() noexcept {
    if (guard_) std::exchange(guard_, nullptr)->LetGoOfLock(name_);
}

HeldLock HeldLock::Take(Guard& guard, const std::string& name) {
    if (!guard.TakeLock(name)) return {};
    return HeldLock(guard, name);
}

std::string WorkLockOf(const std::string& lock) { return lock + "-trabajo"; }

std::vector<std::string> PlacesOf(const std::string& gate) {
    static_assert(MachineLocks::kPlaces <= 9, "a place is named by one digit");
    std::vector<std::string> places;
    for (char n = '1'; n <= '0' + MachineLocks::kPlaces; ++n) places.push_back(gate + '-' + n);
    return places;
}

namespace {
bool AnyNamed(const std::vector<HeldLock>& held, const std::string& lock) {
    return std::any_of(held.begin(), held.end(), [&](const HeldLock& h) { return h.name() == lock; });
}

void MoveInto(std::vector<HeldLock>& to, std::vector<HeldLock>& from) {
    for (HeldLock& lock : from) to.push_back(std::move(lock));
    from.clear();
}
}  // namespace

bool MachineLocks::Holds(const std::string& lock) const {
    return (gate_ && gate_.name() == lock) || AnyNamed(wayGates_, lock) || AnyNamed(program_, lock) ||
           AnyNamed(work_, lock) || AnyNamed(places_, lock);
}

bool MachineLocks::UserGivesUp(Stops stops) {
    if (cancelled_ || (outOfTime_ && outOfTime_())) return true;
    bool escape = false;
    if (stops == Stops::OnEscapeOrClose) IgnoringErrors([&] { escape = system_.EscapeHeld(); });
    return escape;
}

HeldLock MachineLocks::WaitFor(const std::string& lock, std::uint32_t ms, Stops stops) {
    const std::uint32_t start = system_.TickCount();
    for (;;) {
        if (guard_.WaitForLock(lock)) return HeldLock(guard_, lock);
        if (system_.TickCount() - start >= ms || UserGivesUp(stops)) return {};
        IgnoringErrors([&] { window_.DoEvents(); });
    }
}

bool MachineLocks::EnterGate(const std::string& gate, std::uint32_t ms) {
    if (gate.empty()) return false;  // a folder not known by its identity has no gate
    if (Holds(gate)) return true;
    gate_ = WaitFor(gate, ms, Stops::OnClose);
    return bool(gate_);
}

void MachineLocks::LeaveGates() {
    gate_.reset();
    wayGates_.clear();
}

LockMet MachineLocks::TakeProgramLocks(const std::vector<std::string>& locks, bool elevatedCopy, bool wholeFolder) {
    // Each lock is held by this updater (or by its starter, for the
    // elevated copy), and its work lock by the process that works on the
    // disk: whatever dies, what still works keeps others out.
    std::vector<HeldLock> program, work, places;
    for (const std::string& lock : locks) {
        if (!elevatedCopy) {
            program.push_back(HeldLock::Take(guard_, lock));
            if (!program.back()) return {{lock}};
        }
        work.push_back(HeldLock::Take(guard_, WorkLockOf(lock)));
        if (!work.back()) return {{WorkLockOf(lock)}};
    }
    // The folder's places: an updater of one file takes one; an update of
    // the whole folder takes them all, so that it meets every other
    // updater of any program there, and they meet it.
    if (gate_) {
        const std::vector<std::string> all = PlacesOf(gate_.name());
        for (const std::string& place : all) {
            HeldLock held = HeldLock::Take(guard_, place);
            if (held) places.push_back(std::move(held));
            else if (wholeFolder) return {{place}};
            if (!wholeFolder && !places.empty()) break;
        }
        if (places.empty()) return {all, true};
    }
    MoveInto(program_, program);
    MoveInto(work_, work);
    MoveInto(places_, places);
    return {};
}

std::string MachineLocks::TakeWay(const std::vector<std::string>& gates) {
    std::vector<HeldLock> taken, places;
    for (const std::string& gate : gates) {
        if (gate.empty() || Holds(gate) || AnyNamed(taken, gate)) continue;  // the program's own folder, or met already
        taken.push_back(WaitFor(gate, kGateWaitMs, Stops::OnClose));
        if (!taken.back()) return gate;  // kept past its time: that folder is being updated
        for (const std::string& place : PlacesOf(gate)) {
            places.push_back(HeldLock::Take(guard_, place));
            if (!places.back()) return place;
        }
    }
    MoveInto(wayGates_, taken);
    MoveInto(places_, places);
    return {};
}

void MachineLocks::KeepAlso(const std::string& lock) {
    if (Holds(lock)) return;
    HeldLock held = HeldLock::Take(guard_, lock);
    if (held) program_.push_back(std::move(held));
}

void MachineLocks::HandOverWork() {
    for (const HeldLock& lock : work_) handedOver_.push_back(lock.name());
    work_.clear();
    places_.clear();
    LeaveGates();
}

bool MachineLocks::TakeWorkBack() {
    while (!handedOver_.empty()) {
        HeldLock held = WaitFor(handedOver_.front(), kNoTimeLimit, Stops::OnEscapeOrClose);
        if (!held) return false;
        work_.push_back(std::move(held));
        handedOver_.erase(handedOver_.begin());
    }
    return true;
}

bool MachineLocks::HeldByAnother(const std::string& lock) {
    if (Holds(lock)) return false;
    return !HeldLock::Take(guard_, lock);
}

bool MachineLocks::WaitUntilFree(const std::vector<std::string>& locks, Stops stops) {
    for (std::size_t n = 0; !locks.empty(); n = (n + 1) % locks.size()) {
        if (Holds(locks[n])) return true;  // held here: no other updater has it
        if (guard_.WaitForLock(locks[n])) {
            const HeldLock free(guard_, locks[n]);  // let go at once
            return true;
        }
        if (UserGivesUp(stops)) return false;
        IgnoringErrors([&] { window_.DoEvents(); });
    }
    return true;
}

void MachineLocks::LetGoOfAll() {
    LeaveGates();
    program_.clear();
    work_.clear();
    places_.clear();
}
