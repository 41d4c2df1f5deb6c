/*
 * Builds locale identifiers, joined with underscores, and language identifiers from environment
 * settings or from text handed in. Reading is left to parseLanguageTag, and the callers decide
 * what happens when it yields no tag: a fixed default, the text unchanged, or an empty string. A
 * locale object stores just its identifier text, which the code accessors parse again on every
 * call. The environment is likewise read afresh each time, so nothing here is cached.
 */
#include "Foundation/NSLocale.h"

#include <cstdlib>

#include <algorithm>

#include "Foundation/LanguageTags.h"

using foundation_detail::languageIdentifier;
using foundation_detail::parseLanguageTag;

namespace {

// getenv gives null for an unset variable, which must not reach the std::string constructor. Unset
// and empty variables therefore look the same to callers.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The first locale setting that names the messages' language.
std::string messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        std::string value = environment(name);
        if (!value.empty()) return value;
    }
    return {};
}

}  // namespace

NSLocale::NSLocale(std::string localeIdentifier) : identifier_(std::move(localeIdentifier)) {}

std::shared_ptr<NSLocale> NSLocale::localeWithLocaleIdentifier(const std::string& identifier) {
    return std::make_shared<NSLocale>(canonicalLocaleIdentifierFromString(identifier));
}

std::shared_ptr<NSLocale> NSLocale::currentLocale() {
    auto tag = parseLanguageTag(messagesLocale());
    if (!tag) return std::make_shared<NSLocale>("en_US_POSIX");
    std::string id = tag->language;
    // A script that the parser filled in but the text did not write is left out, so "zh_CN" does
    // not grow a script here.
    if (tag->scriptWritten) id += "_" + tag->script;
    if (!tag->region.empty()) id += "_" + tag->region;
    return std::make_shared<NSLocale>(id);
}

std::shared_ptr<NSLocale> NSLocale::systemLocale() { return std::make_shared<NSLocale>(""); }

std::vector<std::string> NSLocale::preferredLanguages() {
    std::vector<std::string> result;
    auto add = [&](const std::string& text) {
        auto tag = parseLanguageTag(text);
        if (!tag) return;
        std::string id = languageIdentifier(*tag);
        // Compared after conversion, so two spellings of one language count once and keep the
        // earlier, more preferred place.
        if (std::find(result.begin(), result.end(), id) == result.end()) result.push_back(id);
    };
    // LANGUAGE is a colon-separated list of preferences ahead of the locale.
    std::string list = environment("LANGUAGE");
    std::size_t start = 0;
    // For "de:fr" (size 5) start goes 0, 3, 6 and the loop ends. A trailing colon leaves start
    // equal to the size, where substr still validly yields an empty piece.
    while (start <= list.size() && !list.empty()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        add(list.substr(start, end - start));
        start = end + 1;
    }
    add(messagesLocale());
    if (result.empty()) result.push_back("en");
    return result;
}

std::string NSLocale::canonicalLanguageIdentifierFromString(const std::string& text) {
    auto tag = parseLanguageTag(text);
    return tag ? languageIdentifier(*tag) : text;
}

std::string NSLocale::canonicalLocaleIdentifierFromString(const std::string& text) {
    auto tag = parseLanguageTag(text);
    if (!tag) return text;
    std::string id = tag->language;
    if (tag->scriptWritten) id += "_" + tag->script;
    if (!tag->region.empty()) id += "_" + tag->region;
    return id;
}

std::string NSLocale::description() const { return "<NSLocale " + identifier_ + ">"; }

std::string NSLocale::languageCode() const {
    auto tag = parseLanguageTag(identifier_);
    return tag ? tag->language : "";
}

std::string NSLocale::scriptCode() const {
    auto tag = parseLanguageTag(identifier_);
    return tag && tag->scriptWritten ? tag->script : "";
}

std::string NSLocale::countryCode() const {
    auto tag = parseLanguageTag(identifier_);
    return tag ? tag->region : "";
}
