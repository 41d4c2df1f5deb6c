#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <chrono>
#include <thread>

#include "Foundation/NSAppleEventDescriptor.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSUserScriptTask.h"
#include "Support/TestSupport.h"

namespace {

NSAppleEventDescriptorPtr handlerCall(const std::string& name, std::vector<NSAppleEventDescriptorPtr> items) {
    auto list = NSAppleEventDescriptor::listDescriptor();
    for (auto& item : items) list->insertDescriptor(item, 0);
    auto event = NSAppleEventDescriptor::appleEventWithEventClass(kASAppleScriptSuite, kASSubroutineEvent, nullptr,
                                                                  kAutoGenerateReturnID, kAnyTransactionID);
    event->setParamDescriptor(NSAppleEventDescriptor::descriptorWithString(name), keyASSubroutineName);
    event->setParamDescriptor(list, keyDirectObject);
    return event;
}

class Scripts : public ::testing::Test {
protected:
    Scripts() {
        NSUserAppleScriptTask::setLimits({});
        folder = NSFileManager::defaultManager()->URLForDirectory(NSApplicationScriptsDirectory, NSUserDomainMask,
                                                                  nullptr, true, nullptr);
    }
    ~Scripts() override { NSUserAppleScriptTask::setLimits({}); }
    std::string script(const std::string& name, const std::string& body) {
        std::string path = folder->path() + "/" + name;
        zrtest::writeFile(path, "#!/bin/sh\n" + body, 0755);
        return path;
    }
    // Runs the task and waits (on the real clock: it is a real process).
    std::pair<NSAppleEventDescriptorPtr, NSErrorPtr> run(const std::shared_ptr<NSUserAppleScriptTask>& task,
                                                          const NSAppleEventDescriptorPtr& event) {
        std::atomic<bool> done{false};
        std::pair<NSAppleEventDescriptorPtr, NSErrorPtr> outcome;
        task->executeWithAppleEvent(event, [&](NSAppleEventDescriptorPtr r, NSErrorPtr e) {
            outcome = {r, e};
            done = true;
        });
        for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(done);
        return outcome;
    }

    zrtest::TempDir dir;
    zrtest::ScopedEnv data_{"XDG_DATA_HOME", (dir / "data").c_str()};
    NSURLPtr folder;
};

TEST_F(Scripts, TheScriptsFolderIsTheApplicationsOwnUnderTheDataFolder) {
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->path().rfind(dir / "data/Application Scripts/", 0), 0u);
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(folder->path()));
}

TEST_F(Scripts, AHandlerCallArrivesAsOneJSONArgumentWithKindsKept) {
    const std::string path = script("echo.scpt", "printf '%s' \"$#:$1\" > \"$0.args\"\necho '\"done\"'\n");
    auto task = NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(path, false), nullptr);
    ASSERT_TRUE(task);
    auto event = handlerCall("greet", {NSAppleEventDescriptor::descriptorWithString("a \"b\" $(c)"),
                                       NSAppleEventDescriptor::descriptorWithInt32(7),
                                       NSAppleEventDescriptor::descriptorWithBoolean(true),
                                       NSAppleEventDescriptor::descriptorWithDouble(2.5),
                                       NSAppleEventDescriptor::descriptorWithDate(NSDate::dateWithTimeIntervalSince1970(86400)),
                                       NSAppleEventDescriptor::descriptorWithFileURL(NSURL::fileURLWithPath("/tmp/x y", false))});
    auto [result, error] = run(task, event);
    EXPECT_FALSE(error);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stringValue(), "done");
    EXPECT_EQ(zrtest::readFile(path + ".args"),
              R"js(1:{"handler":"greet","parameters":["a \"b\" $(c)",7,true,2.5,{"date":86400.0},{"file":"/tmp/x y"}]})js");
}

TEST_F(Scripts, AWholeRunGetsNoArgument) {
    const std::string path = script("whole.scpt", "echo \"$#\"\n");
    auto task = NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(path, false), nullptr);
    ASSERT_TRUE(task);
    auto [result, error] = run(task, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->int32Value(), 0);
}

