#pragma once
// Texts on their way into a system call, which reads a C string: a NUL
// inside the text would end it early, and the call would act on another
// path, label or argument than the one asked for.

#include <string>

// The text as a C string, or null when it holds a NUL character.
inline const char* systemString(const std::string& text) {
    return text.find('\0') == std::string::npos ? text.c_str() : nullptr;
}
