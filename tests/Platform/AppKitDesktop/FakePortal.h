/*
 * Serves portal calls from a test's own process and lets the test decide when and how they are
 * answered. A file chooser call goes through record(), which unpacks the message into a Request,
 * stores it, runs onRequest and only then returns the handle path. The test later gives that
 * Request to respond() or pick(), which emit Response on the same path. Settings reads answer from
 * scheme_, which changeScheme() updates before it signals. The bus handlers capture `this`, so the
 * object must stay at its address, and tests should check `owned` before relying on it.
 */
#pragma once
// A stand-in for the desktop portal: org.freedesktop.portal.Desktop on its
// own connection, with the Settings interface (the colour scheme; ReadOne
// can be left out, as older portals do) and the FileChooser interface,
// which records each request and answers later through the Request
// object's Response signal, as the real one does when the user is done.
// pick() answers as a user who can only do what the request's dialog
// offers: an item of the folder it opens at, of the kind it chooses (the
// root, which is in no folder, as the folder it opens at), ticking only
// choices it shows.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/DBusConnection.h"
#include "Foundation/DBusExportedObject.h"
#include "Foundation/DBusPropertyList.h"
#include "Foundation/NSURL.h"

namespace desktoptest {

class FakePortal {
public:
    // Holds copies of everything read from the message, so it can be kept, or captured by a block
    // that answers later, after the call itself is gone.
    struct Request {
        std::string method;  // OpenFile or SaveFile
        std::string title;
        std::string handle;  // the Request object's path
        std::map<std::string, std::string> texts;  // accept_label, current_name, handle_token
        std::map<std::string, bool> flags;         // multiple, directory, modal
        std::string currentFolder;                 // from the byte string
        // filters: (name, [(kind, pattern)])
        std::vector<std::pair<std::string, std::vector<std::pair<std::uint32_t, std::string>>>> filters;
        // An empty `options` means a check box, whose value is "true" or "false"; otherwise it is
        // a list of (id, label) pairs to choose from.
        struct Choice {
            std::string id, label;
            std::vector<std::pair<std::string, std::string>> options;
            std::string initial;
        };
        std::vector<Choice> choices;
    };

