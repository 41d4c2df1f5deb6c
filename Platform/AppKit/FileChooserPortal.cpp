/*
 * Asks the desktop portal for files and delivers one answer to a completion. ask() subscribes to
 * the Response signal on the path the request is expected to get, then sends the call; the call's
 * reply only confirms or corrects that path, and the chosen files arrive in the signal.
 * onResponse() decodes it, and each outcome, early failures included, goes through finish().
 * Callbacks reach the object through a weak handle, so the caller must keep the returned pointer
 * until the completion runs.
 */
#include "AppKit/FileChooserPortal.h"

#include <atomic>
#include <mutex>

#include "AppKit/DesktopPortal.h"
#include "Dispatch/DispatchQueue.h"

namespace {

constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// Guards answerHook. ask() copies the hook under the lock and calls it after unlocking, so a hook
// may itself call setAnswerHook() without deadlock.
std::mutex hookMutex;
FileChooserPortal::AnswerHook answerHook;

// Writes one {sv} entry into an array the caller has opened. `value` must append exactly what
// `type` announces, as the variant is closed right after it. The first negative result skips the
// remaining steps and is returned, a pattern the other append functions share.
int appendEntry(sd_bus_message* m, const char* key, const char* type, const std::function<int()>& value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', type);
    if (r >= 0) r = value();
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

int appendText(sd_bus_message* m, const char* key, const std::string& text) {
    return appendEntry(m, key, "s", [&] { return sd_bus_message_append(m, "s", text.c_str()); });
}

// sd-bus reads a "b" argument as an int, hence 1 or 0 rather than a bool.
int appendFlag(sd_bus_message* m, const char* key, bool on) {
    return appendEntry(m, key, "b", [&] { return sd_bus_message_append(m, "b", on ? 1 : 0); });
}

// The portal takes paths as NUL-terminated byte strings.
int appendPath(sd_bus_message* m, const char* key, const std::string& path) {
    // The + 1 includes the terminator: "/tmp" goes out as 5 bytes.
    return appendEntry(m, key, "ay", [&] { return sd_bus_message_append_array(m, 'y', path.c_str(), path.size() + 1); });
}

int appendFilters(sd_bus_message* m, const std::vector<FileChooserFilter>& filters) {
    return appendEntry(m, "filters", "a(sa(us))", [&] {
        int r = sd_bus_message_open_container(m, 'a', "(sa(us))");
        for (const auto& filter : filters) {
            if (r >= 0) r = sd_bus_message_open_container(m, 'r', "sa(us)");
            if (r >= 0) r = sd_bus_message_append(m, "s", filter.name.c_str());
            if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(us)");
            for (const auto& glob : filter.globs)
                if (r >= 0) r = sd_bus_message_append(m, "(us)", 0u, glob.c_str());
            if (r >= 0) r = sd_bus_message_close_container(m);
            if (r >= 0) r = sd_bus_message_close_container(m);
        }
        if (r >= 0) r = sd_bus_message_close_container(m);
        return r;
    });
}

// The field order is fixed by the signature: id, label, the (id, label) options, then the
// initially selected option, which is why `initial` is appended only after the inner array closes.
int appendChoices(sd_bus_message* m, const std::vector<FileChooserChoice>& choices) {
    return appendEntry(m, "choices", "a(ssa(ss)s)", [&] {
        int r = sd_bus_message_open_container(m, 'a', "(ssa(ss)s)");
        for (const auto& choice : choices) {
            if (r >= 0) r = sd_bus_message_open_container(m, 'r', "ssa(ss)s");
            if (r >= 0) r = sd_bus_message_append(m, "ss", choice.id.c_str(), choice.label.c_str());
            if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(ss)");
            for (const auto& [id, label] : choice.options)
                if (r >= 0) r = sd_bus_message_append(m, "(ss)", id.c_str(), label.c_str());
            if (r >= 0) r = sd_bus_message_close_container(m);
            if (r >= 0) r = sd_bus_message_append(m, "s", choice.initial.c_str());
            if (r >= 0) r = sd_bus_message_close_container(m);
        }
        if (r >= 0) r = sd_bus_message_close_container(m);
        return r;
    });
}

// The token sent here must be the one used for expectedRequestPath(), or the portal would answer
// on a path nobody listens to. Empty texts and lists are left out, so the portal applies its own
// defaults.
int appendOptions(sd_bus_message* m, const FileChooserRequest& request, const std::string& token) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    if (r >= 0) r = appendText(m, "handle_token", token);
    if (r >= 0) r = appendFlag(m, "modal", true);
    if (r >= 0 && !request.acceptLabel.empty()) r = appendText(m, "accept_label", request.acceptLabel);
    if (r >= 0 && request.currentFolder) r = appendPath(m, "current_folder", *request.currentFolder);
    if (r >= 0 && !request.filters.empty()) r = appendFilters(m, request.filters);
    if (r >= 0 && !request.choices.empty()) r = appendChoices(m, request.choices);
    // The two methods take different options: a suggested name fits only SaveFile, multiple and
    // directory only OpenFile.
    if (request.save) {
        if (r >= 0 && !request.currentName.empty()) r = appendText(m, "current_name", request.currentName);
    } else {
        if (r >= 0) r = appendFlag(m, "multiple", request.multiple);
        if (r >= 0) r = appendFlag(m, "directory", request.directory);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// The path the portal gives a request of this connection and token.
std::string expectedRequestPath(const std::string& uniqueName, const std::string& token) {
    // The unique name loses its leading colon and its dots become underscores: ":1.42" with token
    // "zr_file_chooser_1" ends in "/request/1_42/zr_file_chooser_1". The check for an empty name
    // keeps substr(1) from throwing.
    std::string sender;
    for (char c : uniqueName.substr(uniqueName.empty() ? 0 : 1)) sender += c == '.' ? '_' : c;
    return std::string(kDesktopPortalPath) + "/request/" + sender + "/" + token;
}

// Unique within the process, so requests open at the same time get separate paths; the atomic
// counter keeps this true across threads.
std::string nextToken() {
    static std::atomic<unsigned> counter{0};
    return "zr_file_chooser_" + std::to_string(++counter);
}

}  // namespace

void FileChooserPortal::setAnswerHook(AnswerHook hook) {
    std::lock_guard lock(hookMutex);
    answerHook = std::move(hook);
}

std::unique_ptr<FileChooserPortal> FileChooserPortal::ask(const std::shared_ptr<DBusConnection>& connection,
                                                          const FileChooserRequest& request, Completion completion) {
    std::unique_ptr<FileChooserPortal> chooser(new FileChooserPortal());
    chooser->connection_ = connection;
    chooser->completion_ = std::move(completion);
    // The object belongs to a unique_ptr, so it has no weak references of its own. This small
    // shared pointer to it stands in: once the destructor resets it, each weak copy held by a
    // callback expires.
    chooser->self_ = std::make_shared<FileChooserPortal*>(chooser.get());
    std::weak_ptr<FileChooserPortal*> weak = chooser->self_;
    // Puts an early answer on the main queue, so the completion does not run inside ask() and the
    // caller already holds the returned pointer by then.
    auto later = [weak](FileChooserAnswer answer) {
        DispatchQueue::main()->async([weak, answer = std::move(answer)] {
            if (auto self = weak.lock(); self && *self) (*self)->finish(answer);
        });
    };

    AnswerHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = answerHook;
    }
    // The hook takes the place of the portal, so no connection is needed; it runs right here, and
    // only its answer is deferred.
    if (hook) {
        later(hook(request));
        return chooser;
    }
    if (!connection) {
        later({FileChooserAnswer::Result::failed, {}, "no session bus", {}});
        return chooser;
    }
    std::string token = nextToken();
    // Listen before asking: the answer may come before the call's reply.
    chooser->listen(expectedRequestPath(connection->uniqueName(), token));
    // The first lambda borrows `request` and `token` by reference, so it relies on running before
    // ask() returns. The reply handler runs later and holds only the weak handle.
    chooser->call_ = connection->callMethodAsync(
        kDesktopPortalService, kDesktopPortalPath, kChooserInterface, request.save ? "SaveFile" : "OpenFile",
        [&](sd_bus_message* m) {
            // No parent window: the window system does not name ours.
            int r = sd_bus_message_append(m, "ss", "", request.title.c_str());
            if (r >= 0) r = appendOptions(m, request, token);
            return r;
        },
        [weak](sd_bus_message* reply, const std::string& errorName, const std::string& errorText) {
            auto self = weak.lock();
            if (!self || !*self) return;
            FileChooserPortal& chooser = **self;
            const char* handle = nullptr;
            // A good reply is not the answer yet: it carries just the request's object path. An
            // error, or a reply without a path, ends the request here, since no Response signal
            // can be expected.
            if (!reply || sd_bus_message_read(reply, "o", &handle) < 0 || !handle) {
                std::string reason = errorName.empty() ? "the portal answered without a request"
                                                       : "no file chooser portal (" + errorName + ": " + errorText + ")";
                chooser.finish({FileChooserAnswer::Result::failed, {}, reason, {}});
                return;
            }
            // Older portals name the request themselves.
            if (handle != chooser.requestPath_) chooser.listen(handle);
        });
    // finish() will also remove the match that listen() has already added.
    if (!chooser->call_) later({FileChooserAnswer::Result::failed, {}, "the request could not be sent", {}});
    return chooser;
}

FileChooserPortal::~FileChooserPortal() {
    // Reset first, so callbacks still queued find nothing. The completion is not called.
    self_.reset();
    if (match_ >= 0 && connection_) connection_->removeMatch(match_);
}

void FileChooserPortal::listen(const std::string& path) {
    // One match at a time: when the portal names another path, the subscription to the guessed one
    // is dropped before the new one is made.
    if (match_ >= 0) connection_->removeMatch(match_);
    requestPath_ = path;
    std::weak_ptr<FileChooserPortal*> weak = self_;
    match_ = connection_->addRemovableMatch(
        "type='signal',sender='" + std::string(kDesktopPortalService) + "',interface='" + kRequestInterface +
            "',member='Response',path='" + path + "'",
        [weak](sd_bus_message* message) {
            if (auto self = weak.lock(); self && *self) (*self)->onResponse(message);
        });
}

void FileChooserPortal::onResponse(sd_bus_message* message) {
    // Starts as 2, the portal's code for a request that ended some other way, so an unreadable
    // message counts as failed. Results are read only for 0.
    std::uint32_t response = 2;
    FileChooserAnswer answer;
    if (sd_bus_message_read(message, "u", &response) < 0) response = 2;
    if (response == 0 && sd_bus_message_enter_container(message, 'a', "{sv}") >= 0) {
        // Entering returns 0 at the end of the array and a negative value on error; both end the
        // loop.
        while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(message, "s", &key);
            if (key && std::string(key) == "uris" && sd_bus_message_enter_container(message, 'v', "as") >= 0) {
                std::vector<std::string> uris;
                if (sd_bus_message_enter_container(message, 'a', "s") >= 0) {
                    const char* uri = nullptr;
                    // A URI for which URLWithString() gives null is left out, so there may be
                    // fewer URLs than the portal sent.
                    while (sd_bus_message_read(message, "s", &uri) > 0)
                        if (auto url = NSURL::URLWithString(uri ? uri : "")) answer.urls.push_back(url);
                    sd_bus_message_exit_container(message);
                }
                sd_bus_message_exit_container(message);
            } else if (key && std::string(key) == "choices" &&
                       sd_bus_message_enter_container(message, 'v', "a(ss)") >= 0) {
                // Pairs of choice id and selected option id; a repeated id keeps its last value.
                if (sd_bus_message_enter_container(message, 'a', "(ss)") >= 0) {
                    const char *id = nullptr, *value = nullptr;
                    while (sd_bus_message_read(message, "(ss)", &id, &value) > 0)
                        if (id && value) answer.choices[id] = value;
                    sd_bus_message_exit_container(message);
                }
                sd_bus_message_exit_container(message);
            } else {
                // Unknown keys must still be consumed, because sd-bus refuses to leave a container
                // that has unread content, and the loop would then not reach the next entry.
                sd_bus_message_skip(message, "v");
            }
            sd_bus_message_exit_container(message);
        }
        sd_bus_message_exit_container(message);
    }
    // 0 is chosen, 1 is cancelled by the user, and anything above is a failure, the only case
    // given a reason.
    answer.result = response == 0   ? FileChooserAnswer::Result::chosen
                    : response == 1 ? FileChooserAnswer::Result::cancelled
                                    : FileChooserAnswer::Result::failed;
    if (response > 1) answer.reason = "the portal ended the request (" + std::to_string(response) + ")";
    finish(std::move(answer));
}

void FileChooserPortal::finish(FileChooserAnswer answer) {
    // Unsubscribing comes first, so a Response that arrives later cannot answer again.
    if (match_ >= 0) {
        connection_->removeMatch(match_);
        match_ = -1;
    }
    call_.reset();
    // Moved out before the call, so the completion may destroy this object; no member is touched
    // afterwards. A moved-from std::function has no specified content, hence the explicit null,
    // which makes a second finish() do nothing.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(std::move(answer));
}
