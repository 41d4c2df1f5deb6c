// The D-Bus wire under the distributed notification centre, between two
// connections of a private bus.

#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "Foundation/DBusConnection.h"
#include "Foundation/DBusPropertyList.h"
#include "Foundation/DBusRunLoopSource.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/DistributedNotificationMessage.h"
#include "ConnectionPump.h"
#include "PrivateBus.h"

namespace {

using zrtest::pumpUntil;

// A message with the given name and the rest at its defaults.
DistributedNotificationMessage named(std::string name) {
    DistributedNotificationMessage message;
    message.name = std::move(name);
    return message;
}

bool send(DBusConnection& connection, const DistributedNotificationMessage& message) {
    // The filler writes the message into the signal's body, and its result tells the connection
    // whether that worked.
    return connection.emitSignal(DistributedNotificationWire::kPath, DistributedNotificationWire::kInterface,
                                 DistributedNotificationWire::kMember, [&](sd_bus_message* m) {
                                     return DistributedNotificationWire::append(m, message);
                                 });
}

// Two separate connections to one private bus: poster_ sends, and listener_ decodes each matching
// signal into received_ or counts it in foreign_ when the arguments don't fit. Nothing moves until
// a test pumps the connections or runs a run loop source.
class DBusTransport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.running()) << bus_.error();
        poster_ = DBusConnection::open(DBusConnection::Bus::system);
        listener_ = DBusConnection::open(DBusConnection::Bus::system);
        // open gives null on failure, and the lines below use both connections.
        ASSERT_TRUE(poster_ && listener_);
        // The match is in place before any test sends, because the bus doesn't keep signals for
        // later subscribers.
        ASSERT_TRUE(listener_->addMatch(DistributedNotificationWire::matchRule(), [this](sd_bus_message* m) {
            auto message = DistributedNotificationWire::read(m);
            // A signal can pass the match rule and still have the wrong arguments; read then gives
            // nothing and the signal is only counted.
            if (!message) {
                ++foreign_;
                return;
            }
            const char* sender = sd_bus_message_get_sender(m);
            // The sender's user id isn't taken from the message body but asked from the bus. This
            // call waits for the answer, and further signals may be read into the connection
            // meanwhile. A missing sender becomes "", for which there is no user.
            message->senderUID = listener_->unixUserOf(sender ? sender : "");
            received_.push_back(*message);
        }));
    }

    // Sends and waits for the listener to have `count` notifications.
    void exchange(const DistributedNotificationMessage& message, std::size_t count = 1) {
        ASSERT_TRUE(send(*poster_, message));
        // The count is the total received so far, not the number for this call, so a second
        // exchange in one test has to pass 2. A failed assertion leaves only this helper, not the
        // test that called it.
        ASSERT_TRUE(pumpUntil({poster_.get(), listener_.get()}, [&] { return received_.size() >= count; }));
    }

    // First member, so it is destroyed after both connections.
    zrtest::PrivateBus bus_;
    std::shared_ptr<DBusConnection> poster_;
    std::shared_ptr<DBusConnection> listener_;
    std::vector<DistributedNotificationMessage> received_;
    // Signals that matched the rule but couldn't be read as a notification.
    int foreign_ = 0;
};

