// A tiny application program for the kit's launch tests: it writes its
// arguments, one per line, to the file (or FIFO) $ZR_KIT_TEST_APP_RECORD
// names, when set, and then waits until it is ended.

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv) {
    if (const char* record = std::getenv("ZR_KIT_TEST_APP_RECORD")) {
        if (FILE* out = std::fopen(record, "w")) {
            for (int i = 1; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
            std::fclose(out);
        }
    }
    for (;;) pause();
}