    // Without a scheme the Settings interface is still exported, but its reads answer NotFound;
    // this suits tests that need only the file chooser.
    FakePortal(std::shared_ptr<DBusConnection> connection, std::optional<std::uint32_t> scheme, bool hasReadOne = true)
        : connection_(std::move(connection)), scheme_(scheme) {
        std::vector<DBusExportedObject::Method> settings;
        // Builds the handler for both read methods, which differ only in how deep the value is
        // wrapped. For scheme 1, ReadOne answers a variant holding the uint32 1, while Read
        // answers a variant holding a variant holding it.
        auto read = [this](bool wrapTwice) {
            return [this, wrapTwice](sd_bus_message* call) {
                const char *ns = nullptr, *key = nullptr;
                sd_bus_message_read(call, "ss", &ns, &key);
                // Counted before the key is checked, so refused reads count too.
                ++reads;
                if (!scheme_ || std::string(ns) != "org.freedesktop.appearance" || std::string(key) != "color-scheme")
                    return DBusMethodResult::error("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
                // Copied out of scheme_ so that the reply carries the value as it was when the
                // call came in.
                std::uint32_t value = *scheme_;
                DBusMethodResult result;
                result.fill = [value, wrapTwice](sd_bus_message* m) {
                    if (wrapTwice) return sd_bus_message_append(m, "v", "v", "u", value);
                    return sd_bus_message_append(m, "v", "u", value);
                };
                return result;
            };
        };
        if (hasReadOne) settings.push_back({"ReadOne", "ss", "v", read(false)});
        settings.push_back({"Read", "ss", "v", read(true)});
        auto chooser = [this](const char* method) {
            return [this, method](sd_bus_message* call) { return record(method, call); };
        };
        object_ = DBusExportedObject::create(
            connection_, "/org/freedesktop/portal/desktop",
            {{"org.freedesktop.portal.Settings", settings, {}, {{"SettingChanged", "ssv"}}},
             {"org.freedesktop.portal.FileChooser",
              {{"OpenFile", "ssa{sv}", "o", chooser("OpenFile")}, {"SaveFile", "ssa{sv}", "o", chooser("SaveFile")}},
              {},
              {}}});
        // The name is taken after the object is exported, so whoever sees the name appear finds
        // the interfaces in place. `owned` stays false if either step fails.
        owned = object_ && connection_->acquireName("org.freedesktop.portal.Desktop") ==
                               DBusConnection::NameResult::owned;
    }

    void changeScheme(std::uint32_t value, const char* ns = "org.freedesktop.appearance",
                      const char* key = "color-scheme") {
        // Stored before the signal goes out, so a listener that reads back on hearing it gets the
        // new value. It is stored whichever key is announced.
        scheme_ = value;
        object_->emitSignal("org.freedesktop.portal.Settings", "SettingChanged", [&](sd_bus_message* m) {
            return sd_bus_message_append(m, "ssv", ns, key, "u", value);
        });
    }

    // Answers a request: response 0 (chosen), 1 (cancelled) or 2 (other),
    // with what the choices were left at (by id).
    bool respond(const Request& request, std::uint32_t response, const std::vector<std::string>& uris,
                 const std::map<std::string, std::string>& choices = {}) {
        // The body is a uint32 and an a{sv} of results. Each step runs only if the one before
        // succeeded, so the first negative result skips the rest and is what the filler returns.
        return connection_->emitSignal(
            request.handle, "org.freedesktop.portal.Request", "Response", [&](sd_bus_message* m) {
                int r = sd_bus_message_append(m, "u", response);
                if (r >= 0) r = sd_bus_message_open_container(m, 'a', "{sv}");
                if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
                // The "uris" entry is written even when the list is empty, as for a cancelled
                // request.
                if (r >= 0) r = sd_bus_message_append(m, "s", "uris");
                if (r >= 0) r = sd_bus_message_open_container(m, 'v', "as");
                if (r >= 0) r = sd_bus_message_open_container(m, 'a', "s");
                for (const auto& uri : uris)
                    if (r >= 0) r = sd_bus_message_append(m, "s", uri.c_str());
                // Closes, from the inside out, the string array, the variant and the dictionary
                // entry; the outer a{sv} stays open for the choices.
                for (int i = 0; i < 3 && r >= 0; ++i) r = sd_bus_message_close_container(m);
                // With no choices the entry is left out altogether, which lets a test play a
                // portal that reports none.
                if (!choices.empty()) {
                    if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
                    if (r >= 0) r = sd_bus_message_append(m, "s", "choices");
                    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "a(ss)");
                    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(ss)");
                    for (const auto& [id, value] : choices)
                        if (r >= 0) r = sd_bus_message_append(m, "(ss)", id.c_str(), value.c_str());
                    for (int i = 0; i < 3 && r >= 0; ++i) r = sd_bus_message_close_container(m);
                }
                if (r >= 0) r = sd_bus_message_close_container(m);
                return r;
            });
    }

    // Answers as a user who picks `path` in the dialog and ticks the choices
    // labelled `ticked`; when the dialog does not offer that, the user can
    // only cancel, and why goes to `problems`.
    bool pick(const Request& request, const std::string& path, const std::vector<std::string>& ticked = {}) {
        // Problems are gathered rather than stopping at the first, so one entry in `problems`
        // tells all that was wrong. The return value only says whether the signal was sent: a
        // refused pick that was sent as a cancel also gives true, so tests have to look at
        // `problems`.
        std::string problem = whyNotOffered(request, path);
        std::map<std::string, std::string> choices;
        for (const auto& label : ticked) {
            // Choices are found by the label a user would see, but answered by id. One that has
            // options is a list and cannot be ticked.
            auto found = std::find_if(request.choices.begin(), request.choices.end(),
                                      [&](const Request::Choice& c) { return c.label == label && c.options.empty(); });
            if (found == request.choices.end())
                problem += "no check box \"" + label + "\"; ";
            else
                choices[found->id] = "true";
        }
        if (!problem.empty()) {
            problems.push_back(path + ": " + problem);
            return respond(request, 1, {});
        }
        return respond(request, 0, {NSURL::fileURLWithPath(path)->absoluteString()}, choices);
    }

