#include "Security/SecureEnvironment.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <string_view>

namespace {

// How the value of a kept variable must look for the variable to stay.
enum class ValueRule {
    any,           // whatever it is, it names nothing that runs
    name,          // a name, never a path: no "/" at all
    localeName,    // a locale or a list of them: no "/" (glibc and ICU read a name with one as a path)
    absolutePath,  // a folder or file of the user's, as an absolute path
    zoneName,      // a zone of the system's zone folder, its local time, or a rule; no ".."
    sessionBus,    // D-Bus addresses that only connect to a socket
    systemPath,    // replaced by the system's own search path
};

struct AllowedVariable {
    std::string_view name;
    ValueRule rule;
};

// Everything a program with foreign rights keeps; all else goes. An entry
// is here only when its value loads no code and names no program, library,
// module or tool, for this program and for every library it links (glibc,
// GLib and GIO, gdk-pixbuf and librsvg, Cairo, Pango and fontconfig, Xlib
// and xkbcommon, sd-bus, libcurl and OpenSSL, ICU, libcanberra, GTK and
// WebKit). Where a variable would be safe only for some values, the rule
// keeps those values alone.
//
// Among what goes, and why (each could load code or run a program of the
// user's choosing, or redirect what the program trusts):
//   LD_*, GCONV_PATH, LOCPATH, NLSPATH, MALLOC_*, GLIBC_TUNABLES, TZDIR,
//     TMPDIR, HOSTALIASES, RES_OPTIONS  (glibc's loader and library ignore
//     them in secure mode; no other library does, and secure mode tells
//     nothing once the group is given up);
//   GDK_PIXBUF_MODULE_FILE, GDK_PIXBUF_MODULEDIR  (the image loader modules);
//   GIO_EXTRA_MODULES, GIO_MODULE_DIR, GIO_USE_VFS, GSETTINGS_BACKEND,
//     GSETTINGS_SCHEMA_DIR, G_DEBUG, G_MESSAGES_DEBUG, G_SLICE;
//   GTK_MODULES, GTK3_MODULES, GTK_PATH, GTK_EXE_PREFIX, GTK_DATA_PREFIX,
//     GTK_IM_MODULE, GTK_IM_MODULE_FILE, GTK_THEME, GDK_BACKEND, WEBKIT_*;
//   GST_PLUGIN_PATH, GST_PLUGIN_SYSTEM_PATH, GST_PLUGIN_SCANNER;
//   PANGO_*, FONTCONFIG_FILE, FONTCONFIG_PATH, FONTCONFIG_SYSROOT, CAIRO_*;
//   XLOCALEDIR, XLOCALELIBDIR (Xlib's locale modules), XMODIFIERS (an input
//     method server), XCOMPOSEFILE, XKB_CONFIG_ROOT, XCURSOR_PATH;
//   CANBERRA_DRIVER, PULSE_*, ALSA_CONFIG_PATH (sound drivers and plug-ins);
//   OPENSSL_CONF, OPENSSL_MODULES, OPENSSL_ENGINES, SSL_CERT_FILE,
//     SSL_CERT_DIR, CURL_CA_BUNDLE (providers, and the anchors of TLS);
//   ICU_DATA, ICU_TIMEZONE_FILES_DIR;
//   XDG_DATA_DIRS, XDG_CONFIG_DIRS  (the folders the libraries take for the
//     system's own: schemas, modules' settings, themes; the user's own
//     folders below stay, and are searched first anyway);
//   DBUS_SYSTEM_BUS_ADDRESS (the system bus is where the system puts it);
//   SHELL, TERM, EDITOR, VISUAL, BROWSER, PAGER (programs);
//   ASAN_OPTIONS and the other sanitizers' options (a symbolizer, log
//     files; read before this runs, in the builds that have them);
//   APP_SANDBOX_CONTAINER_ID (would move the program's folders);
//   the platform's own settings: ZR_PLATFORM_ROOT (the root every path is
//     taken under: the helper's socket, /proc, the trust anchor),
//     ZR_PLATFORM_TOOLS (the tools it runs), ZR_TRUST_ANCHOR (the key that
//     vouches for signed programs), ZR_SMC_KEY_TABLE (a writable key table),
//     ZR_RESOURCE_PATH (bundles of resources), ZR_APPLICATIONS_PATH (the
//     programs it starts), ZR_PUBLIC_IP_SERVICE, ZR_STORE_*_HOST and
//     ZR_ALLOW_LOOPBACK_HTTP (where it fetches from, and whether in the
//     clear), ZR_MACOS_VERSION and ZR_SYNTHETIC_MOUSE (test settings),
//     ZR_AGENT_GROUP (the helper's, not a caller's).
constexpr AllowedVariable kAllowed[] = {
    // The X server the program draws on: Xlib only connects to it.
    {"DISPLAY", ValueRule::any},
    // The compositor's socket, for the programs this one starts.
    {"WAYLAND_DISPLAY", ValueRule::any},
    // The user's X cookies, read as data to connect to their server.
    {"XAUTHORITY", ValueRule::absolutePath},
    // The user's own folders: what is in them is theirs in any case, and
    // libraries look there by default whether or not these are set.
    {"HOME", ValueRule::absolutePath},
    {"XDG_CONFIG_HOME", ValueRule::absolutePath},
    {"XDG_DATA_HOME", ValueRule::absolutePath},
    {"XDG_CACHE_HOME", ValueRule::absolutePath},
    {"XDG_STATE_HOME", ValueRule::absolutePath},
    // The user's runtime folder: the session bus and the program's own
    // sockets of that user.
    {"XDG_RUNTIME_DIR", ValueRule::absolutePath},
    // Who and where: names the program shows or picks from fixed lists by.
    {"USER", ValueRule::name},
    {"LOGNAME", ValueRule::name},
    {"XDG_CURRENT_DESKTOP", ValueRule::name},
    {"XDG_SESSION_DESKTOP", ValueRule::name},
    {"XDG_SESSION_TYPE", ValueRule::name},
    {"XDG_SESSION_CLASS", ValueRule::name},
    {"XDG_SESSION_ID", ValueRule::name},
    {"XDG_SEAT", ValueRule::name},
    {"XDG_VTNR", ValueRule::name},
    // The language and formats: names of locales the system installed.
    {"LANG", ValueRule::localeName},
    {"LANGUAGE", ValueRule::localeName},
    {"LC_ALL", ValueRule::localeName},
    {"LC_CTYPE", ValueRule::localeName},
    {"LC_NUMERIC", ValueRule::localeName},
    {"LC_TIME", ValueRule::localeName},
    {"LC_COLLATE", ValueRule::localeName},
    {"LC_MONETARY", ValueRule::localeName},
    {"LC_MESSAGES", ValueRule::localeName},
    {"LC_PAPER", ValueRule::localeName},
    {"LC_NAME", ValueRule::localeName},
    {"LC_ADDRESS", ValueRule::localeName},
    {"LC_TELEPHONE", ValueRule::localeName},
    {"LC_MEASUREMENT", ValueRule::localeName},
    {"LC_IDENTIFICATION", ValueRule::localeName},
    // The time zone: a zone of the system's zone folder, or a rule. A file
    // of the user's would only be data, but glibc and ICU do not guard
    // against one alike, so only the system's own files are named.
    {"TZ", ValueRule::zoneName},
    // The user's session bus, only as a socket (sd-bus would start the
    // program a "unixexec:" address names).
    {"DBUS_SESSION_BUS_ADDRESS", ValueRule::sessionBus},
    // Proxies for the program's own requests: hosts, not programs.
    {"http_proxy", ValueRule::any},
    {"https_proxy", ValueRule::any},
    {"HTTPS_PROXY", ValueRule::any},
    {"all_proxy", ValueRule::any},
    {"ALL_PROXY", ValueRule::any},
    {"no_proxy", ValueRule::any},
    {"NO_PROXY", ValueRule::any},
    // Programs this one starts are found where the system keeps them.
    {"PATH", ValueRule::systemPath},
    // Marks a start as a further instance beside a running one.
    {"ZR_NEW_INSTANCE", ValueRule::any},
};

// Replaces any search path: the folders root installs programs into.
char kSystemPathEntry[] = "PATH=/usr/local/bin:/usr/bin:/bin";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool sessionBusAddressOnlyConnects(std::string_view addresses) {
    if (addresses.empty()) return false;
    while (!addresses.empty()) {
        std::size_t end = addresses.find(';');
        std::string_view address = addresses.substr(0, end);
        if (!address.starts_with("unix:")) return false;
        addresses.remove_prefix(end == std::string_view::npos ? addresses.size() : end + 1);
    }
    return true;
}

bool valueFits(ValueRule rule, std::string_view value) {
    switch (rule) {
        case ValueRule::any: return true;
        case ValueRule::name: return !contains(value, "/");
        case ValueRule::localeName: return !contains(value, "/");
        case ValueRule::absolutePath: return value.starts_with('/');
        case ValueRule::zoneName:
            if (value.starts_with(':')) value.remove_prefix(1);
            if (contains(value, "..")) return false;
            return !value.starts_with('/') || value == "/etc/localtime" || value.starts_with("/usr/share/zoneinfo/");
        case ValueRule::sessionBus: return sessionBusAddressOnlyConnects(value);
        case ValueRule::systemPath: return true;
    }
    return false;
}

}  // namespace

