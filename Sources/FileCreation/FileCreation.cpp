#include "FileCreation/FileCreation.h"

#include <cstdio>
#include <functional>
#include <string>

#include "AppKit/NSWorkspace.h"
#include "Foundation/NSFileManager.h"

namespace zr {

namespace {

void printLine(const std::string& line) {
    std::puts(line.c_str());
    std::fflush(stdout);
}

// An error's description on one line: the platform spreads the lists in its
// user info over several.
std::string describe(const NSErrorPtr& error) {
    if (!error) return {};
    std::string text = error->description();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            out += text[i];
            continue;
        }
        while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        out += ' ';
    }
    return out;
}

bool isFileURL(const NSURLPtr& url) { return url && url->isFileURL(); }

bool somethingExists(const NSURLPtr& url) { return NSFileManager::defaultManager()->fileExistsAtPath(url->path()); }

void makeDirectory(const NSURLPtr& url) {
    NSErrorPtr error;
    if (!NSFileManager::defaultManager()->createDirectoryAtURL(url, true, std::nullopt, &error)) {
        printLine("create dir '" + url->description() + "' error: " + describe(error));
    }
}

void makeFile(const NSURLPtr& url, const std::optional<NSData>& contents,
              const std::optional<AnyDictionary>& attributes) {
    if (!NSFileManager::defaultManager()->createFileAtPath(url->path(), contents, attributes)) {
        printLine("create file '" + url->description() + "' failed");
    }
}

// Clears the way for a new item and then calls `create`: at once after a
// removal (a failed one is reported and creation goes on), or once the
// workspace has finished moving the item to the Trash, whatever came of it.
void replaceExisting(const NSURLPtr& url, bool moveToTrash, const char* removeLine, std::function<void()> create) {
    if (!somethingExists(url)) {
        create();
        return;
    }
    if (moveToTrash) {
        NSWorkspace::sharedWorkspace()->recycleURLs(
            {url}, [create = std::move(create)](std::vector<std::pair<NSURLPtr, NSURLPtr>>, NSErrorPtr) { create(); });
        return;
    }
    NSErrorPtr error;
    if (!NSFileManager::defaultManager()->removeItemAtURL(url, &error)) {
        printLine(removeLine + url->description() + "' error: " + describe(error));
    }
    create();
}

}  // namespace

void createDirectory(const NSURLPtr& url) {
    if (!isFileURL(url) || somethingExists(url)) return;
    makeDirectory(url);
}

void recreateDirectory(const NSURLPtr& url, bool moveToTrash) {
    if (!isFileURL(url)) return;
    replaceExisting(url, moveToTrash, "remove dir '", [url] { makeDirectory(url); });
}

void createFile(const NSURLPtr& url, const std::optional<NSData>& contents,
                const std::optional<AnyDictionary>& attributes) {
    if (!isFileURL(url) || somethingExists(url)) return;
    makeFile(url, contents, attributes);
}

void recreateFile(const NSURLPtr& url, const std::optional<NSData>& contents,
                  const std::optional<AnyDictionary>& attributes, bool moveToTrash) {
    if (!isFileURL(url)) return;
    replaceExisting(url, moveToTrash, "remove file '", [url, contents, attributes] { makeFile(url, contents, attributes); });
}

}  // namespace zr
