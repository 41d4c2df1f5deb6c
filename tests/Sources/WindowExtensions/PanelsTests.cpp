/*
 * Runs the open and save panel functions with the file chooser portal answered by a hook, so no
 * user is needed. The fixture's answer function sets the hook, which notes the request and returns
 * fixed results. The tests compare what the blocking forms return with what the handler forms
 * deliver later on the main loop. The last two tests run no panel and look at the one built from
 * the options.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSWindow.h"
#include "Panels/OpenSavePanels.h"
#include "Platform/DBus/support/MainLoopWait.h"

namespace {

class Panels : public testing::Test {
protected:
    // The hook writes to this fixture's requests, so it may not outlive the fixture.
    void TearDown() override { FileChooserPortal::setAnswerHook(nullptr); }
    void answer(FileChooserAnswer::Result result, std::vector<std::string> urls) {
        // The result and the texts are captured by value because the hook runs after answer has
        // returned, and several times for one call of it.
        FileChooserPortal::setAnswerHook([this, result, urls](const FileChooserRequest& request) {
            requests.push_back(request);
            FileChooserAnswer a;
            a.result = result;
            for (auto& u : urls) a.urls.push_back(NSURL::URLWithString(u));
            return a;
        });
    }
    // An absent list and an empty one both give no texts, so the tests check has_value separately.
    static std::vector<std::string> texts(const std::optional<std::vector<NSURLPtr>>& urls) {
        std::vector<std::string> out;
        if (urls)
            for (auto& u : *urls) out.push_back(u->absoluteString());
        return out;
    }
    std::vector<FileChooserRequest> requests;
};

using Result = FileChooserAnswer::Result;

TEST_F(Panels, OpenFormsReportTheChosenItemsOnlyForOK) {
    struct Case {
        Result result;
        std::vector<std::string> urls;
        NSModalResponse response;
        // A failed chooser looks like a cancelled one to the caller: a cancel response and no
        // list.
        bool hasList;
    } cases[] = {
        {Result::chosen, {"file:///a", "file:///b"}, NSModalResponseOK, true},
        {Result::cancelled, {}, NSModalResponseCancel, false},
        {Result::failed, {}, NSModalResponseCancel, false},
    };
    zr::OpenPanelOptions options;
    options.allowsMultipleSelection = true;
    for (const auto& c : cases) {
        answer(c.result, c.urls);
        auto [response, urls] = zr::open(options);
        EXPECT_EQ(response, c.response);
        EXPECT_EQ(urls.has_value(), c.hasList);
        EXPECT_EQ(texts(urls), c.hasList ? c.urls : std::vector<std::string>{});

        // Runs once without a window and once with one. Both entries of the list need the same
        // type, hence the empty shared_ptr instead of nullptr.
        for (auto window : {std::shared_ptr<NSWindow>(), NSWindow::create({{0, 0}, {200, 100}})}) {
            // Stays empty until the handler runs, which makes it both the result and the signal to
            // stop waiting.
            std::optional<NSModalResponse> got;
            std::optional<std::vector<NSURLPtr>> gotUrls;
            auto panel = zr::open(window, options, [&](NSModalResponse r, std::optional<std::vector<NSURLPtr>> u) {
                got = r;
                gotUrls = std::move(u);
            });
            ASSERT_TRUE(panel);
            // The panel comes back before the answer.
            EXPECT_FALSE(got);
            ASSERT_TRUE(zrtest::runMainUntil([&] { return got.has_value(); }));
            EXPECT_EQ(*got, c.response);
            EXPECT_EQ(texts(gotUrls), c.hasList ? c.urls : std::vector<std::string>{});
            EXPECT_EQ(gotUrls.has_value(), c.hasList);
        }
    }
}

TEST_F(Panels, SaveFormsReportThePanelsURLWhateverTheResponse) {
    struct Case {
        Result result;
        NSModalResponse response;
        const char* url;
    } cases[] = {{Result::chosen, NSModalResponseOK, "file:///tmp/out.txt"}, {Result::cancelled, NSModalResponseCancel, nullptr}};
    zr::SavePanelOptions options;
    options.nameFieldStringValue = "out.txt";
    for (const auto& c : cases) {
        answer(c.result, c.url ? std::vector<std::string>{c.url} : std::vector<std::string>{});
        auto [response, url] = zr::save(options);
        EXPECT_EQ(response, c.response);
        // A missing URL is compared as an empty text on both sides, which avoids reading through a
        // null pointer.
        EXPECT_EQ(url ? url->absoluteString() : "", c.url ? c.url : "");

        std::optional<NSModalResponse> got;
        NSURLPtr gotUrl;
        zr::save(NSWindow::create({{0, 0}, {200, 100}}), options, [&](NSModalResponse r, NSURLPtr u) {
            got = r;
            gotUrl = std::move(u);
        });
        ASSERT_TRUE(zrtest::runMainUntil([&] { return got.has_value(); }));
        EXPECT_EQ(*got, c.response);
        EXPECT_EQ(gotUrl ? gotUrl->absoluteString() : "", c.url ? c.url : "");
    }
    // The first request comes from the blocking save of the first case. The suggested file name
    // travels to the portal as currentName.
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(requests[0].save);
    EXPECT_EQ(requests[0].currentName, "out.txt");
}

TEST_F(Panels, OpenPanelTakesEveryArgument) {
    zr::OpenPanelOptions o;
    o.title = "Pick";
    o.message = "Choose a log";
    o.prompt = "Use";
    o.directoryURL = NSURL::fileURLWithPath("/tmp");
    o.canChooseFiles = false;
    o.canChooseDirectories = true;
    o.allowsMultipleSelection = true;
    o.canCreateDirectories = true;
    o.allowedFileTypes = std::vector<std::string>{"log", "txt"};
    o.accessoryView = std::make_shared<NSView>(CGRect{{0, 0}, {10, 10}});
    o.identifier = "logs";
    // The options are read back from the finished panel, so one that is not passed on shows up
    // wherever the panel's own value differs.
    auto p = zr::detail::makeOpenPanel(o);
    EXPECT_EQ(p->title(), "Pick");
    EXPECT_EQ(p->message(), "Choose a log");
    EXPECT_EQ(p->prompt(), "Use");
    EXPECT_EQ(p->directoryURL()->path(), "/tmp");
    EXPECT_FALSE(p->canChooseFiles());
    EXPECT_TRUE(p->canChooseDirectories());
    EXPECT_TRUE(p->allowsMultipleSelection());
    EXPECT_TRUE(p->canCreateDirectories());
    EXPECT_EQ(p->allowedFileTypes(), o.allowedFileTypes);
    EXPECT_EQ(p->accessoryView(), o.accessoryView);
    EXPECT_EQ(p->identifier(), o.identifier);

    // Absent texts keep the panel's own; absent objects are cleared.
    auto fresh = std::make_shared<NSOpenPanel>();
    auto bare = zr::detail::makeOpenPanel({});
    // Comparing with an untouched panel avoids repeating its default texts here.
    EXPECT_EQ(bare->title(), fresh->title());
    EXPECT_EQ(bare->message(), fresh->message());
    EXPECT_EQ(bare->prompt(), fresh->prompt());
    EXPECT_EQ(bare->directoryURL(), nullptr);
    // No list is not the same as an empty list, so the absence itself is checked.
    EXPECT_FALSE(bare->allowedFileTypes().has_value());
    EXPECT_FALSE(bare->identifier().has_value());
}

TEST_F(Panels, SavePanelTakesEveryArgument) {
    zr::SavePanelOptions o;
    o.title = "Export";
    o.message = "Save the report";
    o.prompt = "Export";
    o.nameFieldLabel = "Export as:";
    o.directoryURL = NSURL::fileURLWithPath("/tmp");
    o.nameFieldStringValue = "report.csv";
    o.canCreateDirectories = false;
    o.canSelectHiddenExtension = true;
    o.showsHiddenFiles = true;
    o.isExtensionHidden = true;
    o.identifier = "export";
    // Builds the panel without showing it, so no answer hook is needed.
    auto p = zr::detail::makeSavePanel(o);
    EXPECT_EQ(p->title(), "Export");
    EXPECT_EQ(p->message(), "Save the report");
    EXPECT_EQ(p->prompt(), "Export");
    EXPECT_EQ(p->nameFieldLabel(), "Export as:");
    EXPECT_EQ(p->directoryURL()->path(), "/tmp");
    EXPECT_EQ(p->nameFieldStringValue(), "report.csv");
    EXPECT_FALSE(p->canCreateDirectories());
    EXPECT_TRUE(p->canSelectHiddenExtension());
    EXPECT_TRUE(p->showsHiddenFiles());
    EXPECT_TRUE(p->isExtensionHidden());
    EXPECT_EQ(p->identifier(), o.identifier);

    auto fresh = std::make_shared<NSSavePanel>();
    // Empty options must leave the label and title of a new panel as they are.
    auto bare = zr::detail::makeSavePanel({});
    EXPECT_EQ(bare->nameFieldLabel(), fresh->nameFieldLabel());
    EXPECT_EQ(bare->title(), fresh->title());
}

}  // namespace
