/*
 * Describes a small set of remote calls and the object that serves them. Each entry of the
 * protocol pairs a selector with its argument types, its reply types and a handler, which gets the
 * exported object, the arguments and the reply block. Most of the state lies in TestService, where
 * one mutex and one condition variable let a test thread wait for calls that arrive on other
 * threads.
 */
#pragma once
// The protocol the XPC tests speak, shared by the test executable and its
// peer program, with the exported object both sides can serve it with.

#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "XPC/NSXPCInterface.h"

namespace xpctest {

// A selector has one colon for each argument and one more for the reply block:
// "addNumber:to:reply:" takes two numbers and replies, while "note:" takes one string and has no
// reply.
inline constexpr const char* kEcho = "echoValue:reply:";
inline constexpr const char* kAdd = "addNumber:to:reply:";
inline constexpr const char* kNeverReply = "neverReplyWithReply:";
inline constexpr const char* kReplyTwice = "replyTwiceWithReply:";
inline constexpr const char* kHold = "holdWithReply:";
inline constexpr const char* kPid = "processIdentifierWithReply:";
inline constexpr const char* kNote = "note:";

// The exported object: a plain object whose "hold" call waits until it is
// released (or forever, in the peer program).
class TestService : public NSObject {
public:
    // Runs when a hold call arrives.
    std::function<void()> onHold;

    // The callback runs before the mutex is taken, so it may itself call release() or note()
    // without deadlock. It also runs before held_ is set.
    void hold() {
        if (onHold) onHold();
        std::unique_lock lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }
    // held_ is never cleared, so this waits for the first hold call only. Later ones have to be
    // noticed through onHold.
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return held_; });
    }
    // The release is permanent: waiting hold calls return, and later ones no longer block.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void note(const std::string& text) {
        std::lock_guard lock(mutex_);
        notes_.push_back(text);
        changed_.notify_all();
    }
    // Returns a copy of all notes so far, which may be more than `count`. There is no time limit.
    std::vector<std::string> waitForNotes(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return notes_.size() >= count; });
        return notes_;
    }

private:
    // Guards the three fields below, but not onHold, which must not be replaced while a hold call
    // may be reading it.
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
    std::vector<std::string> notes_;
};

// An empty list of reply types means a reply without values, as for hold. Only nullopt, as for
// note, means that there is no reply.
inline XPCProtocolDescription testProtocol() {
    // The cast is unchecked, so hold and note may only be served by a TestService. The other
    // handlers ignore their target.
    auto service = [](NSObject& target) -> TestService& { return static_cast<TestService&>(target); };
    return {"XPCTestProtocol",
            {
                {kEcho, {XPCType{}}, std::vector<XPCType>{XPCType{}},
                 [](NSObject&, const AnyArray& arguments, XPCReplyBlock reply) { reply({arguments[0]}); }},
                {kAdd, {XPCType::integer(), XPCType::integer()}, std::vector<XPCType>{XPCType::integer()},
                 [](NSObject&, const AnyArray& arguments, XPCReplyBlock reply) {
                     reply({Any(static_cast<long long>(*arguments[0].asInteger() + *arguments[1].asInteger()))});
                 }},
                {kNeverReply, {}, std::vector<XPCType>{}, [](NSObject&, const AnyArray&, XPCReplyBlock) {}},
                {kReplyTwice, {}, std::vector<XPCType>{XPCType::string()},
                 [](NSObject&, const AnyArray&, XPCReplyBlock reply) {
                     reply({Any("first")});
                     reply({Any("second")});
                 }},
                {kHold, {}, std::vector<XPCType>{},
                 [service](NSObject& target, const AnyArray&, XPCReplyBlock reply) {
                     // The reply goes out only after hold() returns, so the call stays in flight
                     // until the test releases it.
                     service(target).hold();
                     reply({});
                 }},
                {kPid, {}, std::vector<XPCType>{XPCType::int32()},
                 [](NSObject&, const AnyArray&, XPCReplyBlock reply) { reply({Any(static_cast<int>(getpid()))}); }},
                {kNote, {XPCType::string()}, std::nullopt,
                 [service](NSObject& target, const AnyArray& arguments, XPCReplyBlock) {
                     service(target).note(*arguments[0].asString());
                 }},
            }};
}

}  // namespace xpctest
