/*
 * Turns the accelerator texts in the desktop's GSettings schemas into dictionaries of key code and
 * Carbon modifiers. CopySymbolicHotKeys goes through the schemas that are installed, reads the
 * strings of their keys, parses them with ParseDesktopAccelerator and looks the key symbol up in
 * the current ASCII-capable layout. A text that fails at either step is dropped without failing
 * the call. The result is assigned at the very end, so an error return leaves the caller's value
 * empty.
 */
#include "Carbon/SymbolicHotKeys.h"

#include <gio/gio.h>

#include <cctype>
#include <string>
#include <vector>

#include "Carbon/TextInputSources.h"

namespace {

// The desktop's schemas of reserved shortcuts.
constexpr const char* kSchemas[] = {
    "org.gnome.desktop.wm.keybindings",
    "org.gnome.shell.keybindings",
    "org.gnome.mutter.keybindings",
    "org.gnome.mutter.wayland.keybindings",
    "org.gnome.settings-daemon.plugins.media-keys",
};

std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> accelerators(GSettings* settings, const char* key) {
    std::vector<std::string> out;
    GVariant* value = g_settings_get_value(settings, key);
    if (!value) return out;
    // Keys of other types, such as booleans, give an empty list, so the caller can pass in the
    // keys of a schema without sorting them first.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
        gsize n = 0;
        const gchar** items = g_variant_get_strv(value, &n);
        for (gsize i = 0; i < n; ++i) out.emplace_back(items[i]);
        // The array is ours to free but its strings belong to the variant, hence g_free and not
        // g_strfreev, and the copying before the unref.
        g_free(items);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        out.emplace_back(g_variant_get_string(value, nullptr));
    }
    g_variant_unref(value);
    return out;
}

}  // namespace

// For "<Primary><Alt>Delete" the first round sets controlKey and moves i to 9, the second adds
// optionKey and moves it to 14, and "Delete" is left as the key symbol. One unknown modifier
// rejects the text, since leaving it out would report a different shortcut.
std::optional<SymbolicAccelerator> ParseDesktopAccelerator(const std::string& accelerator) {
    SymbolicAccelerator result;
    std::size_t i = 0;
    while (i < accelerator.size() && accelerator[i] == '<') {
        std::size_t close = accelerator.find('>', i);
        if (close == std::string::npos) return std::nullopt;
        std::string mod = lower(accelerator.substr(i + 1, close - i - 1));
        if (mod == "primary" || mod == "control" || mod == "ctrl" || mod == "ctl") result.modifiers |= controlKey;
        else if (mod == "shift") result.modifiers |= shiftKey;
        else if (mod == "alt" || mod == "mod1") result.modifiers |= optionKey;
        else if (mod == "super" || mod == "mod4" || mod == "meta" || mod == "hyper") result.modifiers |= cmdKey;
        else return std::nullopt;
        i = close + 1;
    }
    result.keysym = accelerator.substr(i);
    if (result.keysym.empty() || result.keysym.find_first_of("<> ") != std::string::npos) return std::nullopt;
    return result;
}

OSStatus CopySymbolicHotKeys(std::optional<Any>* outHotKeys) {
    if (!outHotKeys) return paramErr;
    outHotKeys->reset();
    GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
    if (!schemas) return eventInternalErr;
    auto layout = TISCopyCurrentASCIICapableKeyboardLayoutInputSource();
    if (!layout) return eventInternalErr;
    Any::Array list;
    bool anySchema = false;
    for (const char* id : kSchemas) {
        // Looking the schema up first matters: g_settings_new on a schema that is not installed
        // aborts the process.
        GSettingsSchema* schema = g_settings_schema_source_lookup(schemas, id, TRUE);
        if (!schema) continue;
        anySchema = true;
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        gchar** keys = g_settings_schema_list_keys(schema);
        for (gchar** key = keys; key && *key; ++key)
            for (auto& text : accelerators(settings, *key)) {
                auto parsed = ParseDesktopAccelerator(text);
                if (!parsed) continue;  // "disabled" and empty entries reserve nothing
                auto code = TISVirtualKeyCodeForKeysymName(layout, parsed->keysym);
                if (!code) continue;
                list.emplace_back(Any::Dictionary{
                    {kHISymbolicHotKeyCode, Any(static_cast<long long>(*code))},
                    {kHISymbolicHotKeyModifiers, Any(static_cast<long long>(parsed->modifiers))},
                    {kHISymbolicHotKeyEnabled, Any(true)},
                });
            }
        g_strfreev(keys);
        g_object_unref(settings);
        g_settings_schema_unref(schema);
    }
    // Installed schemas without a usable shortcut still succeed, with an empty array.
    if (!anySchema) return eventInternalErr;
    *outHotKeys = Any(std::move(list));
    return noErr;
}
