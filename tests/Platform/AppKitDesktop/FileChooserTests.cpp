/*
 * Drives the open and save panels against a FakePortal and checks both directions: which panel
 * settings reach the portal's request, and how the portal's answer becomes a modal response, URLs
 * and a failure reason. The fixture gives the panels their own bus connection, while each fake
 * portal gets another. Answers come through the main run loop, so a test either blocks in
 * runModal() or starts the panel with a completion handler and serves the loop itself. Accessory
 * buttons, the answer hook and the panel's lifetime while it waits are covered too.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "AppKit/NSButton.h"
#include "AppKit/NSOpenPanel.h"
#include "AppKit/NSSavePanel.h"
#include "AppKit/NSTextField.h"
#include "Dispatch/DispatchQueue.h"
#include "DesktopBus.h"
#include "FakePortal.h"

namespace {

using desktoptest::FakePortal;

using desktoptest::texts;

class FileChooser : public desktoptest::DesktopBus {
protected:
    void SetUp() override {
        // The bus has to be running before connect() can open a session connection.
        DesktopBus::SetUp();
        NSSavePanel::setPortalConnection(connect());
    }
    void TearDown() override {
        // The connection and the hook are static, so they would carry over into the next test if
        // left set. Both are cleared while the bus is still up.
        NSSavePanel::setPortalConnection(nullptr);
        FileChooserPortal::setAnswerHook(nullptr);
        DesktopBus::TearDown();
    }
    // A portal that answers each request once its reply is out, as a user
    // would.
    std::unique_ptr<FakePortal> answeringPortal(std::uint32_t response, std::vector<std::string> uris) {
        auto portal = std::make_unique<FakePortal>(connect(), std::nullopt);
        EXPECT_TRUE(portal->owned);
        FakePortal* raw = portal.get();
        // The answer is queued rather than sent from the hook, so the method reply goes out first.
        // The block holds a plain pointer: keep the returned portal alive until the queued answer
        // has run.
        portal->onRequest = [raw, response, uris](const FakePortal::Request& request) {
            DispatchQueue::main()->async([raw, request, response, uris] { raw->respond(request, response, uris); });
        };
        return portal;
    }
};

struct AnswerCase {
    const char* name;
    std::uint32_t response;
    std::vector<std::string> uris;
    NSModalResponse expected;
    // Whether the panel must give a failure reason, which tells a dialog that broke off from one
    // the user cancelled.
    bool failed;
};

class FileChooserAnswers : public FileChooser, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(FileChooserAnswers, TheModalOpenPanelTakesThePortalsAnswer) {
    const auto& c = GetParam();
    auto portal = answeringPortal(c.response, c.uris);
    auto panel = NSOpenPanel::openPanel();
    panel->setAllowsMultipleSelection(true);
    EXPECT_EQ(panel->runModal(), c.expected);
    ASSERT_EQ(portal->requests.size(), 1u);
    EXPECT_EQ(portal->requests[0].method, "OpenFile");
    // URLs are expected back in the order and spelling the portal sent, escapes included, and none
    // at all unless the answer was OK.
    EXPECT_EQ(texts(panel->URLs()), c.expected == NSModalResponseOK ? c.uris : std::vector<std::string>{});
    EXPECT_EQ(panel->failureReason().empty(), !c.failed);
}

// Response 2 ends as a cancel with a reason, 1 as a cancel without one. Response 0 with no URIs is
// also a plain cancel, since OK promises something chosen.
INSTANTIATE_TEST_SUITE_P(
    Desktop, FileChooserAnswers,
    ::testing::Values(AnswerCase{"Chosen", 0, {"file:///tmp/a.png", "file:///tmp/b%20c.png"}, NSModalResponseOK, false},
                      AnswerCase{"Cancelled", 1, {}, NSModalResponseCancel, false},
                      AnswerCase{"EndedOtherwise", 2, {}, NSModalResponseCancel, true},
                      AnswerCase{"ChosenNothing", 0, {}, NSModalResponseCancel, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileChooser, TheSavePanelsSettingsReachThePortal) {
    // The answer lies in another folder than the one suggested below, so the final URL can only
    // come from the portal.
    auto portal = answeringPortal(0, {"file:///home/u/report.png"});
    auto panel = NSSavePanel::savePanel();
    panel->setTitle("Export");
    panel->setPrompt("Save Here");
    panel->setMessage("Choose where the report goes");
    panel->setNameFieldStringValue("report.png");
    panel->setDirectoryURL(NSURL::fileURLWithPath("/home/u/Pictures", true));
    // Three spellings are mixed: a bare extension, a type identifier and an extension with a dot
    // and a capital. They become png, jpeg and txt, each asked for in lower and then upper case,
    // which makes six patterns.
    panel->setAllowedFileTypes(std::vector<std::string>{"png", "public.jpeg", ".Txt"});
    std::optional<NSModalResponse> response;
    panel->beginWithCompletionHandler([&](NSModalResponse r) { response = r; });
    ASSERT_TRUE(zrtest::runMainUntil([&] { return response.has_value(); }));
    EXPECT_EQ(*response, NSModalResponseOK);
    EXPECT_EQ(panel->URL()->path(), "/home/u/report.png");
    ASSERT_EQ(portal->requests.size(), 1u);
    const auto& request = portal->requests[0];
    EXPECT_EQ(request.method, "SaveFile");
    // The message says what to do: it is the dialog's one text.
    EXPECT_EQ(request.title, "Choose where the report goes");
    EXPECT_EQ(request.texts.at("accept_label"), "Save Here");
    EXPECT_EQ(request.texts.at("current_name"), "report.png");
    EXPECT_EQ(request.currentFolder, "/home/u/Pictures");
    EXPECT_TRUE(request.flags.at("modal"));
    ASSERT_EQ(request.filters.size(), 1u);
    std::vector<std::string> globs;
    for (const auto& [kind, glob] : request.filters[0].second) {
        // Kind 0 marks a glob pattern; 1 would be a MIME type.
        EXPECT_EQ(kind, 0u);
        globs.push_back(glob);
    }
    EXPECT_EQ(globs, (std::vector<std::string>{"*.png", "*.PNG", "*.jpeg", "*.JPEG", "*.txt", "*.TXT"}));
}

// `foldersWhenBoth` matters only when files and folders are both allowed, as the portal's dialog
// chooses one kind or the other. `directoryFlag` is the outcome expected in the request.
struct OpenKindCase {
    const char* name;
    bool files, directories, multiple, foldersWhenBoth;
    bool directoryFlag;
};

class FileChooserOpenKinds : public FileChooser, public ::testing::WithParamInterface<OpenKindCase> {};

TEST_P(FileChooserOpenKinds, FoldersOnlyAskForADirectory) {
    const auto& c = GetParam();
    // The request is all that counts here, so the portal just cancels.
    auto portal = answeringPortal(1, {});
    auto panel = NSOpenPanel::openPanel();
    panel->setCanChooseFiles(c.files);
    panel->setCanChooseDirectories(c.directories);
    panel->setAllowsMultipleSelection(c.multiple);
    panel->setDesktopDialogChoosesDirectories(c.foldersWhenBoth);
    panel->runModal();
    ASSERT_EQ(portal->requests.size(), 1u);
    EXPECT_EQ(portal->requests[0].flags.at("directory"), c.directoryFlag);
    EXPECT_EQ(portal->requests[0].flags.at("multiple"), c.multiple);
    // No prompt was set, so the key must be absent and not merely empty; the portal then uses its
    // own label.
    EXPECT_EQ(portal->requests[0].texts.count("accept_label"), 0u);
}

// Files win unless they are ruled out or the setting asks for folders: Both gives false and
// BothAsFolders true. The setting alone does not bring in folders that the panel does not allow.
INSTANTIATE_TEST_SUITE_P(Desktop, FileChooserOpenKinds,
                         ::testing::Values(OpenKindCase{"Files", true, false, false, false, false},
                                           OpenKindCase{"FilesEvenWhenFoldersAreAskedFor", true, false, false, true, false},
                                           OpenKindCase{"Folders", false, true, true, false, true},
                                           OpenKindCase{"Both", true, true, false, false, false},
                                           OpenKindCase{"BothAsFolders", true, true, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileChooser, TheTitleIsTheMessageWhenThereIsOne) {
    struct Case {
        const char *title, *message, *shown;
    } cases[] = {{"Open", "", "Open"}, {"Open", "Pick the folder to share", "Pick the folder to share"},
                 {"", "Pick one", "Pick one"}};
    // request() is read directly, so no dialog is shown and no portal is needed.
    for (const auto& c : cases) {
        auto panel = NSOpenPanel::openPanel();
        panel->setTitle(c.title);
        panel->setMessage(c.message);
        EXPECT_EQ(panel->request().title, c.shown) << c.message;
    }
}

// An accessory view with a button that counts its clicks (and may close
// the panel), a disabled button and a label.
struct Accessory {
    // The buttons' target, held here for as long as the accessory lives.
    std::shared_ptr<NSObject> target = std::make_shared<NSObject>();
    std::shared_ptr<NSButton> button;
    int clicks = 0;
    // The button's action captures `this`, so the Accessory must outlive any click. The view mixes
    // one usable button with things that must not become choices.
    std::shared_ptr<NSView> view(const std::shared_ptr<NSOpenPanel>& panel, bool closes) {
        auto root = std::make_shared<NSView>(CGRect{{0, 0}, {300, 40}});
        // Held weakly, so the button's action does not keep its own panel alive.
        std::weak_ptr<NSOpenPanel> weak = panel;
        button = NSButton::buttonWithTitle("Whole Disk", target, [this, weak, closes](NSObject&, const auto&) {
            ++clicks;
            if (auto p = weak.lock(); p && closes) p->close();
        });
        // Adds 100 rather than 1, so a click on the disabled button would stand out in the count.
        auto off = NSButton::buttonWithTitle("Off", target, [this](NSObject&, const auto&) { clicks += 100; });
        off->setEnabled(false);
        // The live button sits one level down, so it is found only if the search goes into
        // subviews.
        auto box = std::make_shared<NSView>(CGRect{{0, 0}, {300, 40}});
        box->addSubview(button);
        root->addSubview(off);
        root->addSubview(box);
        root->addSubview(NSTextField::labelWithString("Grant it all"));
        return root;
    }
};

struct ChoiceCase {
    const char* name;
    std::uint32_t response;
    // Keyed by label, since the ids are not known until the request arrives.
    std::map<std::string, std::string> choices;
    bool closes;
    int clicks;
    // None means the completion handler must not have been called.
    std::optional<NSModalResponse> answer;
};

class FileChooserChoices : public FileChooser, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(FileChooserChoices, AccessoryButtonsAreCheckBoxesClickedWhenTicked) {
    const auto& c = GetParam();
    auto portal = std::make_unique<FakePortal>(connect(), std::nullopt);
    auto panel = NSOpenPanel::openPanel();
    Accessory accessory;
    panel->setAccessoryView(accessory.view(panel, c.closes));
    std::optional<NSModalResponse> response;
    panel->beginWithCompletionHandler([&](NSModalResponse r) { response = r; });
    ASSERT_TRUE(zrtest::runMainUntil([&] { return portal->requests.size() == 1; }));
    const auto& request = portal->requests[0];
    // Of the two buttons and the label only the enabled button may appear, as a check box that
    // starts unticked.
    ASSERT_EQ(request.choices.size(), 1u);
    EXPECT_EQ(request.choices[0].label, "Whole Disk");
    EXPECT_TRUE(request.choices[0].options.empty());
    EXPECT_EQ(request.choices[0].initial, "false");
    std::map<std::string, std::string> choices;
    // Swaps the known label for the id the request gave it. Any other key, such as "other", goes
    // through unchanged to play an id the panel never offered.
    for (const auto& [label, value] : c.choices) choices[label == "Whole Disk" ? request.choices[0].id : label] = value;
    ASSERT_TRUE(portal->respond(request, c.response, {"file:///tmp/x"}, choices));
    // Either event ends the wait: the closing case gets a click but no response, the unticked ones
    // a response but no click.
    ASSERT_TRUE(zrtest::runMainUntil([&] { return response.has_value() || accessory.clicks > 0; }));
    // A few more short turns of the loop, so that a second click or a late completion would show
    // before the checks.
    for (int i = 0; i < 5; ++i)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01));
    EXPECT_EQ(accessory.clicks, c.clicks);
    EXPECT_EQ(response, c.answer);
}

// A tick clicks the button once, but only when the dialog was accepted. If that click closes the
// panel, the handler is not called, even though the portal sent a chosen file.
INSTANTIATE_TEST_SUITE_P(
    Desktop, FileChooserChoices,
    ::testing::Values(ChoiceCase{"Unticked", 0, {{"Whole Disk", "false"}}, false, 0, NSModalResponseOK},
                      ChoiceCase{"NotReported", 0, {}, false, 0, NSModalResponseOK},
                      ChoiceCase{"Ticked", 0, {{"Whole Disk", "true"}}, false, 1, NSModalResponseOK},
                      ChoiceCase{"TickedButCancelled", 1, {{"Whole Disk", "true"}}, false, 0, NSModalResponseCancel},
                      ChoiceCase{"UnknownChoice", 0, {{"other", "true"}}, false, 0, NSModalResponseOK},
                      ChoiceCase{"TickedAndClosing", 0, {{"Whole Disk", "true"}}, true, 1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileChooser, AModalPanelClosedByItsButtonEndsCancelled) {
    FakePortal portal(connect(), std::nullopt);
    FakePortal* raw = &portal;
    portal.onRequest = [raw](const FakePortal::Request& request) {
        DispatchQueue::main()->async([raw, request] {
            // The id is taken from the request itself, since the panel makes it.
            raw->respond(request, 0, {"file:///tmp/x"}, {{request.choices.at(0).id, "true"}});
        });
    };
    auto panel = NSOpenPanel::openPanel();
    Accessory accessory;
    panel->setAccessoryView(accessory.view(panel, true));
    // The portal says chosen and sends a file, yet the close during the click decides. Unlike the
    // completion handler above, runModal() has to return something, and that is cancel.
    EXPECT_EQ(panel->runModal(), NSModalResponseCancel);
    EXPECT_EQ(accessory.clicks, 1);
}

TEST_F(FileChooser, AnAnswerOnAnotherRequestPathIsFollowed) {
    // An older portal names the request itself; its answer comes once the
    // caller has had the reply.
    FakePortal portal(connect(), std::nullopt);
    // Differs from the path built from the caller's name and token, so the caller learns it only
    // from the reply.
    portal.handleOverride = "/org/freedesktop/portal/desktop/request/elsewhere/1";
    auto panel = NSOpenPanel::openPanel();
    std::optional<NSModalResponse> response;
    panel->beginSheetModalForWindow(nullptr, [&](NSModalResponse r) { response = r; });
    ASSERT_TRUE(zrtest::runMainUntil([&] { return portal.requests.size() == 1; }));
    // Gives the reply time to arrive, so the caller knows the new path before Response is sent on
    // it. The panel must still be waiting afterwards: the reply alone is no answer.
    for (int i = 0; i < 5; ++i)
        NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01));
    EXPECT_FALSE(response.has_value());
    ASSERT_TRUE(portal.respond(portal.requests[0], 0, {"file:///x"}));
    ASSERT_TRUE(zrtest::runMainUntil([&] { return response.has_value(); }));
    EXPECT_EQ(*response, NSModalResponseOK);
    EXPECT_EQ(texts(panel->URLs()), std::vector<std::string>{"file:///x"});
}

// The fixture's connection works, but nobody owns the portal's name. The modal call has to return
// instead of waiting for an answer, with the reason telling it from a user's cancel.
TEST_F(FileChooser, WithoutAPortalTheDialogFailsAsCancelled) {
    auto panel = NSOpenPanel::openPanel();
    EXPECT_EQ(panel->runModal(), NSModalResponseCancel);
    EXPECT_NE(panel->failureReason().find("no file chooser portal"), std::string::npos) << panel->failureReason();
    EXPECT_TRUE(panel->URLs().empty());
}

TEST_F(FileChooser, TheHookAnswersInsteadOfThePortal) {
    // This portal would cancel, so an OK below can only have come from the hook.
    auto portal = answeringPortal(1, {});
    std::vector<FileChooserRequest> asked;
    FileChooserPortal::setAnswerHook([&](const FileChooserRequest& request) {
        asked.push_back(request);
        return FileChooserAnswer{FileChooserAnswer::Result::chosen, {NSURL::URLWithString("file:///hooked")}, {}, {}};
    });
    auto panel = NSSavePanel::savePanel();
    panel->setNameFieldStringValue("n.txt");
    EXPECT_EQ(panel->runModal(), NSModalResponseOK);
    EXPECT_EQ(panel->URL()->absoluteString(), "file:///hooked");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].save);
    EXPECT_EQ(asked[0].currentName, "n.txt");
    // The hook takes the request before anything is sent on the bus.
    EXPECT_TRUE(portal->requests.empty());
}

TEST_F(FileChooser, AReleasedPanelWaitingForAnAnswerStaysUntilIt) {
    auto portal = answeringPortal(0, {"file:///late"});
    std::optional<NSModalResponse> response;
    std::weak_ptr<NSOpenPanel> weak;
    {
        auto panel = NSOpenPanel::openPanel();
        weak = panel;
        // The panel's only strong reference in the test ends with this block, while the request is
        // still open.
        panel->beginWithCompletionHandler([&](NSModalResponse r) { response = r; });
    }
    // The waiting request keeps the panel alive, so its handler can still be called.
    EXPECT_FALSE(weak.expired());
    ASSERT_TRUE(zrtest::runMainUntil([&] { return response.has_value(); }));
    EXPECT_EQ(*response, NSModalResponseOK);
    // Once answered, nothing may hold on to the panel, or each dialog would leak one.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
