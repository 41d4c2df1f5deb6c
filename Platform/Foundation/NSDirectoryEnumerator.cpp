// Folder listings and deep enumeration.

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "Foundation/FileErrors.h"
#include "Foundation/FileItemFacts.h"
#include "Foundation/FileStat.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"

// The walk is depth-first, with one open folder per level on `stack` and the entry returned last
// in the current fields. advance() is the step that moves it; nextObject() and nextURL() both call
// it and then format the current entry, so mixing them on one enumerator splits the entries
// between them. Path and URL enumerators share this state and differ in the fields NSFileManager
// fills before handing it over.
struct NSDirectoryEnumerator::State {
    struct Frame {
        DIR* dir;
        std::string relative;  // the folder's path below the root ("" for the root)
    };

    std::string rootPath;
    bool producesURLs = false;
    std::vector<NSURLResourceKey> keys;
    unsigned long options = 0;
    NSFileManager::EnumerationErrorHandler errorHandler;

    // Innermost folder last. Each DIR keeps its own read position, so a parent resumes where it
    // stopped once its child is popped.
    std::vector<Frame> stack;
    bool started = false;
    bool finished = false;
    std::optional<FileStat> rootInfo;

    // The entry returned last.
    bool hasCurrent = false;
    std::string currentName, currentRelative;
    FileStat currentInfo;
    std::size_t currentLevel = 0;
    // Set when a folder is returned but acted on by the next advance(), which gives the caller
    // time to call skipDescendants().
    bool enterCurrent = false;

    // Closes the folders still open when a walk is dropped midway; advance() closes and pops those
    // it has finished.
    ~State() {
        for (auto& frame : stack) ::closedir(frame.dir);
    }

    std::string fullPath(const std::string& relative) const {
        return relative.empty() ? rootPath : NSString::stringByAppendingPathComponent(rootPath, relative);
    }

    // Reports a folder that cannot be read; true to go on.
    bool report(const std::string& relative, int error) {
        // Without a handler an unreadable folder is passed over and the walk goes on.
        if (!errorHandler) return true;
        std::string path = fullPath(relative);
        return errorHandler(NSURL::fileURLWithPath(path, true), fileError(FileOperation::listFolder, error, path));
    }

    // Takes over `fd` in both outcomes: the DIR owns it on success and it is closed here on
    // failure, so callers must not close it.
    bool push(int fd, std::string relative) {
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return false;
        }
        stack.push_back({dir, std::move(relative)});
        return true;
    }
};