    // Empty when the request's dialog lets a user pick `path`.
    static std::string whyNotOffered(const Request& request, const std::string& path) {
        namespace fs = std::filesystem;
        std::string why;
        // A path that does not exist counts as a file, so the name of a file yet to be saved can
        // be picked.
        const bool folder = fs::is_directory(path);
        auto flag = request.flags.find("directory");
        // A request without the "directory" flag is taken as a dialog for files.
        const bool folders = flag != request.flags.end() && flag->second;
        if (folder != folders)
            why += std::string("a ") + (folder ? "folder" : "file") + " in a dialog for " +
                   (folders ? "folders" : "files") + "; ";
        // Brings both paths to one spelling without touching the disk: "/home/u/" and
        // "/home/u/x/.." both become "/home/u". The root has no file name either, but is kept as
        // it is.
        auto normal = [](const std::string& text) {
            fs::path p = fs::path(text).lexically_normal();
            return !p.has_filename() && p != p.root_path() ? p.parent_path() : p;
        };
        const std::string shown = normal(request.currentFolder).string();
        const fs::path item = normal(path);
        // The item has to lie directly in the folder shown: "/home/u/a.png" needs the dialog to
        // open at "/home/u", and "/home" would not do. The root stands as its own place.
        const std::string place = item == item.root_path() ? item.string() : item.parent_path().string();
        if (request.currentFolder.empty() || place != shown)
            why += "the dialog opens at \"" + request.currentFolder + "\", not where it is; ";
        return why;
    }