TEST_F(Scripts, OutputBecomesTheMatchingDescriptor) {
    struct Case {
        std::string output;
        DescType type;
    } cases[] = {{"42", typeSInt32}, {"true", typeBoolean}, {"1.5", typeIEEE64BitFloatingPoint},
                 {"\"text\"", typeUnicodeText}, {"plain words", typeUnicodeText}, {"[1,\"a\"]", typeAEList},
                 {"{\"date\": 10}", typeLongDateTime}, {"{\"file\": \"/a\"}", typeFileURL}, {"null", typeNull}};
    for (const auto& c : cases) {
        auto d = ScriptResultDescriptor(c.output + "\n");
        ASSERT_TRUE(d) << c.output;
        EXPECT_EQ(d->descriptorType(), c.type) << c.output;
    }
    EXPECT_FALSE(ScriptResultDescriptor(""));
    EXPECT_EQ(ScriptResultDescriptor("[1,\"a\"]")->descriptorAtIndex(2)->stringValue(), "a");
}

TEST_F(Scripts, FailuresTimeoutsAndFloodsAreErrors) {
    NSUserAppleScriptTask::setLimits({0.5, 4096});
    struct Case {
        std::string body, text;
    } cases[] = {{"echo 'it broke' >&2\nexit 3\n", "it broke"},
                 {"exec sleep 5\n", "The script did not finish in time."},
                 {"head -c 100000 /dev/zero\n", "The script's output was too large."},
                 {"kill -9 $$\n", "The script was ended by signal 9."}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = script("fail" + std::to_string(n++) + ".scpt", c.body);
        auto task = NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(path, false), nullptr);
        ASSERT_TRUE(task);
        auto [result, error] = run(task, nullptr);
        EXPECT_FALSE(result);
        ASSERT_TRUE(error) << c.body;
        EXPECT_EQ(error->localizedDescription(), c.text);
    }
}

TEST_F(Scripts, TasksRunOnlyExecutablesInTheScriptsFolder) {
    const std::string inside = script("ok.scpt", "true\n");
    zrtest::writeFile(folder->path() + "/plain.scpt", "#!/bin/sh\ntrue\n", 0644);
    zrtest::writeFile(dir / "outside.scpt", "#!/bin/sh\ntrue\n", 0755);
    std::filesystem::create_symlink(dir / "outside.scpt", folder->path() + "/link.scpt");
    EXPECT_TRUE(NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(inside, false), nullptr));
    for (const std::string& path : {folder->path() + "/plain.scpt", dir / "outside.scpt", folder->path() + "/link.scpt",
                                    folder->path() + "/missing.scpt", folder->path() + "/../x.scpt"}) {
        NSErrorPtr error;
        EXPECT_FALSE(NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(path, false), &error)) << path;
        EXPECT_TRUE(error) << path;
    }
}

TEST_F(Scripts, InProcessScriptsReportThroughTheirErrorDictionary) {
    zrtest::writeFile(dir / "bundle.scpt", "#!/bin/sh\necho \"$1\"\nexit 2\n", 0755);
    AnyDictionary info;
    EXPECT_FALSE(NSAppleScript::initWithContentsOfURL(NSURL::fileURLWithPath(dir / "none.scpt", false), &info));
    EXPECT_TRUE(info.count(NSAppleScriptErrorMessage));
    auto script = NSAppleScript::initWithContentsOfURL(NSURL::fileURLWithPath(dir / "bundle.scpt", false), &info);
    ASSERT_TRUE(script);
    info.clear();
    EXPECT_FALSE(script->executeAppleEvent(handlerCall("h", {}), &info));
    EXPECT_EQ(*info[NSAppleScriptErrorNumber].asInteger(), 2);
}

TEST(AppleEventDescriptors, ListsInsertByPositionAndAppendBeyond) {
    auto list = NSAppleEventDescriptor::listDescriptor();
    list->insertDescriptor(NSAppleEventDescriptor::descriptorWithString("b"), 1);
    list->insertDescriptor(NSAppleEventDescriptor::descriptorWithString("a"), 1);
    list->insertDescriptor(NSAppleEventDescriptor::descriptorWithString("d"), 9);
    list->insertDescriptor(NSAppleEventDescriptor::descriptorWithString("c"), 3);
    ASSERT_EQ(list->numberOfItems(), 4);
    std::string order;
    for (int i = 1; i <= 4; ++i) order += *list->descriptorAtIndex(i)->stringValue();
    EXPECT_EQ(order, "abcd");
    EXPECT_FALSE(list->descriptorAtIndex(0));
    EXPECT_FALSE(list->descriptorAtIndex(5));
}

}  // namespace