NSDirectoryEnumerator::NSDirectoryEnumerator(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because State is complete only in this file, and unique_ptr needs the complete type
// to delete it.
NSDirectoryEnumerator::~NSDirectoryEnumerator() = default;

bool NSDirectoryEnumerator::advance() {
    State& s = *state_;
    if (s.finished) return false;
    if (!s.started) {
        s.started = true;
        // The folder itself may be reached through a link; links below it
        // are never entered.
        int fd = ::open(s.rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int e = fd < 0 ? errno : 0;
        if (!e) {
            FileStat info;
            if (fileStatAt(fd, "", false, info) == 0) s.rootInfo = info;
            if (!s.push(fd, "")) e = errno;
        }
        if (e) {
            // The handler's answer is not used here: without the root there is nothing to walk.
            s.report("", e);
            s.finished = true;
            return false;
        }
    }
    if (s.hasCurrent && s.enterCurrent) {
        s.enterCurrent = false;
        // The stack has not changed since the entry was read, so its top is still the parent and
        // the bare name resolves there. O_NOFOLLOW makes the open fail if a link has taken the
        // folder's place meanwhile.
        int fd = ::openat(::dirfd(s.stack.back().dir), s.currentName.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        int e = fd < 0 ? errno : 0;
        if (!e && !s.push(fd, s.currentRelative)) e = errno;
        // When the handler says to go on, only this folder's contents are lost; the loop below
        // continues with its next sibling.
        if (e && !s.report(s.currentRelative, e)) {
            s.finished = true;
            return false;
        }
    }
    while (!s.stack.empty()) {
        auto& top = s.stack.back();
        errno = 0;
        dirent* entry = ::readdir(top.dir);
        if (!entry) {
            ::closedir(top.dir);
            // Reading goes on in the parent; popping the root empties the stack and ends the walk.
            s.stack.pop_back();
            continue;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if ((s.options & NSDirectoryEnumerationSkipsHiddenFiles) && name.front() == '.') continue;
        FileStat info;
        if (fileStatAt(::dirfd(top.dir), name, false, info) != 0) continue;  // gone meanwhile
        s.hasCurrent = true;
        // For a root /r holding a/b.txt, the entry "a" comes first at level 1, then "a/b.txt" at
        // level 2. The level is the stack's depth, in which the root's own frame counts as one.
        s.currentRelative = top.relative.empty() ? name : top.relative + "/" + name;
        s.currentName = std::move(name);
        s.currentInfo = info;
        s.currentLevel = s.stack.size();
        // A package folder is still returned when its descendants are skipped; the option only
        // keeps the walk from entering it.
        s.enterCurrent = info.isDirectory() && !(s.options & NSDirectoryEnumerationSkipsSubdirectoryDescendants) &&
                         !((s.options & NSDirectoryEnumerationSkipsPackageDescendants) &&
                           isPackageExtension(NSString::pathExtension(s.currentName)));
        return true;
    }
    s.hasCurrent = false;
    s.finished = true;
    return false;
}

std::optional<std::string> NSDirectoryEnumerator::nextObject() {
    if (!advance()) return std::nullopt;
    return state_->producesURLs ? state_->fullPath(state_->currentRelative) : state_->currentRelative;
}

NSURLPtr NSDirectoryEnumerator::nextURL() {
    if (!advance()) return nullptr;
    const State& s = *state_;
    std::string path = s.fullPath(s.currentRelative);
    auto url = NSURL::fileURLWithPath(path, s.currentInfo.isDirectory());
    // The values come from the stat taken when the entry was read, so the caller gets them without
    // another look at the disk.
    if (!s.keys.empty()) url->setTemporaryResourceValues(resourceValuesFromStat(path, s.currentInfo, s.keys));
    return url;
}

std::vector<std::string> NSDirectoryEnumerator::allObjects() {
    std::vector<std::string> all;
    while (auto next = nextObject()) all.push_back(std::move(*next));
    return all;
}

// Matters only between the call that returned a folder and the next one, which would otherwise
// enter it.
void NSDirectoryEnumerator::skipDescendants() { state_->enterCurrent = false; }

// Zero before the first entry and again after the walk has run to its end.
std::size_t NSDirectoryEnumerator::level() const { return state_->hasCurrent ? state_->currentLevel : 0; }

// Describes the entry as it was when the walk read it; later changes on disk do not show.
std::optional<AnyDictionary> NSDirectoryEnumerator::fileAttributes() const {
    if (!state_->hasCurrent) return std::nullopt;
    return fileAttributesFromStat(state_->currentInfo);
}

// Empty until the first advance has opened the root, and it stays empty if the root could not be
// examined.
std::optional<AnyDictionary> NSDirectoryEnumerator::directoryAttributes() const {
    if (!state_->rootInfo) return std::nullopt;
    return fileAttributesFromStat(*state_->rootInfo);
}

// The folder is opened on the first advance, so a missing one gives an enumerator that ends at
// once, not a null pointer. With no handler and no options set, hidden entries are included and
// unreadable folders are passed over.
NSDirectoryEnumeratorPtr NSFileManager::enumeratorAtPath(const std::string& path) const {
    auto state = std::make_unique<NSDirectoryEnumerator::State>();
    state->rootPath = path;
    return std::make_shared<NSDirectoryEnumerator>(std::move(state));
}

NSDirectoryEnumeratorPtr NSFileManager::enumeratorAtURL(const NSURLPtr& url, const std::vector<NSURLResourceKey>& keys,
                                                        unsigned long options,
                                                        EnumerationErrorHandler errorHandler) const {
    if (!url || !url->isFileURL()) return nullptr;
    auto state = std::make_unique<NSDirectoryEnumerator::State>();
    state->rootPath = url->path();
    state->producesURLs = true;
    state->keys = keys;
    state->options = options;
    state->errorHandler = std::move(errorHandler);
    return std::make_shared<NSDirectoryEnumerator>(std::move(state));
}

std::optional<std::vector<std::string>> NSFileManager::subpathsOfDirectoryAtPath(const std::string& path,
                                                                                NSErrorPtr* error) const {
    auto state = std::make_unique<NSDirectoryEnumerator::State>();
    state->rootPath = path;
    NSErrorPtr failure;
    // Returning false stops the walk at the first unreadable folder, and the partial list is then
    // discarded in favour of the error. Capturing `failure` by reference works because the
    // enumerator does not outlive this function.
    state->errorHandler = [&failure](const NSURLPtr&, const NSErrorPtr& e) {
        failure = e;
        return false;
    };
    NSDirectoryEnumerator enumerator(std::move(state));
    auto all = enumerator.allObjects();
    if (failure) {
        NSErrorSet(error, failure);
        return std::nullopt;
    }
    return all;
}

std::optional<std::vector<std::string>> NSFileManager::contentsOfDirectoryAtPath(const std::string& path,
                                                                                NSErrorPtr* error) const {
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        // The error is read before close(), which may change errno. An empty path never reaches
        // open(), so it has no errno of its own and is given ENOENT.
        int e = path.empty() ? ENOENT : errno;
        if (fd >= 0) ::close(fd);
        NSErrorSet(error, fileError(FileOperation::listFolder, e, path));
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

std::optional<std::vector<NSURLPtr>> NSFileManager::contentsOfDirectoryAtURL(const NSURLPtr& url,
                                                                             const std::vector<NSURLResourceKey>& keys,
                                                                             unsigned long options,
                                                                             NSErrorPtr* error) const {
    if (!url || !url->isFileURL()) {
        NSErrorSet(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSFileReadUnsupportedSchemeError));
        return std::nullopt;
    }
    const std::string folder = url->path();
    auto names = contentsOfDirectoryAtPath(folder, error);
    // The listing has already filled `error`.
    if (!names) return std::nullopt;
    std::vector<NSURLPtr> urls;
    for (const auto& name : *names) {
        if ((options & NSDirectoryEnumerationSkipsHiddenFiles) && name.front() == '.') continue;
        std::string path = NSString::stringByAppendingPathComponent(folder, name);
        FileStat info;
        if (fileStatAt(AT_FDCWD, path, false, info) != 0) continue;  // gone meanwhile
        auto item = NSURL::fileURLWithPath(path, info.isDirectory());
        if (!keys.empty()) item->setTemporaryResourceValues(resourceValuesFromStat(path, info, keys));
        urls.push_back(std::move(item));
    }
    return urls;
}