bool SecStartedWithForeignRights() {
    return getauxval(AT_SECURE) != 0 || getegid() != getgid() || geteuid() != getuid();
}

const char* SecAllowedEnvironmentEntry(const char* entry) {
    if (entry == nullptr) return nullptr;
    std::string_view text(entry);
    std::size_t equals = text.find('=');
    if (equals == std::string_view::npos || equals == 0) return nullptr;
    std::string_view name = text.substr(0, equals), value = text.substr(equals + 1);
    for (const auto& allowed : kAllowed) {
        if (allowed.name != name) continue;
        if (!valueFits(allowed.rule, value)) return nullptr;
        return allowed.rule == ValueRule::systemPath ? kSystemPathEntry : entry;
    }
    return nullptr;
}

std::size_t SecReduceEnvironment(char** environment) {
    if (environment == nullptr) return 0;
    char** kept = environment;
    std::size_t dropped = 0;
    for (char** entry = environment; *entry != nullptr; ++entry) {
        if (const char* keep = SecAllowedEnvironmentEntry(*entry))
            *kept++ = const_cast<char*>(keep);  // the array is char*; nobody writes through it
        else
            ++dropped;
    }
    *kept = nullptr;
    return dropped;
}

void SecReduceEnvironmentIfForeignRights(char** environment) {
    if (SecStartedWithForeignRights()) SecReduceEnvironment(environment);
}
