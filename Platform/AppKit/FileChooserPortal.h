#pragma once
// Open and save dialogs through the desktop portal's FileChooser
// (OpenFile, SaveFile): the request goes out with its options, and the
// answer arrives later as the Response signal of the Request object the
// portal names. A process-wide hook can answer in place of the portal (for
// tests and for programs that must not show dialogs). Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/DBusConnection.h"
#include "Foundation/NSURL.h"

struct FileChooserFilter {
    std::string name;
    std::vector<std::string> globs;  // "*.png"
};

// An extra control of the dialog: a check box when `options` is empty
// (then `initial` is "true" or "false"), else a list of (id, label) to pick
// one from.
struct FileChooserChoice {
    std::string id;
    std::string label;
    std::vector<std::pair<std::string, std::string>> options;
    std::string initial;
};

struct FileChooserRequest {
    bool save = false;
    std::string title;
    std::string acceptLabel;                   // empty: the portal's own
    std::optional<std::string> currentFolder;  // a path
    std::string currentName;                   // save dialogs
    bool multiple = false;
    bool directory = false;
    std::vector<FileChooserFilter> filters;
    std::vector<FileChooserChoice> choices;
};

struct FileChooserAnswer {
    enum class Result { chosen, cancelled, failed };
    Result result = Result::failed;
    std::vector<NSURLPtr> urls;
    std::string reason;  // why it failed
    // What the user left each choice at (by id), when the dialog says.
    std::map<std::string, std::string> choices;
};

class FileChooserPortal {
public:
    using Completion = std::function<void(FileChooserAnswer)>;
    using AnswerHook = std::function<FileChooserAnswer(const FileChooserRequest&)>;

    // Answers every later request in place of the portal (null: the portal
    // again). The answer still arrives from the main queue, as a portal's
    // would.
    static void setAnswerHook(AnswerHook hook);

    // Sends the request on `connection`; `completion` runs once from the
    // connection's processing (or the main queue), also on failure (no
    // bus, no portal, a refused request). Dropping the object drops the
    // answer.
    static std::unique_ptr<FileChooserPortal> ask(const std::shared_ptr<DBusConnection>& connection,
                                                  const FileChooserRequest& request, Completion completion);
    ~FileChooserPortal();
    FileChooserPortal(const FileChooserPortal&) = delete;
    FileChooserPortal& operator=(const FileChooserPortal&) = delete;

    // The Request object the answer is expected on.
    const std::string& requestPath() const { return requestPath_; }

private:
    FileChooserPortal() = default;
    void listen(const std::string& path);
    void finish(FileChooserAnswer answer);
    void onResponse(sd_bus_message* message);

    std::shared_ptr<DBusConnection> connection_;
    std::unique_ptr<DBusConnection::PendingCall> call_;
    std::string requestPath_;
    int match_ = -1;
    Completion completion_;
    // Reached by the signal handler and queued answers while this lives.
    std::shared_ptr<FileChooserPortal*> self_;
};
