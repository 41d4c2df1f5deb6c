/*
 * Checks how helper scripts are found, installed and run, inside and outside the app sandbox, with
 * dialogs and panels answered by the tests. The fixture replaces alerts and the folder panel with
 * hooks that read the `answers` and `picks` queues and record what was shown. A test fills the
 * queues, calls `runScript`, `install` or `askInstall`, and turns the main run loop until the
 * completion or a heads-up panel appears. It then compares the files, the recorded alerts and
 * requests, the captured console output and the panels over the key window. The handler event
 * tests need none of this and inspect the built descriptors directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <sstream>

#include "AppKit/FileChooserPortal.h"
#include "AppKit/NSAlert.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSRunLoop.h"
#include "Platform/DBus/support/MainLoopWait.h"
#include "Support/TestSupport.h"
#include "ZrAppleScript/ZrAppleScript.h"
#include "ZrAppleScript/ZrAppleScriptEvent.h"
#include "ZrHud/ZrHud.h"
#include "AppKit/NSWindow.h"
#include "AppKit/NSTextField.h"

namespace {

namespace fs = std::filesystem;

// Notes.app carries the scripts; the user's scripts folder is in a private
// data folder; alerts answer from a queue (first button when empty) and the
// panel with the folder the test names.
class Scripts : public ::testing::Test {
protected:
    Scripts() {
        zrtest::writeFile(dir / "Notes.app/Contents/Info.plist",
                          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                          "<string>com.example.notes</string></dict></plist>");
        // Prints its argument count inside quotes, as an AppleScript string literal. With one
        // argument the output is "hello 1" with the quotes, and the tests read it back as a string
        // without them.
        bundled("greet.scpt", "#!/bin/sh\necho \"\\\"hello $#\\\"\"\n");
        bundled("second.scpt", "#!/bin/sh\necho second\n");
        NSBundle::setMainBundlePath(dir / "Notes.app");
        // Replaces the real dialog, so nothing blocks. The text is recorded before the answer is
        // taken from the queue, which lets tests check both the wording and the number of
        // questions.
        NSAlert::setResponder([this](NSAlert& alert) {
            alerts.push_back(alert.informativeText());
            NSModalResponse answer = answers.empty() ? NSAlertFirstButtonReturn : answers.front();
            if (!answers.empty()) answers.pop_front();
            return answer;
        });
        // An empty queue and a queued empty string both count as cancelling the panel. Any other
        // entry is returned as the chosen folder.
        FileChooserPortal::setAnswerHook([this](const FileChooserRequest& request) {
            requests.push_back(request);
            FileChooserAnswer answer;
            std::string pick = picks.empty() ? std::string() : picks.front();
            if (!picks.empty()) picks.pop_front();
            answer.result = pick.empty() ? FileChooserAnswer::Result::cancelled : FileChooserAnswer::Result::chosen;
            if (!pick.empty()) answer.urls.push_back(NSURL::fileURLWithPath(pick, true));
            return answer;
        });
    }
    ~Scripts() override {
        // The alert and panel hooks capture `this`, so they have to be removed before the fixture
        // is gone. The console buffer must also go back before `out_`, which it writes to, is
        // destroyed.
        ZrHud::hideAll(window);
        window->orderOut();
        NSAlert::setResponder({});
        FileChooserPortal::setAnswerHook(nullptr);
        NSBundle::setMainBundlePath(std::nullopt);
        std::cout.rdbuf(old_);
    }
    void bundled(const std::string& name, const std::string& body) {
        zrtest::writeFile(dir / "Notes.app/Contents/Resources/" + name, body, 0755);
    }
    std::string folder() { return ZrAppleScript::scriptsDirectory()->path(); }
    // The heads-up panels over the key window: their texts, with "✓ " or
    // "✗ " for a success or error image.
    std::vector<std::string> huds() {
        std::vector<std::string> shown;
        // A heads-up panel sits two levels down: the key window's child is a background window,
        // and the panel is a child of that.
        for (const auto& background : window->childWindows())
            for (const auto& child : background->childWindows())
                if (auto hud = std::dynamic_pointer_cast<ZrHud>(child)) {
                    std::string mark = hud->hudView()->viewWithTag(ZrHud::kSuccessTag)  ? "✓ "
                                       : hud->hudView()->viewWithTag(ZrHud::kErrorTag) ? "✗ "
                                                                                         : "";
                    shown.push_back(mark + hud->textLabel()->stringValue());
                }
        return shown;
    }
    std::string output() const { return out_.str(); }
    // Runs the script and waits for the completion on the main queue.
    std::optional<std::pair<NSAppleEventDescriptorPtr, NSErrorPtr>> run(const std::string& name,
                                                                         std::optional<std::string> handler) {
        // The completion writes into this local, so it suits only calls that do complete. Tests
        // that expect no completion call `runScript` themselves. An empty result means that the
        // wait ended without an answer.
        std::optional<std::pair<NSAppleEventDescriptorPtr, NSErrorPtr>> outcome;
        // One argument is passed every time, which is why handler calls report a count of 1.
        ZrAppleScript::runScript(name, handler, std::vector<Any>{Any("x")},
                                 [&](NSAppleEventDescriptorPtr r, NSErrorPtr e) { outcome.emplace(r, e); });
        zrtest::runMainUntil([&] { return outcome.has_value(); });
        return outcome;
    }

    zrtest::TempDir dir;
    // Made key at once because the heads-up panels attach to the key window, and `huds` looks for
    // them only under this one.
    std::shared_ptr<NSWindow> window = [] {
        auto w = NSWindow::create({{100, 100}, {400, 300}}, NSWindowStyleMaskTitled);
        w->makeKeyAndOrderFront();
        return w;
    }();
    std::deque<NSModalResponse> answers;
    std::deque<std::string> picks;
    std::vector<std::string> alerts;
    std::vector<FileChooserRequest> requests;

private:
    zrtest::ScopedEnv data_{"XDG_DATA_HOME", (dir / "data").c_str()};
    zrtest::ScopedEnv config_{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    zrtest::ScopedEnv lang_{"LANG", "en_US.UTF-8"};
    zrtest::ScopedEnv resources_{"ZR_RESOURCE_PATH", (zrtest::binaryDir() + "/bin").c_str()};
    // Null leaves the variable unset, so the plain fixture counts as running outside the sandbox
    // even if the host sets it.
    zrtest::ScopedEnv sandbox_{"APP_SANDBOX_CONTAINER_ID", nullptr};
    std::ostringstream out_;
    // Initialising this member is what redirects the console. It has to come after `out_`, whose
    // buffer it installs, and it keeps the previous buffer for the destructor.
    std::streambuf* old_ = std::cout.rdbuf(out_.rdbuf());
};

TEST(HandlerEvents, LayoutOfAHandlerCall) {
    auto event = makeHandlerEvent("count", std::vector<Any>{Any("text"), Any(7), Any(NSDate::dateWithTimeIntervalSince1970(5)),
                                                            Any(NSURL::fileURLWithPath("/tmp/a", false))});
    ASSERT_TRUE(event);
    // Apple event codes are four ASCII characters packed into 32 bits. The bytes 61 73 63 72 spell
    // 'ascr' and 70 73 62 72 spell 'psbr', the class and id of a subroutine call.
    EXPECT_EQ(event->eventClass(), 0x61736372u);
    EXPECT_EQ(event->eventID(), 0x70736272u);
    EXPECT_EQ(event->returnID(), -1);
    EXPECT_EQ(event->transactionID(), 0);
    ASSERT_TRUE(event->target());
    EXPECT_EQ(event->target()->descriptorType(), 0x70736e20u);
    // A process serial number is a high and a low half. The pair 0, 2 is the fixed value that
    // means the current process.
    const std::uint32_t psn[2] = {0, 2};
    EXPECT_EQ(event->target()->data().vector(), NSData(psn, sizeof psn).vector());
    EXPECT_EQ(event->paramDescriptorForKeyword(0x736e616d)->stringValue(), "count");
    // The four hyphens '----' are the keyword of the direct object, which holds the handler's
    // arguments as a list.
    auto list = event->paramDescriptorForKeyword(0x2d2d2d2d);
    ASSERT_EQ(list->numberOfItems(), 4);
    const DescType kinds[] = {typeUnicodeText, typeSInt32, typeLongDateTime, typeFileURL};
    // Descriptor lists count from 1, so array index `i` is compared with item `i + 1`.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list->descriptorAtIndex(i + 1)->descriptorType(), kinds[i]) << i;
    EXPECT_EQ(list->descriptorAtIndex(2)->int32Value(), 7);
}

TEST(HandlerEvents, BooleansAndRealsKeepTheirKindsAndOthersAreSkipped) {
    // The dictionary has no matching descriptor and is left out without leaving a gap. Five values
    // give four items, and "after" moves up from fourth to third.
    auto event = makeHandlerEvent("h", std::vector<Any>{Any(true), Any(2.5), Any(AnyDictionary{}), Any("after"),
                                                        Any(5000000000LL)});
    auto list = event->paramDescriptorForKeyword(keyDirectObject);
    ASSERT_EQ(list->numberOfItems(), 4);
    EXPECT_EQ(list->descriptorAtIndex(1)->descriptorType(), typeBoolean);
    EXPECT_DOUBLE_EQ(list->descriptorAtIndex(2)->doubleValue(), 2.5);
    EXPECT_EQ(list->descriptorAtIndex(3)->stringValue(), "after");
    // 5000000000 does not fit into 32 bits. The value is held at the upper limit, where cutting
    // off the high bits would give 705032704.
    EXPECT_EQ(list->descriptorAtIndex(4)->int32Value(), 2147483647);
    // Without a handler name, null or empty, there is no event at all. A missing argument list is
    // different: the event exists and carries an empty list.
    EXPECT_FALSE(makeHandlerEvent(std::nullopt, std::nullopt));
    EXPECT_FALSE(makeHandlerEvent("", std::vector<Any>{Any(1)}));
    EXPECT_EQ(makeHandlerEvent("h", std::nullopt)->paramDescriptorForKeyword(keyDirectObject)->numberOfItems(), 0);
}

TEST_F(Scripts, OutsideTheSandboxBundledScriptsRunOnABackgroundQueue) {
    // The extension is optional, and both spellings reach the same bundled file.
    for (const char* name : {"greet", "greet.scpt"}) {
        auto outcome = run(name, "hello");
        ASSERT_TRUE(outcome) << name;
        ASSERT_TRUE(outcome->first) << name;
        EXPECT_EQ(outcome->first->stringValue(), "hello 1");
        EXPECT_FALSE(outcome->second);
    }
    auto whole = run("greet", "");
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->first);  // no handler: nothing runs here
    // A script that does not exist still completes, with neither a result nor an error, so a
    // caller cannot learn the reason from the error.
    auto missing = run("absent", "hello");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->first);
    EXPECT_FALSE(missing->second);
}

class SandboxedScripts : public Scripts {
protected:
    // Constructed after the base fixture has unset the same variable, so this value wins. It is
    // also destroyed first, so the two settings unwind in the right order.
    zrtest::ScopedEnv sandbox{"APP_SANDBOX_CONTAINER_ID", "com.example.notes"};
};

TEST_F(SandboxedScripts, AnInstalledScriptRunsOutOfProcessWholeOrByHandler) {
    // This body differs from the bundled greet, which prints a text. A bare number in the result
    // therefore shows that the installed copy ran.
    zrtest::writeFile(folder() + "/greet.scpt", "#!/bin/sh\necho \"$#\"\n", 0755);
    auto whole = run("greet", "");
    ASSERT_TRUE(whole && whole->first);
    EXPECT_EQ(whole->first->int32Value(), 0);  // the whole script: no argument
    auto call = run("greet.scpt", "hello");
    ASSERT_TRUE(call && call->first);
    EXPECT_EQ(call->first->int32Value(), 1);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(SandboxedScripts, AMissingScriptIsInstalledAfterAskingThenRun) {
    // No alert answer is queued, so the question gets its first button and the install goes ahead.
    // The panel then picks the right folder, the file is copied and the original request runs.
    picks = {folder()};
    auto outcome = run("greet", "hello");
    ASSERT_TRUE(outcome && outcome->first);
    EXPECT_EQ(outcome->first->stringValue(), "hello 1");
    EXPECT_EQ(alerts, std::vector<std::string>{"This feature needs a helper script. Install it into the scripts folder first."});
    EXPECT_TRUE(ZrAppleScript::isInstalled("greet.scpt"));
    EXPECT_EQ(huds(), std::vector<std::string>{"✓ Installed"});
}

TEST_F(SandboxedScripts, AFailedInstallIsAnnouncedTwiceAndRunsNothing) {
    picks = {""};
    bool called = false;
    ZrAppleScript::runScript("greet", "hello", std::nullopt, [&](NSAppleEventDescriptorPtr, NSErrorPtr) { called = true; });
    // The completion is not called on this path, so the wait watches for the two panels instead.
    // The empty pick has cancelled the folder panel.
    zrtest::runMainUntil([&] { return huds().size() == 2; });
    EXPECT_EQ(huds(), (std::vector<std::string>{"✗ Installation failed", "✗ Installation failed"}));
    EXPECT_FALSE(called);
}

TEST_F(SandboxedScripts, DecliningTheInstallEndsWithoutACompletion) {
    answers = {NSAlertSecondButtonReturn};
    bool called = false;
    ZrAppleScript::runScript("greet", "hello", std::nullopt, [&](NSAppleEventDescriptorPtr, NSErrorPtr) { called = true; });
    // These turns give a wrongly queued completion the chance to run before its absence is
    // checked.
    for (int i = 0; i < 5; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    EXPECT_FALSE(called);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(requests.empty());
}

TEST_F(SandboxedScripts, AScriptThatCannotBeATaskReportsWithoutACompletion) {
    // Without the execute bit the script counts as installed, so there is no install question, but
    // no task can be created for it.
    zrtest::writeFile(folder() + "/greet.scpt", "not executable", 0644);
    bool called = false;
    ZrAppleScript::runScript("greet", "hello", std::nullopt, [&](NSAppleEventDescriptorPtr, NSErrorPtr) { called = true; });
    for (int i = 0; i < 5; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    EXPECT_FALSE(called);
    // `rfind` with position 0 tests for a prefix: it returns 0 only if the output starts with this
    // text. The rest of the message is left open.
    EXPECT_EQ(output().rfind("Create apple script task error: ", 0), 0u) << output();
    EXPECT_EQ(huds(), std::vector<std::string>{"✗ Could not start the script"});
}

TEST_F(Scripts, NamesThatAreNotPlainFileNamesAreRefused) {
    for (const char* name : {"", ".", "..", "../greet.scpt", "a/b"})
        EXPECT_FALSE(ZrAppleScript::isInstalled(name)) << name;
    EXPECT_TRUE(zr::detail::isValidScriptName("greet.scpt"));
    // The explicit length of 3 keeps the zero byte in the string. Built from the literal alone it
    // would end at "a" and pass as a valid name.
    EXPECT_FALSE(zr::detail::isValidScriptName(std::string("a\0b", 3)));
    // The right folder is picked here, so the refusal can only come from the script's name.
    picks = {folder()};
    std::optional<bool> installed;
    ZrAppleScript::install(std::vector<std::string>{"../greet.scpt"}, [&](bool ok) { installed = ok; });
    zrtest::runMainUntil([&] { return installed.has_value(); });
    EXPECT_EQ(installed, false);
    // This is one level above the scripts folder, where "../greet.scpt" would have landed had the
    // name simply been joined to it.
    EXPECT_FALSE(fs::exists(dir / "data/Application Scripts/greet.scpt"));
}

TEST_F(Scripts, OnlyTheScriptsFolderCanBeChosen) {
    const std::string scripts = folder();
    auto& delegate = *ZrAppleScript::shared();
    // The directory flag of the URL must not matter, so the same path is accepted both ways. The
    // parent is refused even when it is written as the scripts folder followed by "..".
    EXPECT_TRUE(delegate.shouldEnable(NSURL::fileURLWithPath(scripts, true)));
    EXPECT_TRUE(delegate.shouldEnable(NSURL::fileURLWithPath(scripts, false)));
    EXPECT_FALSE(delegate.shouldEnable(NSURL::fileURLWithPath(scripts + "/..", true)));
    EXPECT_FALSE(delegate.shouldEnable(NSURL::fileURLWithPath(dir.path(), true)));
}

TEST_F(Scripts, InstallingCopiesOverWhatIsThereWithoutFollowingLinks) {
    const std::string scripts = folder();
    zrtest::writeFile(scripts + "/greet.scpt", "old", 0644);
    zrtest::writeFile(dir / "victim", "keep");
    // A copy that wrote through this link would overwrite `victim`. The link itself has to be
    // replaced by a regular file, and `victim` must still read "keep".
    fs::create_symlink(dir / "victim", scripts + "/second.scpt");
    picks = {scripts};
    std::optional<bool> installed;
    ZrAppleScript::install(std::vector<std::string>{"greet.scpt", "second.scpt"}, [&](bool ok) { installed = ok; });
    zrtest::runMainUntil([&] { return installed.has_value(); });
    EXPECT_EQ(installed, true);
    EXPECT_EQ(zrtest::readFile(scripts + "/greet.scpt"), zrtest::readFile(dir / "Notes.app/Contents/Resources/greet.scpt"));
    EXPECT_FALSE(fs::is_symlink(scripts + "/second.scpt"));
    EXPECT_EQ(zrtest::readFile(dir / "victim"), "keep");
    EXPECT_TRUE(ZrAppleScript::isInstalled("second.scpt"));
    // Both scripts are handled by a single panel, which opens at the scripts folder so that the
    // user only has to confirm it.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].directory);
    EXPECT_EQ(requests[0].currentFolder, scripts);
    EXPECT_EQ(requests[0].acceptLabel, "Install Script");
}

TEST_F(Scripts, AMissingResourceFailsTheInstallButTheOthersAreCopied) {
    picks = {folder()};
    std::optional<bool> installed;
    // The absent script comes first on purpose: the second one being installed shows that the loop
    // goes on after a failure. One failure is enough to make the overall answer false.
    ZrAppleScript::install(std::vector<std::string>{"absent.scpt", "second.scpt"}, [&](bool ok) { installed = ok; });
    zrtest::runMainUntil([&] { return installed.has_value(); });
    EXPECT_EQ(installed, false);
    EXPECT_TRUE(ZrAppleScript::isInstalled("second.scpt"));
}

TEST_F(Scripts, ACopyThatFailsIsReportedAndTheRestStillCopied) {
    fs::create_directories(folder() + "/greet.scpt/inside");  // a folder cannot be replaced by the copy
    picks = {folder()};
    std::optional<bool> installed;
    ZrAppleScript::install(std::vector<std::string>{"greet.scpt", "second.scpt"}, [&](bool ok) { installed = ok; });
    zrtest::runMainUntil([&] { return installed.has_value(); });
    EXPECT_EQ(installed, false);
    const std::string lines = output();
    EXPECT_EQ(lines.rfind("Failed to copy greet.scpt: ", 0), 0u) << lines;
    // Exactly one line of output means that only the blocked copy was reported and the second
    // script went through without a message.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
    EXPECT_TRUE(fs::is_regular_file(folder() + "/second.scpt"));
}

TEST_F(Scripts, CancellingThePanelReportsAndAnswersFalse) {
    picks = {""};
    std::optional<bool> installed;
    ZrAppleScript::install("greet.scpt", [&](bool ok) { installed = ok; });
    zrtest::runMainUntil([&] { return installed.has_value(); });
    EXPECT_EQ(installed, false);
    EXPECT_EQ(output(), "User cancel install scripts\n");
}

TEST_F(Scripts, AnotherFolderOffersToChooseAgain) {
    // The first pick is the wrong folder and raises an alert. Its default answer opens the panel
    // again, and the second pick is right, giving one alert and two requests.
    picks = {dir.path(), folder()};
    std::optional<bool> installed;
    ZrAppleScript::install("greet.scpt", [&](bool ok) { installed = ok; });
    zrtest::runMainUntil([&] { return installed.has_value(); });
    EXPECT_EQ(installed, true);
    EXPECT_EQ(alerts, std::vector<std::string>{"This is not the scripts folder. Please choose the folder the panel opened at."});
    EXPECT_EQ(requests.size(), 2u);
    // Cancel in the alert: no answer at all.
    picks = {dir.path()};
    answers = {NSAlertSecondButtonReturn};
    bool called = false;
    ZrAppleScript::install("greet.scpt", [&](bool) { called = true; });
    // `alerts` still holds the entry from the first half, so the alert of this second attempt is
    // number 2. No completion will come to wait for.
    zrtest::runMainUntil([&] { return alerts.size() == 2; });
    EXPECT_FALSE(called);
}

TEST_F(Scripts, WithoutAScriptsFolderNothingIsInstalled) {
    zrtest::writeFile(dir / "file-not-folder", "x");
    // Overrides the fixture's data folder until the end of this test. The path is a regular file,
    // so no scripts folder can be created beneath it.
    zrtest::ScopedEnv data("XDG_DATA_HOME", (dir / "file-not-folder").c_str());
    EXPECT_FALSE(ZrAppleScript::isInstalled("greet.scpt"));
    std::optional<bool> installed;
    ZrAppleScript::install("greet.scpt", [&](bool ok) { installed = ok; });
    // Checked without turning the run loop: this failure is answered before `install` returns, and
    // no panel is requested.
    EXPECT_EQ(installed, false);
    EXPECT_NE(output().find("获取脚本安装路径失败："), std::string::npos);
    EXPECT_TRUE(requests.empty());
}

TEST_F(Scripts, AskingWithNothingToInstallAnswersFalseAtOnce) {
    std::optional<bool> installed;
    // An empty list is answered with false before the call returns, so the user is not asked about
    // installing nothing.
    ZrAppleScript::askInstall(std::vector<std::string>{}, [&](bool ok) { installed = ok; });
    EXPECT_EQ(installed, false);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Scripts, AskingReportsTheInstallInTheKeyWindow) {
    picks = {folder()};
    std::optional<bool> installed;
    ZrAppleScript::askInstall("greet.scpt", [&](bool ok) { installed = ok; });
    zrtest::runMainUntil([&] { return installed.has_value(); });
    EXPECT_EQ(installed, true);
    EXPECT_EQ(huds(), std::vector<std::string>{"✓ Installed"});
}

TEST_F(Scripts, CancellingTheQuestionEndsWithoutAnAnswer) {
    answers = {NSAlertSecondButtonReturn};
    bool called = false;
    // The alert hook answers immediately, so the question is already recorded when this returns.
    // Declining it opens no panel and leaves the caller without a completion, so callers must not
    // count on one.
    ZrAppleScript::askInstall("greet.scpt", [&](bool) { called = true; });
    EXPECT_EQ(alerts, std::vector<std::string>{"This feature needs a helper script. Install it into the scripts folder first."});
    EXPECT_FALSE(called);
    EXPECT_TRUE(requests.empty());
}

}  // namespace