TEST_F(DBusTransport, PropertyListValuesKeepTheirKind) {
    // One entry for each kind, plus nesting and empty containers. "big" is 2^64 - 1, which no
    // signed 64-bit integer can hold, and the data has an explicit length so that its zero byte is
    // kept. The date's fraction .75 is exact in binary, so it can be compared for equality.
    const Any::Dictionary info{
        {"yes", true},
        {"negative", -42},
        {"big", static_cast<unsigned long long>(18446744073709551615ull)},
        {"real", 2.5},
        {"text", "删除文件 ✅"},
        {"empty", ""},
        {"data", NSData::fromString(std::string("a\0b", 3))},
        {"date", NSDate::dateWithTimeIntervalSinceReferenceDate(123456.75)},
        {"list", Any::Array{1, "two", Any::Array{3.0}, Any::Dictionary{{"k", false}}}},
        {"nested", Any::Dictionary{{"inner", Any::Dictionary{{"deep", 7u}}}, {"none", Any::Array{}}}},
    };
    auto message = named("Kinds");
    message.object = "sender";
    message.userInfo = info;
    exchange(message);
    // at() throws if nothing arrived, which fails the test instead of reading past the end.
    const auto& got = received_.at(0);
    EXPECT_EQ(got.name, "Kinds");
    EXPECT_EQ(got.object, std::optional<std::string>("sender"));
    ASSERT_TRUE(got.userInfo);
    EXPECT_EQ(Any(*got.userInfo), Any(info));
    // Equality lets an integer equal a real; the kinds must survive as well.
    EXPECT_EQ((*got.userInfo).at("negative").kind(), Any::Kind::integer);
    EXPECT_EQ((*got.userInfo).at("big").kind(), Any::Kind::unsignedInteger);
    EXPECT_EQ((*got.userInfo).at("real").kind(), Any::Kind::real);
    EXPECT_EQ((*got.userInfo).at("yes").kind(), Any::Kind::boolean);
    EXPECT_EQ((*got.userInfo).at("date").kind(), Any::Kind::date);
    EXPECT_EQ((*got.userInfo).at("data").kind(), Any::Kind::data);
}

TEST_F(DBusTransport, ValuesThatAreNotPropertyListsStayBehind) {
    Any deep = Any::Array{};
    // Wraps the empty list often enough to pass the limit: the result is kDBusPropertyListMaxDepth
    // + 5 lists deep.
    for (int i = 0; i < kDBusPropertyListMaxDepth + 4; ++i) deep = Any::Array{deep};
    // Null, a plain object, malformed UTF-8 in a value or a key, and text with a zero byte can't
    // be sent. Each is left out by itself, without losing the rest of the dictionary.
    const Any::Dictionary info{
        {"null", Any()},
        {"object", std::make_shared<NSObject>()},
        {"badText", std::string("\xff\xfe")},
        {std::string("bad\xc3key"), 1},
        {"nul", std::string("a\0b", 3)},
        {"kept", 1},
        {"listWithNull", Any::Array{1, Any(), 2}},
        {"deep", deep},
    };
    auto message = named("Lossy");
    message.userInfo = info;
    exchange(message);
    ASSERT_TRUE(received_.at(0).userInfo);
    const auto& got = *received_.at(0).userInfo;
    EXPECT_EQ(got.count("null") + got.count("object") + got.count("badText") + got.count("nul"), 0u);
    EXPECT_EQ(got.count(std::string("bad\xc3key")), 0u);
    EXPECT_EQ(got.at("kept"), Any(1));
    // Inside a list the null is dropped and its neighbours close up, so positions can shift: 2
    // moves from index 2 to index 1.
    EXPECT_EQ(got.at("listWithNull"), Any(Any::Array{1, 2}));
    // The too-deep part is cut where the limit is reached, the rest arrives.
    int depth = 0;
    // Counts the lists that still contain something and stops at the first empty one. With a limit
    // of 3, eight nested lists would be sent, and the third would arrive empty, giving a depth of
    // 2.
    for (const Any* level = &got.at("deep"); level->asArray() && !level->asArray()->empty();
         level = &level->asArray()->front())
        ++depth;
    EXPECT_EQ(depth, kDBusPropertyListMaxDepth - 1);
}

