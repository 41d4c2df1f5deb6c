#pragma once
// File-system helpers of the kit: the one shared file manager, folder and
// package tests, type conformance by path extension, and the folder that
// several items have in common.
//
// "URL" arguments are file URLs; their path is what counts.

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSURL.h"
#include "UniformTypeIdentifiers/UTType.h"

class NSImage;

// The process's default file manager, set once on first use.
const std::shared_ptr<NSFileManager>& fm();

// An item exists there and is a folder (a package counts).
bool IsDirectory(const std::string& path);
bool IsDirectory(const NSURLPtr& url);
// An item exists there and the platform calls it a package (.app and the like).
bool IsPackage(const std::string& path);
bool IsPackage(const NSURLPtr& url);
// An item exists there, is a folder and is not a package.
bool IsDirectoryNotPackage(const std::string& path);
bool IsDirectoryNotPackage(const NSURLPtr& url);

// Whether the file's type, judged by its path extension (any case), conforms
// to one of the given types: identifier texts (texts naming no type are
// passed over) or type values. A folder, a missing item, a name without
// extension or an empty list gives false. The file's type must conform to
// the entry, not the other way round.
bool FileIsType(const std::string& path, const std::string& typeIdentifier);
bool FileIsType(const NSURLPtr& url, const std::string& typeIdentifier);
bool FileIsAnyOfTypes(const std::string& path, const std::vector<std::string>& typeIdentifiers);
bool FileIsType(const std::string& path, const UTType& type);
bool FileIsType(const NSURLPtr& url, const UTType& type);
bool FileIsAnyOfTypes(const std::string& path, const std::vector<UTType>& types);

// The nearest existing folder that is or holds the item.
NSURLPtr ExistingFolder(const NSURLPtr& url);
// The folder common to all items (each taken as its nearest existing
// folder); "/" for an empty list or items without a common folder.
NSURLPtr TopUrl(const std::vector<NSURLPtr>& urls);
// TopUrl of the paths' file URLs ("" and "." count as "/"), as a path.
std::string TopPath(const std::vector<std::string>& paths);
// The folder common to the items' parent folders.
NSURLPtr ParentUrl(const std::vector<NSURLPtr>& urls);
// ParentUrl of the paths' file URLs ("" and "." count as "/").
NSURLPtr ParentPath(const std::vector<std::string>& paths);

// The system's generic folder icon.
std::shared_ptr<NSImage> folderIcon();
