#pragma once
// Passive key grabs on the root window: the one way this program reads keys
// pressed in other applications. Each key combination (X key code and the
// shift, control, Mod1 and Mod4 bits) is grabbed once, together with its
// caps-lock and num-lock variants, and carries a list of owners, so that an
// owner leaving never drops another owner's grab. Only the grabbed
// combinations ever reach this connection; nothing else is read.
//
// Every grab freezes the keyboard at the grabbed press until this
// connection answers it, and every grabbed press is answered, whatever the
// owners are by then: taken (the grab ends at once, so keys typed while the
// combination is held go on to the focused window) or replayed to the
// focused window as if never grabbed. An owner is asynchronous (its presses
// are always taken) or a filter (its handler decides). A press nobody owns
// any more is replayed.
//
// The connection is the grabber's own, opened on first use from DISPLAY.
// Its presses are read and answered on a thread of its own, so a busy main
// thread never holds the keyboard: a press with an asynchronous owner is
// taken as soon as it is read. Handlers still run on the main thread, later.
// A press only filters own waits for their answer, as the system waits for
// an event tap, but never longer than an event tap's time limit on the
// process clock; past it the press goes on to the focused window and the
// filters are told that they came too late. Everything but the reading
// thread is main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class X11KeyGrabs {
public:
    struct Combination {
        unsigned keycode = 0;    // X key code (evdev + 8)
        unsigned modifiers = 0;  // ShiftMask | ControlMask | Mod1Mask | Mod4Mask
        auto operator<=>(const Combination&) const = default;
    };
    // A press (or auto-repeat, as the server reports it) of the combination;
    // a filter answers true to take the key, false to let it through.
    // Asynchronous owners' answers are ignored.
    using Handler = std::function<bool(const Combination&, bool isRepeat)>;
    // Told instead of a filter's handler when the press had to go on to the
    // focused window before the main thread got to the filter.
    using Late = std::function<void()>;
    enum class Mode { asynchronous, filter };

    static X11KeyGrabs& shared();

    enum class Result { added, invalid, noDisplay, refused };
    // Adds `owner` to the combination; the first owner grabs it. Refused
    // when another client already grabs the combination.
    Result add(const Combination& combination, std::uint64_t owner, Mode mode, Handler handler, Late late = {});
    // Removes the owner; the last one leaving ungrabs the combination.
    void remove(const Combination& combination, std::uint64_t owner);
    // Connects when not yet connected; false without a display or without
    // version 2 of the input extension.
    bool isConnected() { return connect(); }
    // The combinations grabbed now (tests).
    std::vector<Combination> grabbed() const;
    // A fresh owner number, unique in the process.
    static std::uint64_t newOwner();

    // Closes the connection, dropping every grab and owner (tests).
    void reset();

private:
    X11KeyGrabs() = default;
    struct Owner {
        std::uint64_t id;
        Mode mode;
        Handler handler;
        Late late;
    };
    struct State;
    struct Press;
    bool connect();
    bool grab(const Combination& combination);
    void ungrab(const Combination& combination);
    // The reading thread's side.
    void serve(State& state);
    bool answer(State& state, const Press& press);
    // The main thread's side: runs the handlers of the owners that held
    // the press when it was read and still hold the combination.
    bool tell(const Press& press, bool late);

    std::shared_ptr<State> state_;
    // Written on the main thread under the mutex; read there freely and by
    // the reading thread under the mutex.
    std::mutex ownersMutex_;
    std::map<Combination, std::vector<Owner>> owners_;
};
