#include "Foundation/WorkingFolder.h"

#include <cerrno>
#include <unistd.h>

std::string CurrentWorkingFolder() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.c_str();
}
