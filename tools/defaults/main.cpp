// defaults: reads, writes and deletes user defaults in the platform's
// preference files, the same files the programs' user defaults use.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DefaultsText.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/PreferencesStore.h"

using foundation_detail::PersistentDomain;

namespace {

// Returns 64 so that a wrong command line can be told from a command that failed, which gives 1.
int usage() {
    std::fputs("Usage: defaults read <domain> [<key>]\n"
               "       defaults write <domain> <key> [-string|-int|-integer|-float|-bool|-boolean] <value>\n"
               "       defaults write <domain> <key> -array <value>...\n"
               "       defaults delete <domain> [<key>]\n"
               "<domain> is a domain name, or -g / NSGlobalDomain for the global domain.\n",
               stderr);
    return 64;
}

// Only the short forms are translated. The global domain's full name, like any other name, passes
// through unchanged.
std::string domainName(const std::string& argument) {
    return argument == "-g" || argument == "-globalDomain" ? NSGlobalDomain : argument;
}

// How the platform names a domain in its messages.
std::string shownDomain(const std::string& domain) {
    return domain == NSGlobalDomain ? "kCFPreferencesAnyApplication" : domain;
}

// The spellings are matched exactly, so "True" or "on" is neither yes nor no and gives no value,
// which parseValue treats as a failed parse.
std::optional<bool> parseBool(const std::string& text) {
    for (const char* yes : {"true", "TRUE", "yes", "YES", "1"})
        if (text == yes) return true;
    for (const char* no : {"false", "FALSE", "no", "NO", "0"})
        if (text == no) return false;
    return std::nullopt;
}

// An unknown type and a text that does not fit its type both give no value, so write reports them
// with the same message.
std::optional<Any> parseValue(const std::string& type, const std::string& text) {
    if (type == "-string") return Any(text);
    if (type == "-bool" || type == "-boolean") {
        auto flag = parseBool(text);
        return flag ? std::optional<Any>(Any(*flag)) : std::nullopt;
    }
    char* end = nullptr;
    if (type == "-int" || type == "-integer") {
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // make a good number fail.
        errno = 0;
        long long value = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be used up: "12abc" stops at the a and is refused. Empty text needs
        // its own check, because nothing is converted, end points at the closing zero and it would
        // pass as 0.
        if (text.empty() || *end != '\0' || errno == ERANGE) return std::nullopt;
        return Any(value);
    }
    if (type == "-float") {
        // Takes the forms strtod knows, so "1e3" is stored as 1000.
        double value = std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0') return std::nullopt;
        return Any(value);
    }
    return std::nullopt;
}

// The arguments still start with the command and the domain, so the key, if given, is args[2].
// main allows read no more than three arguments, so two means the whole domain and otherwise there
// is a key.
int read(PersistentDomain& store, const std::string& domain, const std::vector<std::string>& args) {
    if (args.size() == 2) {
        auto contents = store.contents();
        // A domain without entries is reported the same way as one that was never written.
        if (contents.empty()) {
            std::fprintf(stderr, "Domain %s does not exist\n", shownDomain(domain).c_str());
            return 1;
        }
        std::printf("%s\n", DefaultsDescription(Any(contents)).c_str());
        return 0;
    }
    auto value = store.value(args[2]);
    if (!value) {
        std::fprintf(stderr, "The domain/default pair of (%s, %s) does not exist\n", shownDomain(domain).c_str(),
                     args[2].c_str());
        return 1;
    }
    std::printf("%s\n", DefaultsDescription(*value).c_str());
    return 0;
}

int write(PersistentDomain& store, const std::vector<std::string>& args) {
    if (args.size() < 4) return usage();
    std::optional<Any> value;
    // This comes before the count checks, so -array with nothing after it stores an empty array
    // and not the text "-array". Each item is stored as text, even if it looks like a number.
    if (args[3] == "-array") {
        Any::Array items(args.begin() + 4, args.end());
        value = Any(std::move(items));
    } else if (args.size() == 4) {
        // Without a type the value is kept as text: writing 5 stores the string "5", and -int is
        // needed for a number.
        value = Any(args[3]);
    } else if (args.size() == 5) {
        value = parseValue(args[3], args[4]);
        if (!value) {
            std::fprintf(stderr, "Could not parse: %s.  Try single-quoting it.\n", args[4].c_str());
            return 1;
        }
    } else {
        return usage();
    }
    // This changes the store object. main calls synchronize once a status of 0 comes back.
    store.set(args[2], std::move(value));
    return 0;
}

int remove(PersistentDomain& store, const std::string& domain, const std::vector<std::string>& args) {
    if (args.size() == 2) {
        if (store.contents().empty()) {
            std::fprintf(stderr, "Domain (%s) not found.\nDefaults have not been changed.\n", shownDomain(domain).c_str());
            return 1;
        }
        // Replacing the contents with an empty set drops every key of the domain at once.
        store.replace({});
        return 0;
    }
    if (!store.value(args[2])) {
        std::fprintf(stderr, "Domain (%s) not found.\nDefaults have not been changed.\n", shownDomain(domain).c_str());
        return 1;
    }
    // Setting a key to no value removes it, and the check above has made sure that it was there.
    store.set(args[2], std::nullopt);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // A command and a domain are the least that is needed, and only write may have more than three
    // arguments. The functions for read and delete rely on this and do not check the count again.
    if (args.size() < 2 || (args.size() > 3 && args[0] != "write")) return usage();
    const std::string domain = domainName(args[1]);
    auto store = PersistentDomain::named(domain);
    if (!store) {
        std::fprintf(stderr, "Domain %s does not exist\n", domain.c_str());
        return 1;
    }
    int status;
    if (args[0] == "read")
        status = read(*store, domain, args);
    else if (args[0] == "write")
        status = write(*store, args);
    else if (args[0] == "delete")
        status = remove(*store, domain, args);
    else
        return usage();
    // Synchronizing is skipped after a read and after any failure, so a refused command does not
    // save anything. If it fails, the command fails too, even though the store accepted the
    // change.
    if (status == 0 && args[0] != "read" && !store->synchronize()) {
        std::fprintf(stderr, "Could not write domain %s\n", shownDomain(domain).c_str());
        return 1;
    }
    return status;
}