    // Whether the export and the bus name both succeeded.
    bool owned = false;
    int reads = 0;
    // In order of arrival. A reference to an element may dangle once another request is added, so
    // copy the Request if more can come.
    std::vector<Request> requests;
    // What pick() found the dialogs could not offer.
    std::vector<std::string> problems;
    // The handle path the fake answers with; empty: the one the caller
    // expects from its token.
    std::string handleOverride;
    // Runs after a request is recorded, before its reply goes out.
    std::function<void(const Request&)> onRequest;

private:
    // Unpacks an OpenFile or SaveFile call, whose arguments are the parent window, the title and
    // the options. Options are sorted by the type of their value, not by a list of known keys, so
    // a new string or boolean option is recorded with no change here.
    DBusMethodResult record(const char* method, sd_bus_message* call) {
        Request request;
        request.method = method;
        const char *parent = nullptr, *title = nullptr;
        sd_bus_message_read(call, "ss", &parent, &title);
        request.title = title ? title : "";
        sd_bus_message_enter_container(call, 'a', "{sv}");
        // Entering gives a positive number while an entry is left and 0 at the end of the array.
        while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(call, "s", &key);
            std::string k = key ? key : "";
            const char* contents = nullptr;
            char type = 0;
            // The variant's signature is needed before it is entered, and it also picks the branch
            // below.
            sd_bus_message_peek_type(call, &type, &contents);
            sd_bus_message_enter_container(call, 'v', contents);
            std::string c = contents ? contents : "";
            if (c == "s") {
                const char* text = nullptr;
                sd_bus_message_read(call, "s", &text);
                request.texts[k] = text ? text : "";
            } else if (c == "b") {
                // sd-bus writes a boolean as an int, so a C++ bool would be too small to read
                // into.
                int b = 0;
                sd_bus_message_read(call, "b", &b);
                request.flags[k] = b != 0;
            } else if (c == "ay") {
                const void* bytes = nullptr;
                std::size_t size = 0;
                sd_bus_message_read_array(call, 'y', &bytes, &size);
                std::string text(static_cast<const char*>(bytes), size);
                // Paths travel as bytes with a closing NUL; it is dropped so that the folder
                // compares equal to a plain string.
                if (!text.empty() && text.back() == '\0') text.pop_back();
                request.currentFolder = text;
            } else if (c == "a(sa(us))") {
                sd_bus_message_enter_container(call, 'a', "(sa(us))");
                while (sd_bus_message_enter_container(call, 'r', "sa(us)") > 0) {
                    const char* name = nullptr;
                    sd_bus_message_read(call, "s", &name);
                    std::vector<std::pair<std::uint32_t, std::string>> patterns;
                    sd_bus_message_enter_container(call, 'a', "(us)");
                    std::uint32_t kind = 0;
                    const char* pattern = nullptr;
                    while (sd_bus_message_read(call, "(us)", &kind, &pattern) > 0) patterns.emplace_back(kind, pattern);
                    // Leaves the pattern array, then the filter's struct.
                    sd_bus_message_exit_container(call);
                    sd_bus_message_exit_container(call);
                    request.filters.emplace_back(name ? name : "", patterns);
                }
                sd_bus_message_exit_container(call);
            } else if (c == "a(ssa(ss)s)") {
                sd_bus_message_enter_container(call, 'a', "(ssa(ss)s)");
                while (sd_bus_message_enter_container(call, 'r', "ssa(ss)s") > 0) {
                    Request::Choice choice;
                    const char *id = nullptr, *label = nullptr, *initial = nullptr;
                    sd_bus_message_read(call, "ss", &id, &label);
                    sd_bus_message_enter_container(call, 'a', "(ss)");
                    const char *option = nullptr, *optionLabel = nullptr;
                    while (sd_bus_message_read(call, "(ss)", &option, &optionLabel) > 0)
                        choice.options.emplace_back(option, optionLabel);
                    sd_bus_message_exit_container(call);
                    sd_bus_message_read(call, "s", &initial);
                    sd_bus_message_exit_container(call);
                    choice.id = id ? id : "";
                    choice.label = label ? label : "";
                    choice.initial = initial ? initial : "";
                    request.choices.push_back(choice);
                }
                sd_bus_message_exit_container(call);
            } else {
                // A container can only be left once it is read to its end, so values of other
                // types are skipped rather than ignored.
                sd_bus_message_skip(call, contents);
            }
            // Leaves the variant, then the dictionary entry, ready for the next one.
            sd_bus_message_exit_container(call);
            sd_bus_message_exit_container(call);
        }
        // The expected path is made from the caller's unique name without its colon and with dots
        // as underscores: sender ":1.42" with token "t7" gives ".../request/1_42/t7". A caller can
        // thus listen there before the reply comes.
        std::string sender = sd_bus_message_get_sender(call);
        std::string escaped;
        for (char ch : sender.substr(1)) escaped += ch == '.' ? '_' : ch;
        request.handle = handleOverride.empty()
                             ? "/org/freedesktop/portal/desktop/request/" + escaped + "/" + request.texts["handle_token"]
                             : handleOverride;
        requests.push_back(request);
        // The reply is sent only after this returns. A hook that is to answer in the usual order
        // should queue respond() on the main queue instead of calling it here.
        if (onRequest) onRequest(request);
        DBusMethodResult result;
        std::string handle = request.handle;
        // The filler runs after `request` is gone, so it holds its own copy of the path.
        result.fill = [handle](sd_bus_message* m) { return sd_bus_message_append(m, "o", handle.c_str()); };
        return result;
    }

    std::shared_ptr<DBusConnection> connection_;
    std::optional<std::uint32_t> scheme_;
    // Declared after the connection and the public records, so it is destroyed before them.
    std::unique_ptr<DBusExportedObject> object_;
};

}  // namespace desktoptest