TEST_F(DBusTransport, ForeignSendersOtherTypesAreWidenedOrSkipped) {
    // Another program may put integer widths and types of its own into the
    // variants: integers widen, paths read as texts, the rest is skipped.
    ASSERT_TRUE(poster_->emitSignal(
        DistributedNotificationWire::kPath, DistributedNotificationWire::kInterface, DistributedNotificationWire::kMember,
        [](sd_bus_message* m) {
            // The body is written by hand in the order read expects: string, boolean, string,
            // boolean, dictionary, then two unsigned integers. Each append runs only if the one
            // before succeeded, so the first error is what the filler returns.
            int r = sd_bus_message_append(m, "sbsb", "Foreign", 0, "", 1);
            if (r >= 0)
                r = sd_bus_message_append(m, "a{sv}", 8, "y", "y", 7, "n", "n", -3, "q", "q", 9, "i", "i", -100000, "u",
                                          "u", 4000000000u, "o", "o", "/a/b", "pair", "(ii)", 1, 2, "tagged", "(sd)",
                                          "other", 1.5);
            if (r >= 0) r = sd_bus_message_append(m, "uu", 0, 0);
            return r;
        }));
    ASSERT_TRUE(pumpUntil({poster_.get(), listener_.get()}, [&] { return received_.size() == 1; }));
    ASSERT_TRUE(received_[0].userInfo);
    // Six of the eight entries are left, as the two structures are skipped. 4000000000 doesn't fit
    // a signed 32-bit integer, so it shows that "u" is widened without turning negative.
    const Any::Dictionary expected{{"y", 7u}, {"n", -3}, {"q", 9u}, {"i", -100000}, {"u", 4000000000ull}, {"o", "/a/b"}};
    EXPECT_EQ(Any(*received_[0].userInfo), Any(expected));
    EXPECT_EQ(received_[0].userInfo->at("u").kind(), Any::Kind::unsignedInteger);
    EXPECT_EQ(received_[0].userInfo->at("n").kind(), Any::Kind::integer);
}

TEST_F(DBusTransport, AbsentObjectAndUserInfoStayAbsent) {
    exchange(named("Bare"));
    auto empty = named("EmptyInfo");
    // An empty text and an empty dictionary are values of their own and must not arrive as absent,
    // unlike the bare message before.
    empty.object = "";
    empty.userInfo = Any::Dictionary{};
    exchange(empty, 2);
    EXPECT_FALSE(received_[0].object);
    EXPECT_FALSE(received_[0].userInfo);
    EXPECT_EQ(received_[1].object, std::optional<std::string>(""));
    ASSERT_TRUE(received_[1].userInfo);
    EXPECT_TRUE(received_[1].userInfo->empty());
}

TEST_F(DBusTransport, OptionsAndPosterTravel) {
    auto message = named("Options");
    message.deliverImmediately = true;
    message.toAllSessions = true;
    // The poster's claimed id travels unchanged even though it isn't the real one; the bus's
    // answer is kept apart in senderUID.
    message.posterUID = 4242;
    exchange(message);
    EXPECT_TRUE(received_[0].deliverImmediately);
    EXPECT_TRUE(received_[0].toAllSessions);
    EXPECT_EQ(received_[0].posterUID, 4242u);
}

TEST_F(DBusTransport, SenderUserIdComesFromTheBus) {
    // The poster claims another user; the bus knows better.
    auto message = named("Who");
    // One more than the real id, so the claim is sure to be wrong.
    message.posterUID = geteuid() + 1;
    exchange(message);
    ASSERT_TRUE(received_[0].senderUID);
    EXPECT_EQ(*received_[0].senderUID, geteuid());
    // isFor prefers the id reported by the bus: going by the claim, the message would belong to
    // another user.
    EXPECT_TRUE(received_[0].isFor(geteuid()));
    // A connection name that isn't on the bus, and an empty one, give no user instead of a made-up
    // id.
    EXPECT_FALSE(listener_->unixUserOf(":1.999999"));
    EXPECT_FALSE(listener_->unixUserOf(""));
}

TEST_F(DBusTransport, MatchRuleLetsOnlyTheNotificationSignalThrough) {
    // A single string isn't the argument list of a notification, so any of these signals that gets
    // past the match rule shows up in foreign_.
    auto fill = [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "x"); };
    // The first three signals each differ from the real one in just one respect: member, path,
    // then interface. The match rule has to check all three to keep them out.
    ASSERT_TRUE(poster_->emitSignal(DistributedNotificationWire::kPath, DistributedNotificationWire::kInterface,
                                    "Other", fill));
    ASSERT_TRUE(poster_->emitSignal("/elsewhere", DistributedNotificationWire::kInterface,
                                    DistributedNotificationWire::kMember, fill));
    ASSERT_TRUE(poster_->emitSignal(DistributedNotificationWire::kPath, "org.example.Other",
                                    DistributedNotificationWire::kMember, fill));
    // Right interface, member and path but the wrong arguments: matched, then refused.
    ASSERT_TRUE(poster_->emitSignal(DistributedNotificationWire::kPath, DistributedNotificationWire::kInterface,
                                    DistributedNotificationWire::kMember, fill));
    // Sent last by the same connection, so once it arrives the four earlier signals have already
    // been dealt with.
    exchange(named("Ours"));
    EXPECT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0].name, "Ours");
    // Only the fourth signal reached the handler; a higher count would mean the match rule let
    // another one through.
    EXPECT_EQ(foreign_, 1);
}

