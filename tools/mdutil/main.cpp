// mdutil: Linux keeps no Spotlight index, so there is nothing to erase,
// rebuild or switch on. Every request says so and fails, and the caller
// reports its operation as failed instead of pretending it was done.

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    std::string volume = "/";
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '/') volume = argv[i];
    std::fprintf(stderr, "mdutil: %s: this system keeps no Spotlight index; nothing was changed.\n", volume.c_str());
    return 1;
}
