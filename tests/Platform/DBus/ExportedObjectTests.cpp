// Method calls between two connections of a private bus: an exported
// object's methods, properties and introspection, calls that are cancelled
// or answered with errors, removable matches and name ownership.

#include <gtest/gtest.h>

#include "Foundation/DBusConnection.h"
#include "Foundation/DBusExportedObject.h"
#include "ConnectionPump.h"
#include "PrivateBus.h"

namespace {

using zrtest::pumpUntil;

// Serves a counter object on one connection and calls it from another, both on one private session
// bus and in one thread. SetUp describes the object's methods, properties and signal as a table of
// handlers and takes its bus name; the tests then use call, or the client directly, and pump both
// connections until an answer is in. The handlers work on the fixture's total_, so a test can set
// it or read it without going through the bus.
class ExportedObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.running()) << bus_.error();
        service_ = DBusConnection::open(DBusConnection::Bus::session);
        client_ = DBusConnection::open(DBusConnection::Bus::session);
        ASSERT_TRUE(service_ && client_);
        // For each interface the table lists methods (name, input and output signature, handler),
        // properties (name, type, getter) and signals (name, type). The handlers capture the
        // fixture.
        object_ = DBusExportedObject::create(
            service_, "/org/example/Counter",
            {{"org.example.Counter",
              {{"Add", "i", "i",
                [this](sd_bus_message* call) {
                    std::int32_t by = 0;
                    sd_bus_message_read(call, "i", &by);
                    // Refused before total_ is touched, so a failed call leaves the counter as it
                    // was.
                    if (by < 0) return DBusMethodResult::error("org.example.Error.Negative", "no going back");
                    total_ += by;
                    DBusMethodResult result;
                    // The reply is written when fill runs, and it reads total_ at that moment
                    // instead of a copy taken here.
                    result.fill = [this](sd_bus_message* m) { return sd_bus_message_append(m, "i", total_); };
                    return result;
                }}},
              {{"Total", "i", [this](sd_bus_message* m) { return sd_bus_message_append(m, "i", total_); }},
               {"Name", "s", [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "counter"); }}},
              {{"Changed", "i"}}}});
        ASSERT_TRUE(object_);
        // The name has to be owned before a test runs, since the client addresses the object by
        // it.
        ASSERT_EQ(service_->acquireName("org.example.Counter"), DBusConnection::NameResult::owned);
    }

    struct Outcome {
        bool answered = false;
        std::string error;
        // Stays at -1 when no number was read, so a failed call can't pass for a total of zero.
        std::int32_t value = -1;
        std::string text;
    };
    Outcome call(const std::string& interface, const std::string& member, const DBusConnection::MessageFiller& fill,
                 const char* replyType) {
        Outcome out;
        auto pending = client_->callMethodAsync(
            "org.example.Counter", "/org/example/Counter", interface, member, fill,
            [&](sd_bus_message* reply, const std::string& error, const std::string&) {
                out.answered = true;
                out.error = error;
                // With no reply, or when the test only wants the error, value and text keep their
                // defaults.
                if (!reply || !replyType) return;
                if (std::string(replyType) == "i") sd_bus_message_read(reply, "i", &out.value);
                // "vi" is this helper's own tag for an integer inside a variant, as Properties.Get
                // returns it.
                if (std::string(replyType) == "vi") sd_bus_message_read(reply, "v", "i", &out.value);
                if (std::string(replyType) == "s") {
                    // The text belongs to the reply message, so it is copied into the outcome
                    // while the reply is still there.
                    const char* t = nullptr;
                    sd_bus_message_read(reply, "s", &t);
                    out.text = t ? t : "";
                }
            });
        EXPECT_TRUE(pending);
        // Both ends live in this thread. A call that simply blocked would wait for a service that
        // never gets its turn, so both connections are pumped together.
        EXPECT_TRUE(pumpUntil({service_.get(), client_.get()}, [&] { return out.answered; }));
        return out;
    }

    zrtest::PrivateBus bus_{false, true};
    std::shared_ptr<DBusConnection> service_, client_;
    std::unique_ptr<DBusExportedObject> object_;
    std::int32_t total_ = 0;
};

TEST_F(ExportedObject, MethodsAnswerWithValuesOrErrors) {
    auto add = [](std::int32_t by) { return [by](sd_bus_message* m) { return sd_bus_message_append(m, "i", by); }; };
    // The calls add up: 0 + 5 gives 5, then 5 + 2 gives 7.
    EXPECT_EQ(call("org.example.Counter", "Add", add(5), "i").value, 5);
    EXPECT_EQ(call("org.example.Counter", "Add", add(2), "i").value, 7);
    EXPECT_EQ(call("org.example.Counter", "Add", add(-1), "i").error, "org.example.Error.Negative");
    // An empty filler sends no arguments, which doesn't fit the declared "i", so the call is
    // refused without reaching the handler's sum.
    EXPECT_EQ(call("org.example.Counter", "Add", {}, "i").error, "org.freedesktop.DBus.Error.InvalidArgs");
    EXPECT_EQ(call("org.example.Counter", "Subtract", add(1), "i").error, "org.freedesktop.DBus.Error.UnknownMethod");
    EXPECT_EQ(call("org.example.Other", "Add", add(1), "i").error, "org.freedesktop.DBus.Error.UnknownInterface");
    // None of the four refused calls changed the counter.
    EXPECT_EQ(total_, 7);
}

