#pragma once
// What the codesign stand-in does: sign an executable in place, describe a
// signed executable or bundle, and make a key pair for the build.

#include <optional>
#include <string>

struct SigningRequest {
    std::string keyFile;
    std::string identifier;
    std::string teamIdentifier;
    std::string authority;
    bool force = false;
};

// The executable a path stands for: the path itself, or a bundle's executable.
std::optional<std::string> executableForPath(const std::string& path);

// Each returns the exit status and writes its messages to standard error,
// where the platform's tool writes them.
int signExecutable(const std::string& path, const SigningRequest& request);
int describeExecutable(const std::string& path);
int generateKeyPair(const std::string& secretPath, const std::string& publicPath);
