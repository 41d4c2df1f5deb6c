/*
 * Turns the bytes of an XML update description into a model of optional values. parseUpdateXML
 * checks the size, parses, then looks up each field by name directly under the root; field trims
 * the text that stringValue gathers. A failure of the document as a whole gives none, while a
 * missing field leaves just its own member unset.
 */
#include "ZrUpdateManager/ZrUpdateXMLModel.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>

#include "ZrKit/KitText.h"

namespace {

// The text of every text and CDATA node below the element, in document order.
std::string stringValue(const pugi::xml_node& element) {
    // Walks in document order without recursion, so deep nesting uses no extra stack. An element
    // holding A, a child holding B, then C gives ABC.
    std::string text;
    for (auto node = element.first_child(); node;) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling() && node != element) node = node.parent();
        // Climbing back to the element ends the walk, so its own siblings are never read.
        if (!node || node == element) break;
        node = node.next_sibling();
    }
    return text;
}

std::optional<std::string> field(const pugi::xml_node& root, const char* name) {
    auto element = root.child(name);
    // A missing element gives none; one that is present but empty gives an empty string.
    if (!element) return std::nullopt;
    return zr::detail::trimmingWhitespaceAndNewlines(stringValue(element));
}

}  // namespace

std::optional<ZrUpdateXMLModel> parseUpdateXML(const NSData& data) {
    if (data.length() > kUpdateDescriptionMaximumSize) return std::nullopt;
    pugi::xml_document document;
    // The default options leave document type declarations unread: no
    // entity of the document's own is ever defined, let alone fetched.
    auto result = document.load_buffer(data.bytes(), data.length(), pugi::parse_default, pugi::encoding_auto);
    if (!result) return std::nullopt;
    auto root = document.document_element();
    if (!root) return std::nullopt;
    ZrUpdateXMLModel model;
    model.Name = field(root, "Name");
    model.BundleId = field(root, "BundleId");
    model.MiniVersion = field(root, "MiniVersion");
    model.ExpiredOSVersion = field(root, "ExpiredOSVersion");
    model.ExpiredDate = field(root, "ExpiredDate");
    if (auto force = field(root, "ForceUpdateToTheLatest")) {
        std::string lower = *force;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Other text, such as yes, leaves the flag unset rather than false.
        if (lower == "true" || lower == "1") model.ForceUpdateToTheLatest = true;
        if (lower == "false" || lower == "0") model.ForceUpdateToTheLatest = false;
    }
    return model;
}
