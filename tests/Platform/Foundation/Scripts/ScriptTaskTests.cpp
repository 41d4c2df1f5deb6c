/*
 * Tests that run real shell scripts through NSUserAppleScriptTask and NSAppleScript and check the
 * descriptors and errors that come back. The fixture points XDG_DATA_HOME at a temporary directory
 * before it asks for the scripts folder, so the files a test writes land where a task accepts
 * them. A typical test writes a script, makes a task from it and hands it to run(), which turns
 * the asynchronous completion into a returned pair of result and error. The run limits are shared
 * static state, so the fixture resets them before and after each test. ScriptResultDescriptor,
 * which reads a script's output, is also tested directly, without a process.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "Foundation/NSAppleEventDescriptor.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSUserScriptTask.h"
#include "Support/TestSupport.h"

namespace {

// Builds the event for calling a handler by name: the name goes under keyASSubroutineName and the
// parameters, as one list, under the direct object. An empty vector still sends a list, with
// nothing in it.
NSAppleEventDescriptorPtr handlerCall(const std::string& name, std::vector<NSAppleEventDescriptorPtr> items) {
    auto list = NSAppleEventDescriptor::listDescriptor();
    // Position 0 adds at the end, so the parameters keep their order. Position 1 would put each
    // new item before the earlier ones and reverse them.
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
        // The limits outlive a single task, so a test that shortened them to half a second would
        // otherwise affect the tests after it.
        NSUserAppleScriptTask::setLimits({});
        folder = NSFileManager::defaultManager()->URLForDirectory(NSApplicationScriptsDirectory, NSUserDomainMask,
                                                                  nullptr, true, nullptr);
    }
    ~Scripts() override { NSUserAppleScriptTask::setLimits({}); }
    // Writes an executable shell script into the scripts folder and returns its full path. The
    // interpreter line is added here, so `body` holds commands only. Mode 0755 matters: a file
    // without execute permission is refused when the task is made.
    std::string script(const std::string& name, const std::string& body) {
        std::string path = folder->path() + "/" + name;
        zrtest::writeFile(path, "#!/bin/sh\n" + body, 0755);
        return path;
    }
    // Runs the task and waits (on the real clock: it is a real process), at
    // most 20 seconds; a run still going then fails the test.
    std::pair<NSAppleEventDescriptorPtr, NSErrorPtr> run(const std::shared_ptr<NSUserAppleScriptTask>& task,
                                                          const NSAppleEventDescriptorPtr& event) {
        // `lock` guards `value`, and `done` tells the waiting test that it was set. An empty
        // `value` means the handler has not been called yet.
        struct Outcome {
            std::mutex lock;
            std::condition_variable done;
            std::optional<std::pair<NSAppleEventDescriptorPtr, NSErrorPtr>> value;
        };
        // Shared with the handler, which may come after a failed wait.
        auto outcome = std::make_shared<Outcome>();
        task->executeWithAppleEvent(event, [outcome](NSAppleEventDescriptorPtr r, NSErrorPtr e) {
            std::lock_guard lock(outcome->lock);
            outcome->value = std::make_pair(r, e);
            outcome->done.notify_all();
        });
        // Taken only after the task was started: the handler needs the same lock, so holding it
        // during the call above would block a handler that is called at once.
        std::unique_lock lock(outcome->lock);
        // The predicate is tested before the first sleep, so a handler that has already finished
        // is not missed, and it is tested again after each wakeup. The lock is held again when the
        // wait returns, which makes reading `value` below sound.
        bool done = outcome->done.wait_for(lock, std::chrono::seconds(20), [&] { return outcome->value.has_value(); });
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one
        // to return. After a timeout the caller gets two null pointers.
        EXPECT_TRUE(done);
        return done ? *outcome->value : std::pair<NSAppleEventDescriptorPtr, NSErrorPtr>{};
    }
    // Writes the script and makes a task for it in one step. The error is dropped, so callers must
    // check the returned pointer before they use it.
    std::shared_ptr<NSUserAppleScriptTask> task(const std::string& name, const std::string& body) {
        return NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(script(name, body), false), nullptr);
    }

    // The order of these members counts: data_ is built from dir, and both are ready before the
    // constructor's body asks for the folder. With data_ set any later, the folder would be looked
    // up under the user's real data directory.
    zrtest::TempDir dir;
    zrtest::ScopedEnv data_{"XDG_DATA_HOME", (dir / "data").c_str()};
    NSURLPtr folder;
};

TEST_F(Scripts, TheScriptsFolderIsTheApplicationsOwnUnderTheDataFolder) {
    ASSERT_TRUE(folder);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The last part of the path is left open.
    EXPECT_EQ(folder->path().rfind(dir / "data/Application Scripts/", 0), 0u);
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(folder->path()));
}

TEST_F(Scripts, AHandlerCallArrivesAsOneJSONArgumentWithKindsKept) {
    // The script records its argument count and first argument in a file named after itself, then
    // prints a JSON text as its result. The format '%s' keeps printf from interpreting backslashes
    // in the argument.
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
    // The leading 1 is the argument count, so six parameters still travel as one argument. The
    // quotes and $(c) arrive unexpanded, numbers and the boolean stay bare, and the date and the
    // file are wrapped in one-key objects that tell them from a plain number or text.
    EXPECT_EQ(zrtest::readFile(path + ".args"),
              R"js(1:{"handler":"greet","parameters":["a \"b\" $(c)",7,true,2.5,{"date":86400.0},{"file":"/tmp/x y"}]})js");
}

// Without an event the script gets no argument at all, not an empty one: $# prints 0, which is
// then read back as an integer.
TEST_F(Scripts, AWholeRunGetsNoArgument) {
    const std::string path = script("whole.scpt", "echo \"$#\"\n");
    auto task = NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(path, false), nullptr);
    ASSERT_TRUE(task);
    auto [result, error] = run(task, nullptr);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->int32Value(), 0);
}

// Output that parses as JSON takes the descriptor type of its value, and the one-key date and file
// objects are recognised as well. Output that does not parse, such as plain words, becomes text.
TEST_F(Scripts, OutputBecomesTheMatchingDescriptor) {
    struct Case {
        std::string output;
        DescType type;
    } cases[] = {{"42", typeSInt32}, {"true", typeBoolean}, {"1.5", typeIEEE64BitFloatingPoint},
                 {"\"text\"", typeUnicodeText}, {"plain words", typeUnicodeText}, {"[1,\"a\"]", typeAEList},
                 {"{\"date\": 10}", typeLongDateTime}, {"{\"file\": \"/a\"}", typeFileURL}, {"null", typeNull}};
    for (const auto& c : cases) {
        // The newline stands for the one echo leaves at the end of its output, which must not
        // change the type.
        auto d = ScriptResultDescriptor(c.output + "\n");
        ASSERT_TRUE(d) << c.output;
        EXPECT_EQ(d->descriptorType(), c.type) << c.output;
    }
    EXPECT_FALSE(ScriptResultDescriptor(""));
    // Positions count from 1, so 2 is the second item.
    EXPECT_EQ(ScriptResultDescriptor("[1,\"a\"]")->descriptorAtIndex(2)->stringValue(), "a");
}

TEST_F(Scripts, FailuresTimeoutsAndFloodsAreErrors) {
    // Half a second and 4096 bytes: sleep 5 passes the first limit and the 100000 bytes from head
    // pass the second.
    NSUserAppleScriptTask::setLimits({0.5, 4096});
    // `text` is the exact error description expected. For a failing exit it is what the script
    // wrote to standard error, without the final newline; for the other cases it is a fixed
    // message. In the second body exec replaces the shell, so sleep is the script's own process,
    // and in the last one the shell kills itself through $$.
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

// The file must be executable and must really lie in the scripts folder. The refused paths are a
// file with mode 0644, one outside the folder, a link inside that leads outside, a missing file
// and a path that climbs out with "..".
TEST_F(Scripts, TasksRunOnlyExecutablesInTheScriptsFolder) {
    const std::string inside = script("ok.scpt", "true\n");
    zrtest::writeFile(folder->path() + "/plain.scpt", "#!/bin/sh\ntrue\n", 0644);
    zrtest::writeFile(dir / "outside.scpt", "#!/bin/sh\ntrue\n", 0755);
    std::filesystem::create_symlink(dir / "outside.scpt", folder->path() + "/link.scpt");
    EXPECT_TRUE(NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(inside, false), nullptr));
    for (const std::string& path : {folder->path() + "/plain.scpt", dir / "outside.scpt", folder->path() + "/link.scpt",
                                    folder->path() + "/missing.scpt", folder->path() + "/../x.scpt"}) {
        NSErrorPtr error;
        // The refusal comes when the task is made, before anything runs, and each one carries an
        // error.
        EXPECT_FALSE(NSUserAppleScriptTask::initWithURL(NSURL::fileURLWithPath(path, false), &error)) << path;
        EXPECT_TRUE(error) << path;
    }
}

// NSAppleScript accepts a file outside the scripts folder, unlike the tasks above, and reports
// failures as dictionary entries. A missing file fails at loading, a failing script at execution.
TEST_F(Scripts, InProcessScriptsReportThroughTheirErrorDictionary) {
    zrtest::writeFile(dir / "bundle.scpt", "#!/bin/sh\necho \"$1\"\nexit 2\n", 0755);
    AnyDictionary info;
    EXPECT_FALSE(NSAppleScript::initWithContentsOfURL(NSURL::fileURLWithPath(dir / "none.scpt", false), &info));
    EXPECT_TRUE(info.count(NSAppleScriptErrorMessage));
    auto script = NSAppleScript::initWithContentsOfURL(NSURL::fileURLWithPath(dir / "bundle.scpt", false), &info);
    ASSERT_TRUE(script);
    // The failed load above left its entries here; clearing them makes sure the number checked
    // below comes from the execution.
    info.clear();
    EXPECT_FALSE(script->executeAppleEvent(handlerCall("h", {}), &info));
    // The error number is the script's exit status.
    EXPECT_EQ(*info[NSAppleScriptErrorNumber].asInteger(), 2);
}

// True once `pid` has ended (gone, or dead and not yet reaped by whoever
// inherited it), looking for at most five seconds.
bool ends(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        // Signal 0 delivers nothing and only asks whether the process exists. Only ESRCH counts as
        // gone, since EPERM would mean that it is there but belongs to someone else.
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself contain spaces or a parenthesis,
        // so the last one is sought. The state letter is two places on: in "123 (sleep) Z 1" the
        // parenthesis is at 10 and the Z at 12. If the file has vanished the line is empty, and
        // the next round finds the process gone.
        std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Reads a process id that a script wrote with echo; the newline after the digits is ignored. An
// empty file gives 0, which callers must not pass to kill, where 0 means the caller's own process
// group.
pid_t pidIn(const std::string& path) {
    std::string text = zrtest::readFile(path);
    return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

std::string repeated(int count, const std::string& piece) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

// The depth counts the containers and not the 1 inside them: nested(2, "[", "]") is "[[1]]".
std::string nested(int depth, const std::string& open, const std::string& close) {
    return repeated(depth, open) + "1" + repeated(depth, close);
}

// Only JSON is refused for its depth, and before it is walked; text with
// brackets in it is text, however many.
TEST_F(Scripts, OnlyJSONNestedTooDeeplyIsRefused) {
    enum class Outcome { refused, text, list, object };
    // Arrays and objects count towards the same depth, so one list around
    // kScriptResultMaximumDepth objects is one level too many. Exactly the maximum is accepted. A
    // single missing closing bracket makes the output invalid as JSON, and it is then text and no
    // longer refused.
    struct Case {
        std::string output;
        Outcome outcome;
    } cases[] = {
        {nested(100000, "{\"a\":", "}"), Outcome::refused},
        {nested(100000, "[", "]"), Outcome::refused},
        {nested(kScriptResultMaximumDepth + 1, "[", "]"), Outcome::refused},
        {nested(kScriptResultMaximumDepth + 1, "{\"a\":", "}"), Outcome::refused},
        {"[1, " + nested(kScriptResultMaximumDepth, "{\"a\":", "}") + "]", Outcome::refused},
        {nested(kScriptResultMaximumDepth, "{\"a\":", "}"), Outcome::object},
        {nested(kScriptResultMaximumDepth, "[", "]"), Outcome::list},
        // Not JSON: text, whatever its brackets.
        {repeated(kScriptResultMaximumDepth + 1, "[") + "not json", Outcome::text},
        {"log: " + repeated(70, "{"), Outcome::text},
        {repeated(100000, "["), Outcome::text},
        {nested(kScriptResultMaximumDepth + 1, "[", "]") + " and more", Outcome::text},
        {repeated(kScriptResultMaximumDepth + 1, "[") + "1" + repeated(kScriptResultMaximumDepth, "]"), Outcome::text},
        // Brackets inside texts are text.
        {"\"" + std::string(1000, '[') + "\\\"{\"", Outcome::text},
        {"[\"" + std::string(1000, '{') + "\"]", Outcome::list},
    };
    for (const auto& c : cases) {
        // Some outputs are hundreds of kilobytes long, so a failure message shows only the first
        // 80 characters.
        SCOPED_TRACE(c.output.substr(0, 80));
        std::string failure;
        auto descriptor = ScriptResultDescriptor(c.output, &failure);
        // The message is set only for a refusal; otherwise it stays as it was, empty.
        EXPECT_EQ(failure, c.outcome == Outcome::refused ? kScriptResultTooDeepMessage : "");
        switch (c.outcome) {
        case Outcome::refused: EXPECT_FALSE(descriptor); break;
        case Outcome::text:
            ASSERT_TRUE(descriptor);
            EXPECT_EQ(descriptor->descriptorType(), typeUnicodeText);
            break;
        case Outcome::list:
            ASSERT_TRUE(descriptor);
            EXPECT_EQ(descriptor->descriptorType(), typeAEList);
            break;
        case Outcome::object:
            // An object other than a date or a file is its JSON text.
            ASSERT_TRUE(descriptor);
            EXPECT_EQ(descriptor->stringValue(), c.output);
            break;
        }
    }
    // A JSON text loses its quotes, while plain text loses only its final newline.
    EXPECT_EQ(ScriptResultDescriptor("\"" + std::string(3, '[') + "\"")->stringValue(), "[[[");
    const std::string log = "log: " + repeated(70, "{");
    EXPECT_EQ(ScriptResultDescriptor(log + "\n")->stringValue(), log);
}

// The default limits apply here, so the output passes the size check and fails for its depth. The
// pipelines print one bracket per line and tr joins them into a single line. The same message must
// come through both the task's error and the in-process error dictionary.
TEST_F(Scripts, AScriptPrintingDeeplyNestedJSONGetsAnError) {
    // 600 kilobytes, inside the output cap.
    auto printer = task("deep.scpt",
                        "yes '{\"a\":' | head -n 100000 | tr -d '\\n'\necho 1\nyes '}' | head -n 100000 | tr -d "
                        "'\\n'\necho\n");
    ASSERT_TRUE(printer);
    auto [result, error] = run(printer, nullptr);
    EXPECT_FALSE(result);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->localizedDescription(), kScriptResultTooDeepMessage);
    // This output has no value in the middle: the innermost brackets form an empty list, so it is
    // still valid JSON. The file may lie outside the scripts folder because NSAppleScript runs it.
    zrtest::writeFile(dir / "deep.scpt",
                      "#!/bin/sh\n" + std::string("yes '[' | head -n 100000 | tr -d '\\n'\n"
                                                  "yes ']' | head -n 100000 | tr -d '\\n'\n"),
                      0755);
    AnyDictionary info;
    auto inProcess = NSAppleScript::initWithContentsOfURL(NSURL::fileURLWithPath(dir / "deep.scpt", false), &info);
    ASSERT_TRUE(inProcess);
    EXPECT_FALSE(inProcess->executeAppleEvent(nullptr, &info));
    EXPECT_EQ(*info[NSAppleScriptErrorMessage].asString(), kScriptResultTooDeepMessage);
}

// The words before the braces rule out JSON, so the whole path from process to descriptor must
// hand them over as text, without the newline of the last echo.
TEST_F(Scripts, AScriptPrintingTextWithManyBracketsGetsTheText) {
    auto printer = task("brackets.scpt", "printf 'log: '\nyes '{' | head -n 70 | tr -d '\\n'\necho\n");
    ASSERT_TRUE(printer);
    auto [result, error] = run(printer, nullptr);
    EXPECT_FALSE(error) << (error ? error->localizedDescription() : "");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stringValue(), "log: " + repeated(70, "{"));
}

TEST_F(Scripts, TheTimeLimitCoversTheWholeRun) {
    NSUserAppleScriptTask::setLimits({0.5, 4096});
    // Outputs closed at once, or still held by a child: either way the
    // script runs past its limit, and it and its children are ended.
    const char* bodies[] = {"exec >/dev/null 2>&1\necho $$ > \"$0.child\"\nsleep 30\n",
                            "exec >/dev/null 2>&1\nsleep 30 &\necho $! > \"$0.child\"\nwait\n",
                            "sleep 30 &\necho $! > \"$0.child\"\nwait\n"};
    int n = 0;
    for (const char* body : bodies) {
        const std::string name = "long" + std::to_string(n++) + ".scpt";
        auto long_ = task(name, body);
        ASSERT_TRUE(long_);
        auto [result, error] = run(long_, nullptr);
        EXPECT_FALSE(result) << body;
        ASSERT_TRUE(error) << body;
        EXPECT_EQ(error->localizedDescription(), "The script did not finish in time.") << body;
        pid_t child = pidIn(folder->path() + "/" + name + ".child");
        ASSERT_GT(child, 0) << body;
        // The sleeps last 30 seconds and ends() looks for five, so a process found gone was ended
        // and did not simply finish.
        EXPECT_TRUE(ends(child)) << body;
    }
}

// The run ends with the script's own exit, not with the end of its output. Waiting for the output
// to close would reach the five-second limit, as the sleep holds it for 30. The child left behind
// is ended too.
TEST_F(Scripts, AScriptIsDoneWhenItExitsWhateverItLeftBehind) {
    NSUserAppleScriptTask::setLimits({5, 4096});
    // A child left running in the background still holds the output.
    auto leaving = task("leaves.scpt", "sleep 30 &\necho $! > \"$0.child\"\necho '\"done\"'\n");
    ASSERT_TRUE(leaving);
    auto [result, error] = run(leaving, nullptr);
    // The message is evaluated only if the check fails, and then error is not null.
    EXPECT_FALSE(error) << error->localizedDescription();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stringValue(), "done");
    pid_t child = pidIn(folder->path() + "/leaves.scpt.child");
    ASSERT_GT(child, 0);
    EXPECT_TRUE(ends(child));
}

// setsid moves the helper to a session and process group of its own, out of reach of a signal sent
// to the script's group.
TEST_F(Scripts, AHelperThatLeftTheGroupDoesNotHoldTheRun) {
    NSUserAppleScriptTask::setLimits({5, 4096});
    // It left on purpose and is not followed, but the run ends with the script.
    auto leaving = task("escapes.scpt", "setsid sleep 30 &\necho $! > \"$0.child\"\necho '\"done\"'\n");
    ASSERT_TRUE(leaving);
    auto [result, error] = run(leaving, nullptr);
    pid_t child = pidIn(folder->path() + "/escapes.scpt.child");
    // Comes before the checks, since a failing ASSERT returns at once and would leave the helper
    // running. The test for a positive id keeps kill from signalling the test's own group.
    if (child > 0) ::kill(child, SIGKILL);  // the test's own leftover
    EXPECT_FALSE(error) << error->localizedDescription();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->stringValue(), "done");
}

// Positions count from 1, and one past the end appends. The list grows as b, then ab, then abd (9
// is beyond the end), then abcd, as 3 puts c before d. Reading at 0 or past the last item gives
// null.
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
