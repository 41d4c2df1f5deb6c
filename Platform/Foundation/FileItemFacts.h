#pragma once
// Facts about one item that URL resource values, file attributes and the
// folder enumerators share (private to the Foundation stand-in).

#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Any.h"
#include "Foundation/FileStat.h"

// A folder with one of the platform's bundle extensions (.app, .bundle,
// .framework, .plugin, ...) is a package: shown and handled as one item.
bool isPackageExtension(std::string_view extension);
// Applications show their names without the extension.
bool hidesExtensionInDisplayName(std::string_view extension);
// The name shown to users: the last component, without the extension of an
// application bundle.
std::string displayNameForPath(const std::string& path);

// The resource values named by `keys` of the item at `path`, given what
// statx told about it; keys without a value for the item are left out.
AnyDictionary resourceValuesFromStat(const std::string& path, const FileStat& info,
                                     const std::vector<std::string>& keys);
// The file manager's attribute dictionary of an item.
AnyDictionary fileAttributesFromStat(const FileStat& info);