TEST_F(DBusTransport, EachCallReadsABoundedNumberOfMessages) {
    constexpr std::size_t kSent = 200;
    constexpr std::size_t kLimit = 16;
    // Everything is sent before the listener reads, so a backlog much larger than the limit is
    // waiting. At 16 a call, 200 messages need at least 13 calls.
    for (std::size_t i = 0; i < kSent; ++i) ASSERT_TRUE(send(*poster_, named("Burst")));
    std::size_t most = 0;
    bool sawMore = false;
    // Ends the loop if messages go missing, so the test fails instead of hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received_.size() < kSent && std::chrono::steady_clock::now() < deadline) {
        // Messages already read into the connection do not show on the descriptor.
        if (!listener_->hasMorePending()) {
            // Sleeps until data comes, for at most 100 ms, to avoid spinning. The result isn't
            // needed, because processPending runs either way.
            pollfd fd{listener_->fileDescriptor(), POLLIN, 0};
            ::poll(&fd, 1, 100);
        }
        std::size_t before = received_.size();
        ASSERT_TRUE(listener_->processPending(kLimit));
        // Growth during this one call, which is what the limit restricts.
        most = std::max(most, received_.size() - before);
        sawMore = sawMore || listener_->hasMorePending();
    }
    EXPECT_EQ(received_.size(), kSent);
    EXPECT_LE(most, kLimit);
    // Shows that a call stopped at its limit with messages left over, and that the connection
    // reported them.
    EXPECT_TRUE(sawMore);
}

TEST_F(DBusTransport, SenderUserIdIsAskedWithoutWaitingInOrderPerSender) {
    // A second sender, so that order can be checked for each sender separately. The asker does its
    // own matching, and the fixture's listener isn't pumped here.
    auto other = DBusConnection::open(DBusConnection::Bus::system);
    auto asker = DBusConnection::open(DBusConnection::Bus::system);
    ASSERT_TRUE(other && asker);
    std::vector<std::string> order;
    std::vector<std::optional<uid_t>> users;
    ASSERT_TRUE(asker->addMatch(DistributedNotificationWire::matchRule(), [&](sd_bus_message* m) {
        auto message = DistributedNotificationWire::read(m);
        const char* sender = sd_bus_message_get_sender(m);
        if (!message || !sender) return;
        // The name is copied into the callback because message is gone by the time the answer
        // comes.
        asker->unixUserOfAsync(sender, [&, name = message->name](std::optional<uid_t> uid) {
            order.push_back(name);
            users.push_back(uid);
        });
    }));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(send(*poster_, named("P" + std::to_string(i))));
        ASSERT_TRUE(send(*other, named("O" + std::to_string(i))));
    }
    ASSERT_TRUE(pumpUntil({poster_.get(), other.get(), asker.get()}, [&] { return order.size() == 10; }));
    std::vector<std::string> fromPoster, fromOther;
    // Sorted by first letter before comparing: order is expected within one sender, while the two
    // senders may interleave in any way.
    for (const auto& name : order) (name[0] == 'P' ? fromPoster : fromOther).push_back(name);
    EXPECT_EQ(fromPoster, (std::vector<std::string>{"P0", "P1", "P2", "P3", "P4"}));
    EXPECT_EQ(fromOther, (std::vector<std::string>{"O0", "O1", "O2", "O3", "O4"}));
    // All the connections belong to this process, so each answer is the same user.
    for (const auto& uid : users) EXPECT_EQ(uid, std::optional<uid_t>(geteuid()));

    // An unknown sender is answered later, from processing, with none.
    bool answered = false;
    // Starts with a value, so finding it empty afterwards proves that the callback was given none.
    std::optional<uid_t> unknown = 0;
    asker->unixUserOfAsync(":1.999999", [&](std::optional<uid_t> uid) {
        answered = true;
        unknown = uid;
    });
    // Checked before any pumping: the callback must not run inside the asking call, even when the
    // answer is a failure.
    EXPECT_FALSE(answered);
    ASSERT_TRUE(pumpUntil({asker.get()}, [&] { return answered; }));
    EXPECT_FALSE(unknown);
}

