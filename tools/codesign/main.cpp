// codesign: signs our executables with an Ed25519 key and shows their
// signed identity, with the options and output lines of the platform's tool.
//
//   codesign -s <key file> -i <identifier> [--team <team>] [--authority <label>] [-f] <path>...
//   codesign -d [-v] [--verbose=N] <path>...
//   codesign --generate-key <secret key file> <public key file>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "SigningCommands.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "Usage: codesign -s <key file> -i <identifier> [--team <team>] [--authority <label>] [-f] <path>...\n"
                 "       codesign -d [-v] [--verbose=N] <path>...\n"
                 "       codesign --generate-key <secret key file> <public key file>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--generate-key") {
        if (args.size() != 3) return usage();
        return generateKeyPair(std::string(args[1]), std::string(args[2]));
    }
    SigningRequest request;
    bool sign = false;
    bool display = false;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = std::string(args[++i]);
            return true;
        };
        if (arg == "-s" || arg == "--sign") {
            if (!value(request.keyFile)) return usage();
            sign = true;
        } else if (arg == "-i" || arg == "--identifier") {
            if (!value(request.identifier)) return usage();
        } else if (arg == "--team") {
            if (!value(request.teamIdentifier)) return usage();
        } else if (arg == "--authority") {
            if (!value(request.authority)) return usage();
        } else if (arg == "-f" || arg == "--force") {
            request.force = true;
        } else if (arg == "-d" || arg == "--display" || arg == "-dv" || arg == "-vd") {
            display = true;
        } else if (arg == "-v" || arg == "--verbose" || arg.starts_with("--verbose=")) {
            // Every level shows the same lines here.
        } else if (arg.starts_with("-")) {
            std::fprintf(stderr, "codesign: unrecognized option `%.*s'\n", static_cast<int>(arg.size()), arg.data());
            return usage();
        } else {
            paths.emplace_back(arg);
        }
    }
    if (paths.empty() || sign == display) return usage();
    if (sign && request.identifier.empty()) {
        std::fprintf(stderr, "codesign: an identifier (-i) is required\n");
        return usage();
    }
    int status = 0;
    for (const auto& path : paths) {
        int one = sign ? signExecutable(path, request) : describeExecutable(path);
        if (one != 0) status = one;
    }
    return status;
}
