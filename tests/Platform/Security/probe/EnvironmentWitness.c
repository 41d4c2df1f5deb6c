// A library that the environment probe links: its constructor notes which
// of the variables that load code it saw, as any library's constructor
// could read them, before the probe's own code runs.

#include <stdlib.h>
#include <string.h>

static char seen[512];

__attribute__((constructor)) static void noteEnvironment(void) {
    static const char* const names[] = {"LD_PRELOAD", "GTK_MODULES", "GIO_EXTRA_MODULES", "GDK_PIXBUF_MODULE_FILE",
                                        "ZR_PLATFORM_ROOT", "DISPLAY", "HOME", "LANG"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if (!getenv(names[i])) continue;
        if (seen[0]) strncat(seen, " ", sizeof seen - strlen(seen) - 1);
        strncat(seen, names[i], sizeof seen - strlen(seen) - 1);
    }
}

const char* environmentWitness(void) { return seen; }
