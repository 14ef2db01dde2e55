// What the window is doing with its units: one state, owned by the window's thread, entered and left in
// scopes, that every rule enabling or refusing an action reads. It says whether a command runs (and on
// which unit), whether the selected unit is held or being shown, whether the link is taken from the
// polling worker, and whether a polling step runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vantrel {

enum class Activity : uint8_t {
    Polling,     // a step of the polling cycle runs (not entered again from inside itself)
    Refreshing,  // a unit's block is being shown or its unit being set up: control changes are not the user's
    ListChange,  // the device list's change takes the link from the worker; no unit is marked
    Holding,     // a handler holds the link for a moment, the selected unit marked
    Command,     // a long command runs (with its questions, for as long as they are open)
};

class BusyState {
  public:
    static constexpr uint32_t kEveryUnit = 0xFFFFFFFF;

    // An activity for the scope's lifetime, left however the scope is left.
    class Scope {
      public:
        Scope(BusyState& state, Activity activity, uint32_t unit = kEveryUnit) : state_(state), activity_(activity) {
            state_.Enter(activity_, unit);
        }
        ~Scope() { state_.Leave(activity_); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

      private:
        BusyState& state_;
        const Activity activity_;
    };

    // Nothing but the worker's own polling.
    bool Idle() const {
        for (const auto& n : open_)
            if (n.load() != 0) return false;
        return true;
    }
    // A long command runs: the window's commands and the panels' writes wait.
    bool CommandRunning() const { return Open(Activity::Command); }
    // The selected unit is held or being shown: a command holds it, a handler holds the link marked on
    // it, or its block is being handed to the panels.
    bool UnitHeld() const { return Open(Activity::Command) || Open(Activity::Holding) || Open(Activity::Refreshing); }
    // The link is taken from the worker by a handler or by the device list's change.
    bool LinkTaken() const { return Open(Activity::Holding) || Open(Activity::ListChange); }
    bool Polling() const { return Open(Activity::Polling); }
    // No command, no hold and no refresh: a command or a handler may take the units (a polling step may
    // be open around a handler the step's own events ran).
    bool UnitsFree() const { return !CommandRunning() && !UnitHeld() && !LinkTaken(); }
    // The unit the innermost running command works on; kEveryUnit when it works on all (or none runs).
    uint32_t CommandUnit() const { return command_unit_.load(); }

    // The scopes' steps, for a hold that does not follow a scope of code (a test's, the factory
    // numbering's). Every Enter is matched by one Leave of the same activity.
    void Enter(Activity activity, uint32_t unit = kEveryUnit) {
        open_[Index(activity)].fetch_add(1);
        if (activity == Activity::Command) command_unit_ = unit;
    }
    void Leave(Activity activity) {
        open_[Index(activity)].fetch_sub(1);
        if (activity == Activity::Command && !Open(Activity::Command)) command_unit_ = kEveryUnit;
    }

  private:
    static size_t Index(Activity a) { return static_cast<size_t>(a); }
    bool Open(Activity a) const { return open_[Index(a)].load() != 0; }

    // Scopes open of each activity (atomic: an operation's thread may read them).
    std::array<std::atomic<uint16_t>, 5> open_{};
    std::atomic<uint32_t> command_unit_{kEveryUnit};
};

}  // namespace vantrel
