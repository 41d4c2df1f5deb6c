/*
 * Turns a property list into a LaunchdJob, refusing the whole description at the first of the keys
 * it reads that has the wrong kind of value. fromFile reads the file within a size bound, parses
 * it and passes the result to fromPropertyList, so both entry points apply the same checks. Keys
 * not looked up here are ignored.
 */
#include "ServiceManagement/LaunchdJob.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "Foundation/BoundedFile.h"
#include "Foundation/NSPropertyListSerialization.h"

namespace {

// The nullopt_t result converts to the caller's optional type, so one return statement both
// reports and refuses; a null `error` drops the reason.
std::nullopt_t failure(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return std::nullopt;
}

}  // namespace

std::optional<LaunchdJob> LaunchdJob::fromPropertyList(const Any& plist, std::string* error) {
    const Any::Dictionary* job = plist.asDictionary();
    if (!job) return failure(error, "the job description is not a dictionary");

    LaunchdJob result;
    const std::string* label = plist["Label"].asString();
    if (!label || label->empty()) return failure(error, "the job has no Label");
    result.label = *label;

    // A null value counts as an absent key, here and for the optional keys below.
    const Any& services = plist["MachServices"];
    if (!services.isNull()) {
        const Any::Dictionary* names = services.asDictionary();
        if (!names) return failure(error, "MachServices is not a dictionary");
        for (const auto& [name, value] : *names) {
            const bool* flag = value.asBool();
            if (!flag && !value.asDictionary())
                return failure(error, "MachServices entry \"" + name + "\" is neither a boolean nor a dictionary");
            // A null `flag` means the value is a dictionary: {a: true, b: {}, c: false} yields a
            // and b.
            if (!flag || *flag) result.machServices.push_back(name);
        }
    }

    const Any& arguments = plist["ProgramArguments"];
    if (!arguments.isNull()) {
        const Any::Array* list = arguments.asArray();
        if (!list) return failure(error, "ProgramArguments is not an array");
        for (const Any& argument : *list) {
            const std::string* text = argument.asString();
            if (!text) return failure(error, "ProgramArguments holds a value that is not a string");
            result.arguments.push_back(*text);
        }
    }

    // Handled after ProgramArguments because each fills in for the other: Program "/bin/a" alone
    // gives the arguments {"/bin/a"}, while ProgramArguments {"b", "-x"} alone gives the program
    // "b". With both present, neither changes the other.
    const Any& program = plist["Program"];
    if (!program.isNull()) {
        const std::string* text = program.asString();
        if (!text) return failure(error, "Program is not a string");
        result.program = *text;
        if (result.arguments.empty()) result.arguments.push_back(*text);
    } else if (!result.arguments.empty()) {
        result.program = result.arguments.front();
    }
    // Also catches an empty string in Program, which does not fall back to the first argument.
    if (result.program.empty()) return failure(error, "the job names no program");

    const Any& runAtLoad = plist["RunAtLoad"];
    if (!runAtLoad.isNull()) {
        const bool* flag = runAtLoad.asBool();
        if (!flag) return failure(error, "RunAtLoad is not a boolean");
        result.runAtLoad = *flag;
    }
    return result;
}

std::optional<LaunchdJob> LaunchdJob::fromFile(const std::string& path, std::string* error) {
    // Root reads job files that others name: a FIFO or device there must
    // not hold it, a link must not lead it elsewhere, and a huge file must
    // not fill its memory.
    BoundedFile file;
    // The result is 0 or an errno value; the cases named here get wording that fits a job file
    // better than strerror's.
    switch (int e = readBoundedRegularFileAt(AT_FDCWD, path, kFileLimit, std::nullopt, file)) {
    case 0:
        break;
    case ELOOP:
        return failure(error, "a symbolic link, not a job file");
    case EINVAL:
        return failure(error, "not a regular file");
    case EFBIG:
        return failure(error, "larger than " + std::to_string(kFileLimit) + " bytes");
    default:
        return failure(error, std::strerror(e));
    }
    std::string parseError;
    auto plist = NSPropertyListSerialization::propertyListWithData(NSData::fromString(file.bytes), 0, nullptr, &parseError);
    if (!plist) return failure(error, "not a property list: " + parseError);
    return fromPropertyList(*plist, error);
}
