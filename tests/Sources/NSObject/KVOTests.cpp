/*
 * Checks property observation: a setter stores a value, the change travels to the registered
 * observers, and an observer's handler receives the key path with the new and old values. Model
 * and Base describe their stored properties in static KVOClass records linked to the parent's,
 * which decide what kvo(true) observes and which key paths get through. The fixture's handler
 * collects the calls in a list that the tests inspect. Equal values are filtered out before the
 * handler, except for collections. The last tests cover threads, handlers that change the
 * registration, and observers that go away.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "NSObject/KVO.h"

namespace {

struct Change {
    std::string keyPath;
    Any newValue;
    Any oldValue;
};

// A value object whose equality is its number, not its identity.
class Number final : public NSObject {
public:
    explicit Number(int v) : value(v) {}
    // A null or differently typed object fails the cast and compares as unequal.
    bool isEqual(const NSObject* other) const override {
        auto* n = dynamic_cast<const Number*>(other);
        return n && n->value == value;
    }
    int value;
};

enum class Theme { light = 1, dark = 2 };

// The parent between KVO and the model: one stored property, c.
class Base : public KVO {
public:
    // The record is a function-local static: it is built once, on first use, and stays at one
    // address, so a subclass's record can point to it as its parent.
    static const KVOClass& kvoClass() {
        static const KVOClass cls{"Base", &KVO::kvoClass(), {"c"}};
        return cls;
    }
    // Each class with its own record must override this. Otherwise a Model would report Base's
    // record and its own properties would go unobserved.
    const KVOClass& dynamicClass() const override { return kvoClass(); }
    void setC(double v) { setStoredProperty("c", c_, v); }

private:
    double c_ = 0;
};

// Adds one property for each kind of value under test. A setter's key must match a name in the
// record below, or its changes are dropped.
class Model : public Base {
public:
    static const KVOClass& kvoClass() {
        // The empty name is there to be skipped when properties are listed. "wanted" has no setter
        // and is used by calling observeValue directly; "total" is left out on purpose, as the
        // derived value.
        static const KVOClass cls{"Model", &Base::kvoClass(), {"a", "b", "", "tags", "numbers", "options", "theme",
                                                               "number", "nickname", "wanted"}};
        return cls;
    }
    const KVOClass& dynamicClass() const override { return kvoClass(); }
    // Forwards to getAllProperties so that a test can list the properties of a record without an
    // object.
    static std::vector<std::string> properties(const KVOClass& cls) { return getAllProperties(cls); }

    void setA(int v) { setStoredProperty("a", a_, v); }
    void setB(std::string v) { setStoredProperty("b", b_, std::move(v)); }
    void setTags(std::vector<std::string> v) { setStoredProperty("tags", tags_, std::move(v)); }
    void setNumbers(std::set<int> v) { setStoredProperty("numbers", numbers_, std::move(v)); }
    void setOptions(std::map<std::string, int> v) { setStoredProperty("options", options_, std::move(v)); }
    void setTheme(Theme v) { setStoredProperty("theme", theme_, v); }
    void setNumber(std::shared_ptr<Number> v) { setStoredProperty("number", number_, std::move(v)); }
    void setNickname(std::optional<std::string> v) { setStoredProperty("nickname", nickname_, std::move(v)); }
    // A derived value that other code may choose to observe.
    void setTotal(int v) {
        // The old value is saved before the assignment because didChangeValue needs both, and
        // there is no setStoredProperty here to do it.
        int old = total_;
        total_ = v;
        didChangeValue("total", Any(old), Any(v));
    }

private:
    int a_ = 0;
    std::string b_;
    std::vector<std::string> tags_;
    std::set<int> numbers_;
    std::map<std::string, int> options_;
    Theme theme_ = Theme::light;
    std::shared_ptr<Number> number_;
    std::optional<std::string> nickname_;
    int total_ = 0;
};

class KVOTest : public ::testing::Test {
protected:
    // Installs the handler but does not turn observation on; each test does that itself, so it can
    // set starting values unrecorded.
    void SetUp() override {
        model->setKvoHandler([this](const std::string& keyPath, const Any& newValue, const Any& oldValue) {
            changes.push_back({keyPath, newValue, oldValue});
        });
    }
    std::shared_ptr<Model> model = std::make_shared<Model>();
    std::vector<Change> changes;
};

TEST_F(KVOTest, PropertiesRunFromTheClassUpToButNotIncludingNSObject) {
    // A class's own names come first in declared order, then its parent's, which puts "c" last.
    // The empty name is missing.
    EXPECT_EQ(Model::properties(Model::kvoClass()),
              (std::vector<std::string>{"a", "b", "tags", "numbers", "options", "theme", "number", "nickname",
                                        "wanted", "c"}));
    EXPECT_EQ(Model::properties(Base::kvoClass()), std::vector<std::string>{"c"});
    EXPECT_TRUE(Model::properties(KVO::kvoClass()).empty());
    EXPECT_TRUE(Model::properties(KVOClass::nsObject()).empty());
}

TEST_F(KVOTest, ObservationIsOffUntilTurnedOn) {
    model->setA(1);
    EXPECT_TRUE(changes.empty());
    model->kvo(true);
    model->setA(2);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].keyPath, "a");
    EXPECT_EQ(changes[0].newValue, Any(2));
    // The assignment made while observation was off was still stored, so it appears as the old
    // value.
    EXPECT_EQ(changes[0].oldValue, Any(1));
}

TEST_F(KVOTest, InheritedPropertiesAreObservedToo) {
    model->kvo(true);
    model->setC(1.5);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].keyPath, "c");
    EXPECT_EQ(changes[0].newValue, Any(1.5));
    EXPECT_EQ(changes[0].oldValue, Any(0.0));
}

TEST_F(KVOTest, EqualValuesDoNotCallTheHandler) {
    model->setA(5);
    model->setB("x");
    model->setTheme(Theme::dark);
    model->kvo(true);
    model->setA(5);
    model->setB("x");
    model->setTheme(Theme::dark);
    // The nickname starts out absent, so assigning no value is an assignment of an equal value
    // too.
    model->setNickname(std::nullopt);
    EXPECT_TRUE(changes.empty());
}

TEST_F(KVOTest, EqualObjectsDoNotCallTheHandlerButDifferentOnesDo) {
    model->setNumber(std::make_shared<Number>(7));
    model->kvo(true);
    // A second object with the same number: comparing pointers would report a change, comparing
    // with isEqual does not.
    model->setNumber(std::make_shared<Number>(7));
    EXPECT_TRUE(changes.empty());
    model->setNumber(std::make_shared<Number>(8));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].newValue.asObject<Number>()->value, 8);
    EXPECT_EQ(changes[0].oldValue.asObject<Number>()->value, 7);
}

TEST_F(KVOTest, CollectionsAlwaysCountAsChanged) {
    model->setTags({"x", "y"});
    model->setNumbers({1, 2});
    model->setOptions({{"k", 1}});
    model->kvo(true);
    model->setTags({"x", "y"});
    model->setNumbers({1, 2});
    model->setOptions({{"k", 1}});
    // The contents are the same as before, yet each of the three assignments is reported;
    // collections are not compared.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[0].keyPath, "tags");
    // Stops the test before the next line dereferences a null pointer, should the value not be an
    // array.
    ASSERT_NE(changes[0].newValue.asArray(), nullptr);
    EXPECT_EQ(*changes[0].newValue.asArray(), (AnyArray{Any("x"), Any("y")}));
    EXPECT_EQ(changes[1].keyPath, "numbers");
    EXPECT_EQ(changes[2].keyPath, "options");
    ASSERT_NE(changes[2].newValue.asDictionary(), nullptr);
    EXPECT_EQ(changes[2].newValue["k"], Any(1));
}

TEST_F(KVOTest, AbsentValuesCompareAsAbsent) {
    model->kvo(true);
    model->setNickname(std::string("neo"));
    model->setNickname(std::nullopt);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].oldValue.isNull());
    EXPECT_EQ(changes[0].newValue, Any("neo"));
    EXPECT_TRUE(changes[1].newValue.isNull());
    EXPECT_EQ(changes[1].oldValue, Any("neo"));
}

TEST_F(KVOTest, EnumerationsTravelAsTheirRawValues) {
    model->kvo(true);
    model->setTheme(Theme::dark);
    ASSERT_EQ(changes.size(), 1u);
    // The enumerators arrive as the integers 2 and 1, so a handler needs no knowledge of the Theme
    // type.
    EXPECT_EQ(changes[0].newValue, Any(2));
    EXPECT_EQ(changes[0].oldValue, Any(1));
}

TEST_F(KVOTest, TurningOnTwiceCallsTheHandlerTwiceAndOffRemovesOneRegistration) {
    model->kvo(true);
    model->kvo(true);
    model->setA(1);
    // Registrations add up: two calls for the first change, one more after a single removal makes
    // 3, and none after the second. The assigned values differ each time, so the equality filter
    // plays no part.
    EXPECT_EQ(changes.size(), 2u);
    model->kvo(false);
    model->setA(2);
    EXPECT_EQ(changes.size(), 3u);
    model->kvo(false);
    model->setA(3);
    EXPECT_EQ(changes.size(), 3u);
}

TEST_F(KVOTest, TurningOffWhenNotOnIsHarmless) {
    // An unmatched removal leaves no debt behind: the single kvo(true) below still gives exactly
    // one call.
    model->kvo(false);
    model->setA(1);
    model->kvo(true);
    model->setA(2);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(KVOTest, KeyPathsThatAreNotStoredPropertiesAreDropped) {
    model->kvo(true);
    // Other code registers the model for a derived value.
    model->addObserver(*model, "total", NSKeyValueObservingOptions::new_ | NSKeyValueObservingOptions::old, nullptr);
    // The model is registered for this key and the value does change, 0 to 10; it is dropped
    // because "total" is not among the declared properties.
    model->setTotal(10);
    EXPECT_TRUE(changes.empty());
    // A declared property nobody registered for is not reported either.
    NSKeyValueChangeDictionary change{{NSKeyValueChangeKey::newKey, Any(1)}, {NSKeyValueChangeKey::oldKey, Any(2)}};
    // The dictionary holds two different values, so the silence here comes from the key path,
    // first absent and then undeclared, and not from equality.
    model->observeValue(std::nullopt, model.get(), change, nullptr);
    model->observeValue(std::string("total"), model.get(), change, nullptr);
    EXPECT_TRUE(changes.empty());
}

TEST_F(KVOTest, TheChangeCallbackReadsTheDictionary) {
    // Calls the callback directly, so no registration is needed and only its reading of the
    // dictionary is at work.
    model->observeValue(std::string("wanted"), model.get(), std::nullopt, nullptr);
    EXPECT_TRUE(changes.empty());  // no dictionary: both absent, the same
    // A dictionary without an old entry reads as an absent old value, which differs from "on" and
    // so is reported.
    model->observeValue(std::string("wanted"), model.get(),
                        NSKeyValueChangeDictionary{{NSKeyValueChangeKey::newKey, Any("on")}}, nullptr);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].keyPath, "wanted");
    EXPECT_EQ(changes[0].newValue, Any("on"));
    EXPECT_TRUE(changes[0].oldValue.isNull());
}

TEST_F(KVOTest, WithoutHandlerChangesAreDropped) {
    // Removes the handler that SetUp installed; the change below then has a registration but
    // nobody to call.
    model->setKvoHandler(nullptr);
    EXPECT_FALSE(model->kvoHandler());
    model->kvo(true);
    model->setA(1);
    EXPECT_TRUE(changes.empty());
}

// A subclass may supply its handler through the overridable getter.
class Overriding : public Model {
public:
    Handler kvoHandler() const override {
        return [this](const std::string& keyPath, const Any&, const Any&) { seen.push_back(keyPath); };
    }
    // Mutable because the getter is const, and so the lambda it returns sees this object as const.
    mutable std::vector<std::string> seen;
};

// No handler is ever set on this object, so the call can only have come through the override.
TEST_F(KVOTest, TheHandlerIsReadThroughTheOverridableGetter) {
    auto o = std::make_shared<Overriding>();
    o->kvo(true);
    o->setB("z");
    EXPECT_EQ(o->seen, std::vector<std::string>{"b"});
}

TEST_F(KVOTest, TheHandlerRunsOnTheAssigningThread) {
    std::thread::id handlerThread;
    model->setKvoHandler([&](const std::string&, const Any&, const Any&) { handlerThread = std::this_thread::get_id(); });
    model->kvo(true);
    std::thread::id assigningThread;
    std::thread worker([&] {
        assigningThread = std::this_thread::get_id();
        model->setA(9);
    });
    // Joining first makes both thread ids readable here without a race. Had the handler not run,
    // its id would still be the empty one and differ.
    worker.join();
    EXPECT_EQ(handlerThread, assigningThread);
}

TEST_F(KVOTest, AHandlerMayTurnObservationOffWhileCalled) {
    model->setKvoHandler([this](const std::string& keyPath, const Any&, const Any&) {
        changes.push_back({keyPath, {}, {}});
        // Removes the registration while its own notification is being delivered, so delivery must
        // cope with the list changing under it. The second assignment then finds no observer.
        model->kvo(false);
    });
    model->kvo(true);
    model->setA(1);
    model->setA(2);
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(KVOTest, AnObserverThatHasGoneIsSkipped) {
    auto watcher = std::make_shared<Model>();
    int calls = 0;
    watcher->setKvoHandler([&](const std::string&, const Any&, const Any&) { ++calls; });
    model->addObserver(*watcher, "a", NSKeyValueObservingOptions::new_ | NSKeyValueObservingOptions::old, nullptr);
    model->setA(1);
    EXPECT_EQ(calls, 1);
    // Lets the watcher go with its registration still in place; the next change must pass over it
    // rather than call a dead object.
    watcher.reset();
    model->setA(2);
    EXPECT_EQ(calls, 1);
}

TEST_F(KVOTest, TheHandlerMayBeReplacedWhileAnotherThreadAssigns) {
    model->kvo(true);
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::thread replacer([&] {
        for (int i = 0; i < 5000; ++i) {
            // Each handler owns a heap string and reads it when called, so a handler destroyed
            // during its call would be likely to show up as a crash or a missing count.
            auto tag = std::make_shared<std::string>(32, 'x');
            model->setKvoHandler([&calls, tag](const std::string&, const Any&, const Any&) {
                if (tag->size() == 32) ++calls;
            });
        }
        done = true;
    });
    // Counting up from the stored 0 makes each assignment a real change, so each must reach
    // exactly one handler.
    int assigned = 0;
    while (!done) model->setA(++assigned);
    replacer.join();
    // Early calls may still go to the fixture's handler and land in changes; the rest are counted
    // in calls. Together they must equal the assignments, with none lost or doubled during a
    // replacement.
    EXPECT_EQ(calls.load() + static_cast<int>(changes.size()), assigned);
}

}  // namespace
