// Hot-key registrations and their events, with a service that claims what
// it is told to.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Carbon/CarbonEvents.h"
#include "Carbon/HotKeyService.h"

namespace {

// Grants each claim and remembers it by owner number. The tests look up that number in owners to
// deliver a press, and see from the empty map that unregistering released the key.
struct Claims : HotKeyService {
    std::map<std::uint64_t, std::pair<std::uint16_t, UInt32>> owners;
    // A second claim by the same owner replaces the first.
    OSStatus claim(std::uint16_t k, UInt32 m, std::uint64_t owner) override {
        owners[owner] = {k, m};
        return noErr;
    }
    void release(std::uint16_t, UInt32, std::uint64_t owner) override { owners.erase(owner); }
};

struct Seen {
    std::vector<std::pair<int, EventHotKeyID>> events;
    // What the handler returns for the next event. A test can change it between presses to make
    // the handler take the event or pass it on.
    OSStatus answer = noErr;
    int tag = 0;
};

// One function serves several registrations, and userData says whose record to fill. An event
// whose identifier cannot be read is not recorded, so it shows up as a missing entry.
OSStatus handler(EventHandlerCallRef, EventRef event, void* userData) {
    auto* seen = static_cast<Seen*>(userData);
    EventHotKeyID id;
    if (GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof id, nullptr, &id) == noErr)
        seen->events.push_back({seen->tag, id});
    return seen->answer;
}

class CarbonEvents : public testing::Test {
protected:
    void SetUp() override { HotKeyService::install(claims); }
    void TearDown() override { HotKeyService::install(nullptr); }
    // Created with the fixture, before SetUp installs it. The shared pointer lets a test look at
    // the claims while the service is in use.
    std::shared_ptr<Claims> claims = std::make_shared<Claims>();
};

TEST_F(CarbonEvents, ARegistrationSendsItsIdentifierToTheLatestHandlerFirst) {
    // The tags tell the two records apart. The second handler starts by declining, so the first
    // press is seen by both.
    Seen first{{}, noErr, 1}, second{{}, eventNotHandledErr, 2};
    EventTypeSpec type{kEventClassKeyboard, kEventHotKeyPressed};
    EventHandlerRef h1 = nullptr, h2 = nullptr;
    ASSERT_EQ(InstallEventHandler(GetEventDispatcherTarget(), handler, 1, &type, &first, &h1), noErr);
    ASSERT_EQ(InstallEventHandler(GetEventDispatcherTarget(), handler, 1, &type, &second, &h2), noErr);
    EventHotKeyRef ref = nullptr;
    ASSERT_EQ(RegisterEventHotKey(40, cmdKey, {0x5A72484B, 7}, GetEventDispatcherTarget(), 0, &ref), noErr);
    ASSERT_EQ(claims->owners.size(), 1u);
    // The key of the map entry is the owner number that deliverPress expects.
    HotKeyService::deliverPress(claims->owners.begin()->first);
    // The second handler passes the event on; the first takes it.
    ASSERT_EQ(second.events.size(), 1u);
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_EQ(first.events[0].second.signature, 0x5A72484Bu);
    EXPECT_EQ(first.events[0].second.id, 7u);
    // Now the second handler takes the event. It has seen two presses, while the first stays at
    // one.
    second.answer = noErr;
    HotKeyService::deliverPress(claims->owners.begin()->first);
    EXPECT_EQ(second.events.size(), 2u);
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_EQ(UnregisterEventHotKey(ref), noErr);
    EXPECT_TRUE(claims->owners.empty());
    // The registration is already gone, so the same reference is refused rather than released
    // twice.
    EXPECT_EQ(UnregisterEventHotKey(ref), paramErr);
    EXPECT_EQ(RemoveEventHandler(h1), noErr);
    EXPECT_EQ(RemoveEventHandler(h2), noErr);
    EXPECT_EQ(RemoveEventHandler(h2), paramErr);
}

TEST_F(CarbonEvents, ParametersAndArguments) {
    EventHotKeyRef ref = nullptr;
    EXPECT_EQ(RegisterEventHotKey(40, cmdKey, {1, 1}, nullptr, 0, &ref), paramErr);
    // 0x10000 is one past the largest 16-bit key code. Cut down to the 16 bits a claim carries, it
    // would turn into key 0, so it has to be refused.
    EXPECT_EQ(RegisterEventHotKey(0x10000, cmdKey, {1, 1}, GetEventDispatcherTarget(), 0, &ref), paramErr);
    EXPECT_EQ(InstallEventHandler(GetEventDispatcherTarget(), nullptr, 0, nullptr, nullptr, nullptr), paramErr);
    EXPECT_EQ(GetEventParameter(nullptr, kEventParamDirectObject, typeEventHotKeyID, nullptr, 8, nullptr, nullptr),
              paramErr);
    EXPECT_EQ(GetEventClass(nullptr), 0u);

    // A handler reading the wrong type or into too small a buffer fails.
    struct Reads {
        // These start at 0, which equals noErr, so the two expected errors below can only come
        // from the handler having run.
        OSStatus wrongType = 0, small = 0, ok = 0;
        UInt32 eventClass = 0, kind = 0;
    } reads;
    // Captures nothing, as it must to serve as a plain function pointer; its results travel
    // through the data argument.
    auto reader = [](EventHandlerCallRef, EventRef event, void* data) -> OSStatus {
        auto* r = static_cast<Reads*>(data);
        // An identifier is two 32-bit values, so 8 bytes hold it exactly. The read with a size of
        // 4 would fit just half and gets an error, not a shortened result.
        char buffer[8];
        r->wrongType = GetEventParameter(event, kEventParamDirectObject, 0x6C6F6E67, nullptr, 8, nullptr, buffer);
        r->small = GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, 4, nullptr, buffer);
        ByteCount size = 0;
        EventParamType type = 0;
        r->ok = GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, &type, 8, &size, buffer);
        r->eventClass = GetEventClass(event);
        r->kind = GetEventKind(event);
        return noErr;
    };
    EventTypeSpec type{kEventClassKeyboard, kEventHotKeyPressed};
    EventHandlerRef h = nullptr;
    ASSERT_EQ(InstallEventHandler(GetEventDispatcherTarget(), reader, 1, &type, &reads, &h), noErr);
    ASSERT_EQ(RegisterEventHotKey(40, cmdKey, {1, 1}, GetEventDispatcherTarget(), 0, &ref), noErr);
    HotKeyService::deliverPress(claims->owners.begin()->first);
    EXPECT_EQ(reads.wrongType, eventParameterNotFoundErr);
    EXPECT_EQ(reads.small, paramErr);
    EXPECT_EQ(reads.ok, noErr);
    EXPECT_EQ(reads.eventClass, kEventClassKeyboard);
    EXPECT_EQ(reads.kind, kEventHotKeyPressed);
    // The registration and the handler go before the test returns, because the handler was given
    // the address of the local reads.
    UnregisterEventHotKey(ref);
    RemoveEventHandler(h);
}

}  // namespace
