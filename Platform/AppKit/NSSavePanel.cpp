#include "AppKit/NSSavePanel.h"

#include <cstdio>
#include <mutex>

#include "AppKit/DesktopSessionBus.h"
#include "AppKit/NSButton.h"
#include "Foundation/NSRunLoop.h"

namespace {

std::mutex connectionMutex;
std::shared_ptr<DBusConnection> portalConnection;

std::shared_ptr<DBusConnection> connectionForDialogs() {
    {
        std::lock_guard lock(connectionMutex);
        if (portalConnection) return portalConnection;
    }
    return DesktopSessionBus();
}

void addGlobs(std::vector<std::string>& globs, const std::string& extension) {
    auto add = [&](const std::string& glob) {
        for (const auto& g : globs)
            if (g == glob) return;
        globs.push_back(glob);
    };
    // The desktop's dialogs match patterns with case; files in capitals
    // are the same type.
    std::string lower = extension, upper = extension;
    for (auto& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (auto& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    add("*." + lower);
    add("*." + upper);
}

}  // namespace

std::shared_ptr<NSSavePanel> NSSavePanel::savePanel() { return std::make_shared<NSSavePanel>(); }

void NSSavePanel::setPortalConnection(std::shared_ptr<DBusConnection> connection) {
    std::lock_guard lock(connectionMutex);
    portalConnection = std::move(connection);
}

std::vector<FileChooserFilter> NSSavePanel::filters() const {
    std::vector<std::string> globs;
    if (allowedFileTypes_)
        for (const auto& entry : *allowedFileTypes_) {
            // A type identifier stands for its files' extension; anything
            // else is an extension itself.
            if (auto type = UTType::typeWithIdentifier(entry); type && type->isDeclared()) {
                if (auto extension = type->preferredFilenameExtension()) addGlobs(globs, *extension);
            } else if (!entry.empty() && entry.find('/') == std::string::npos) {
                addGlobs(globs, entry.front() == '.' ? entry.substr(1) : entry);
            }
        }
    for (const auto& type : allowedContentTypes_)
        if (auto extension = type.preferredFilenameExtension()) addGlobs(globs, *extension);
    if (globs.empty()) return {};
    std::string name;
    for (std::size_t i = 0; i < globs.size(); i += 2) name += (name.empty() ? "" : ", ") + globs[i];
    return {{name, globs}};
}

namespace {

std::string choiceID(std::size_t index) { return "accessory_button_" + std::to_string(index); }

void collectButtons(const std::shared_ptr<NSView>& view, std::vector<std::shared_ptr<NSButton>>& buttons) {
    if (!view || view->isHidden()) return;
    if (auto button = std::dynamic_pointer_cast<NSButton>(view);
        button && button->isEnabled() && button->action() && !button->title().empty())
        buttons.push_back(button);
    for (const auto& subview : view->subviews()) collectButtons(subview, buttons);
}

}  // namespace

std::vector<std::shared_ptr<NSButton>> NSSavePanel::choiceButtons() const {
    std::vector<std::shared_ptr<NSButton>> buttons;
    collectButtons(accessoryView_, buttons);
    return buttons;
}

FileChooserRequest NSSavePanel::request() const {
    FileChooserRequest request;
    request.save = true;
    request.title = message_.empty() ? title_ : message_;
    const auto buttons = choiceButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        request.choices.push_back({choiceID(i), buttons[i]->title(), {}, "false"});
    request.acceptLabel = prompt_;
    if (directoryURL_ && directoryURL_->isFileURL()) request.currentFolder = directoryURL_->path();
    request.currentName = nameFieldStringValue_;
    request.filters = filters();
    return request;
}

NSModalResponse NSSavePanel::take(const FileChooserAnswer& answer) {
    urls_.clear();
    failureReason_.clear();
    if (answer.result == FileChooserAnswer::Result::chosen) {
        auto delegate = delegate_.lock();
        for (const auto& url : answer.urls)
            if (!delegate || delegate->panelShouldEnableURL(*this, url)) urls_.push_back(url);
        // A choice of items the delegate does not enable confirms nothing:
        // the answer is OK without a URL.
        if (!urls_.empty() || (delegate && !answer.urls.empty())) return NSModalResponseOK;
    }
    if (answer.result == FileChooserAnswer::Result::failed) {
        failureReason_ = answer.reason.empty() ? "the dialog failed" : answer.reason;
        std::fprintf(stderr, "File chooser: %s; the dialog counts as cancelled\n", failureReason_.c_str());
    }
    return NSModalResponseCancel;
}

void NSSavePanel::clickChosenButtons(const FileChooserAnswer& answer,
                                     const std::vector<std::weak_ptr<NSButton>>& buttons) {
    // A portal reports choices only for a confirmed dialog.
    if (answer.result != FileChooserAnswer::Result::chosen) return;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        auto ticked = answer.choices.find(choiceID(i));
        if (ticked == answer.choices.end() || ticked->second != "true") continue;
        if (auto button = buttons[i].lock()) button->sendActionTo(button->action(), button->target());
    }
}

void NSSavePanel::begin(CompletionHandler handler) {
    // The panel lives until its answer, as a shown panel does.
    auto self = std::static_pointer_cast<NSSavePanel>(shared_from_this());
    closed_ = false;
    FileChooserRequest asked = request();
    std::vector<std::weak_ptr<NSButton>> buttons;
    for (const auto& button : choiceButtons()) buttons.push_back(button);
    chooser_ = FileChooserPortal::ask(
        connectionForDialogs(), asked,
        [self, buttons = std::move(buttons), handler = std::move(handler)](FileChooserAnswer answer) mutable {
            NSModalResponse response = self->take(answer);
            // Dropped after this call returns, not inside it.
            auto done = std::move(self->chooser_);
            // The user pressed these while the dialog was up; a button that
            // closes the panel ends it without an answer.
            self->clickChosenButtons(answer, buttons);
            if (handler && !self->closed_) handler(response);
            self.reset();
        });
}

void NSSavePanel::close() {
    closed_ = true;
    // Dropping the request drops its answer and with it the handler.
    auto chooser = std::move(chooser_);
}

void NSSavePanel::beginWithCompletionHandler(CompletionHandler handler) { begin(std::move(handler)); }

void NSSavePanel::beginSheetModalForWindow(const std::shared_ptr<NSWindow>&, CompletionHandler handler) {
    // The portal has no handle of our windows to attach the dialog to.
    begin(std::move(handler));
}

NSModalResponse NSSavePanel::runModal() {
    std::optional<NSModalResponse> response;
    begin([&response](NSModalResponse r) { response = r; });
    auto runLoop = NSRunLoop::mainRunLoop();
    auto connection = connectionForDialogs();
    // A panel closed meanwhile (by its own accessory button, say) never
    // answers: it ends as cancelled.
    while (!response && !closed_) {
        runLoop->runModeBeforeDate(NSModalPanelRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.1));
        // The run loop sees input only: reading here also lets a call that
        // timed out end.
        if (!response && !closed_ && connection) connection->processPending();
    }
    return response.value_or(NSModalResponseCancel);
}