TEST_F(ExportedObject, PropertiesAndIntrospectionComeFromTheDescription) {
    // Set directly, to show that the getter reads the current value.
    total_ = 42;
    auto get = [](const char* name) {
        return [name](sd_bus_message* m) { return sd_bus_message_append(m, "ss", "org.example.Counter", name); };
    };
    EXPECT_EQ(call("org.freedesktop.DBus.Properties", "Get", get("Total"), "vi").value, 42);
    EXPECT_EQ(call("org.freedesktop.DBus.Properties", "Get", get("Nope"), nullptr).error,
              "org.freedesktop.DBus.Error.UnknownProperty");
    // Properties have only a getter, so setting one is answered with an error.
    EXPECT_EQ(call("org.freedesktop.DBus.Properties", "Set", [](sd_bus_message* m) {
                  return sd_bus_message_append(m, "ssv", "org.example.Counter", "Total", "i", 1);
              }, nullptr).error,
              "org.freedesktop.DBus.Error.PropertyReadOnly");
    std::size_t properties = 0;
    bool answered = false;
    auto pending = client_->callMethodAsync(
        "org.example.Counter", "/org/example/Counter", "org.freedesktop.DBus.Properties", "GetAll",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "s", "org.example.Counter"); },
        [&](sd_bus_message* reply, const std::string&, const std::string&) {
            answered = true;
            // The reply is an array of key and variant pairs. Entering it lets the loop skip one
            // pair at a time until none is left.
            if (!reply || sd_bus_message_enter_container(reply, 'a', "{sv}") < 0) return;
            while (sd_bus_message_skip(reply, "{sv}") > 0) ++properties;
        });
    ASSERT_TRUE(pumpUntil({service_.get(), client_.get()}, [&] { return answered; }));
    // "Total" and "Name", the two properties in the table.
    EXPECT_EQ(properties, 2u);
    std::string xml = call("org.freedesktop.DBus.Introspectable", "Introspect", {}, "s").text;
    for (const char* part : {"<interface name=\"org.example.Counter\">", "<method name=\"Add\">",
                             "<arg type=\"i\" direction=\"in\"/>", "<property name=\"Total\" type=\"i\" access=\"read\"/>",
                             "<signal name=\"Changed\">"})
        EXPECT_NE(xml.find(part), std::string::npos) << part;
}

TEST_F(ExportedObject, ACancelledCallGetsNoAnswer) {
    int answers = 0;
    auto pending = client_->callMethodAsync(
        "org.example.Counter", "/org/example/Counter", "org.example.Counter", "Add",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 1); },
        [&](sd_bus_message*, const std::string&, const std::string&) { ++answers; });
    ASSERT_TRUE(pending);
    // Cancelling drops the answer, not the request: the service still gets the call, and total_
    // reaches 1 below.
    pending->cancel();
    ASSERT_TRUE(pumpUntil({service_.get(), client_.get()}, [&] { return total_ == 1; }));
    int turns = 0;
    // The condition only counts, and turns true on its 21st check. That gives a stray answer time
    // to arrive before the zero is asserted.
    pumpUntil({service_.get(), client_.get()}, [&] { return ++turns > 20; });
    EXPECT_EQ(answers, 0);
}

TEST_F(ExportedObject, ARemovedMatchHearsNothingMore) {
    int heard = 0;
    int id = client_->addRemovableMatch("type='signal',interface='org.example.Counter',member='Changed'",
                                        [&](sd_bus_message*) { ++heard; });
    // A negative id means the match wasn't added.
    ASSERT_GE(id, 0);
    ASSERT_TRUE(object_->emitSignal("org.example.Counter", "Changed",
                                    [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 1); }));
    // Proves that the match works first; otherwise the silence after removal would show nothing.
    ASSERT_TRUE(pumpUntil({service_.get(), client_.get()}, [&] { return heard == 1; }));
    client_->removeMatch(id);
    object_->emitSignal("org.example.Counter", "Changed", [](sd_bus_message* m) { return sd_bus_message_append(m, "i", 2); });
    int sent = 0;
    // Pumps for 21 checks so that the second signal would be heard if the match were still in
    // place.
    pumpUntil({service_.get(), client_.get()}, [&] { return ++sent > 20; });
    EXPECT_EQ(heard, 1);
}

TEST_F(ExportedObject, ANameHeldElsewhereIsToldApart) {
    EXPECT_EQ(client_->acquireName("org.example.Counter"), DBusConnection::NameResult::takenByOther);
    // Asking again for a name the connection already holds reports it as owned, not as an error.
    EXPECT_EQ(service_->acquireName("org.example.Counter"), DBusConnection::NameResult::owned);
    EXPECT_TRUE(service_->releaseName("org.example.Counter"));
    EXPECT_EQ(client_->acquireName("org.example.Counter"), DBusConnection::NameResult::owned);
}

TEST_F(ExportedObject, AWaitingCallSeesTheErrorOfAMissingService) {
    std::string error;
    // A blocking call works here because the bus itself answers for a name nobody owns, so no
    // service has to be pumped.
    EXPECT_FALSE(client_->callMethod("org.example.Missing", "/", "org.example.X", "Y", {}, nullptr, &error));
    EXPECT_EQ(error, "org.freedesktop.DBus.Error.ServiceUnknown");
}

}  // namespace