TEST_F(DBusTransport, TheRunLoopReadsAFloodInBoundedTurns) {
    // The fixture's handler asks the bus synchronously, which reads further
    // signals into the connection where the descriptor does not show them:
    // later turns must still pick them up.
    constexpr std::size_t kSent = 300;
    // From here the run loop does the reading for listener_, in place of pumpUntil.
    DBusRunLoopSource source(listener_);
    for (std::size_t i = 0; i < kSent; ++i) ASSERT_TRUE(send(*poster_, named("Flood")));
    std::size_t most = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (received_.size() < kSent && std::chrono::steady_clock::now() < deadline) {
        std::size_t before = received_.size();
        // One turn, waiting at most 0.1 s. The counts around it measure how many messages a single
        // turn delivers, so a flood can't keep the loop from its other work.
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.1));
        most = std::max(most, received_.size() - before);
    }
    EXPECT_EQ(received_.size(), kSent);
    // A slice reads on the descriptor once and runs the main queue twice.
    EXPECT_LE(most, 3 * DBusConnection::kMessagesPerCall);
}

TEST(DistributedNotificationMessage, ReachesItsOwnUserOrEveryoneWhenToAllSessions) {
    // Without toAllSessions the receiver has to equal the sender reported by the bus, or the
    // poster's claim when there is no such report. With it, the ids don't matter.
    struct Case {
        bool toAllSessions;
        uid_t poster;
        std::optional<uid_t> sender;
        uid_t receiver;
        bool expected;
    } cases[] = {
        {false, 1000, 1000, 1000, true},   {false, 1000, 1000, 0, false},    {true, 1000, 1000, 0, true},
        {false, 0, 1000, 1000, true},      // the bus's answer outranks the claim
        {false, 1000, std::nullopt, 1000, true}, {false, 1000, std::nullopt, 0, false},
    };
    for (const auto& c : cases) {
        auto m = named("n");
        m.toAllSessions = c.toAllSessions;
        m.posterUID = c.poster;
        m.senderUID = c.sender;
        EXPECT_EQ(m.isFor(c.receiver), c.expected) << c.poster << " -> " << c.receiver;
    }
}

TEST(DBusConnection, NoBusGivesNoConnection) {
    zrtest::TempDir dir;
    // Both addresses lead nowhere, so neither kind of bus can be reached through the environment.
    zrtest::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", zrtest::unreachableBusAddress(dir).c_str());
    zrtest::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", zrtest::unreachableBusAddress(dir).c_str());
    // Failure shows as a null connection, not as an exception.
    EXPECT_FALSE(DBusConnection::open(DBusConnection::Bus::system));
    EXPECT_FALSE(DBusConnection::open(DBusConnection::Bus::session));
}

TEST(DBusPropertyList, StringValidity) {
    EXPECT_TRUE(DBusIsValidString(""));
    EXPECT_TRUE(DBusIsValidString("plain"));
    EXPECT_TRUE(DBusIsValidString("收到主app通知"));
    // The explicit length keeps the zero byte in the string; built from the bare literal it would
    // end after "a".
    EXPECT_FALSE(DBusIsValidString(std::string("a\0b", 3)));
    EXPECT_FALSE(DBusIsValidString("\xc3"));            // truncated sequence
    EXPECT_FALSE(DBusIsValidString("\xed\xa0\x80"));    // a surrogate
    EXPECT_FALSE(DBusIsValidString("\xef\xbf\xbf"));    // U+FFFF, a noncharacter
    // These two bytes would decode to 0x2F, a slash, which has a one-byte form; the longer
    // spelling is refused.
    EXPECT_FALSE(DBusIsValidString("\xc0\xaf"));        // overlong
}

}  // namespace
