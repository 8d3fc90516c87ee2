/*
 * Parses session XML with pugixml under a size cap and without document type declarations, then
 * enforces the XML 1.0 rules the parser skips: one root element, no text beside it, no repeated
 * attribute name. read_xml_document is the entry point. The lookups below work on elements of its
 * XmlDocument, which must stay alive while they are used. next_in_walk gives the depth-first order
 * that check_well_formed and largest_id share, so neither recurses. Every failure comes back as a
 * Problem built by refuse.
 */
#include "core/text/xml_document.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace porterly::core {

namespace {

Problem refuse_unsafe_document(std::size_t length) {
    // Used both by the pre-parse scan and by the doctype node check after parsing, so both
    // refusals carry the same text and byte count.
    return with_detail(refuse("parse XML", "session",
                              "This file is too large for Porterly to open safely. Your original is unchanged",
                              "Save the session again with fewer tracks or clips, or split it into parts, then try "
                              "again"),
                       "The file is " + std::to_string(length) +
                           " bytes; the limit is 16 MiB and no document type declaration is accepted");
}

Problem refuse_malformed(std::string_view reason) {
    return refuse("parse XML", "session", reason, "Restore a complete native/session file");
}

// The next node of a depth-first walk below `top` (elements only are entered), or null at the end.
XmlElement next_in_walk(XmlElement node, XmlElement top) {
    // Only elements are descended into; text and other nodes are leaves.
    if (node.type() == pugi::node_element && node.first_child()) return node.first_child();
    while (node != top && !node.next_sibling()) node = node.parent();
    if (node == top) return {};
    return node.next_sibling();
}

bool has_duplicate_attribute(XmlElement element) {
    // With no attribute or a single one nothing can repeat, so the vector is never built for those
    // elements.
    if (!element.first_attribute().next_attribute()) return false;
    std::vector<std::string_view> names;
    for (pugi::xml_attribute attribute : element.attributes()) names.emplace_back(attribute.name());
    // Sorting puts equal names side by side, so adjacent_find finds any repeat.
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// The parser is lenient where XML 1.0 is not: one root element, no text beside it, and each
// attribute name at most once per element.
Status check_well_formed(const pugi::xml_document& document) {
    std::size_t roots = 0;
    // Because the parse keeps the document as a fragment, text nodes at document level survive and
    // can be refused here.
    for (pugi::xml_node child : document.children()) {
        if (child.type() == pugi::node_element) ++roots;
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return std::unexpected(refuse_malformed("Text outside the root element"));
    }
    // Zero roots, for example a file holding only comments, also fails here.
    if (roots != 1) return std::unexpected(refuse_malformed("More than one root element"));
    XmlElement root = document.document_element();
    for (XmlElement node = root; node; node = next_in_walk(node, root))
        if (node.type() == pugi::node_element && has_duplicate_attribute(node))
            return std::unexpected(refuse_malformed(std::string("Duplicate attribute in element ") + node.name()));
    return {};
}

std::uint64_t id_value(XmlElement element) {
    // An element without an Id yields an empty value, which returns 0 below.
    std::string_view text = element.attribute("Id").value();
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Example: "+42" gives 42, while "-1", "12a" or a value past 2^64-1 give 0, so they never
    // raise the largest id.
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

}  // namespace

Result<XmlDocument> read_xml_document(std::string_view bytes) {
    // Both checks run before anything is loaded. A size exactly at the cap is accepted.
    if (bytes.size() > xml_document_cap || bytes.find("<!DOCTYPE") != std::string_view::npos)
        return std::unexpected(refuse_unsafe_document(bytes.size()));

    auto document = std::make_unique<pugi::xml_document>();
    // Declarations are kept as nodes only so that one that slipped past the scan is still refused;
    // as a fragment, text beside the root element is kept too, so that it can be refused.
    constexpr unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment;
    // encoding_auto lets pugixml pick the encoding from a byte order mark or the declaration.
    pugi::xml_parse_result parsed = document->load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
    if (!parsed)
        return std::unexpected(
            refuse_malformed(std::string(parsed.description()) + " at byte " + std::to_string(parsed.offset)));
    for (pugi::xml_node child : document->children())
        if (child.type() == pugi::node_doctype) return std::unexpected(refuse_unsafe_document(bytes.size()));
    TRY(check_well_formed(*document));
    // The parsed tree moves into the XmlDocument, and elements taken from root() point into it.
    return XmlDocument(std::move(document));
}

Result<std::string> require_attribute(XmlElement element, std::string_view name) {
    // The first attribute with exactly that name wins. A present but empty attribute counts as
    // present and returns an empty text.
    for (pugi::xml_attribute attribute : element.attributes())
        if (name == attribute.name()) return std::string(attribute.value());
    return std::unexpected(refuse("inspect attribute", std::string(element.name()) + "/" + std::string(name),
                                  "Required attribute absent", "Restore a complete supported session"));
}

Result<XmlElement> require_xml_path(XmlElement element, std::string_view path) {
    XmlElement current = element;
    std::size_t at = 0;
    // at moves one past each slash and reaches size + 1 after the last segment. Example: "a//b/"
    // yields a, an empty segment, b and another empty one; the empties are skipped, so a then b is
    // followed. An empty path returns the starting element.
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(at, end - at);
        at = end + 1;
        if (segment.empty()) continue;
        XmlElement next;
        // Only the first element child with the name is tried; a later sibling with the same name
        // is never searched.
        for (XmlElement child : current.children()) {
            if (child.type() == pugi::node_element && segment == child.name()) {
                next = child;
                break;
            }
        }
        if (!next)
            return std::unexpected(refuse("inspect session field", std::string(path), "Required field absent",
                                          "Export the supported session version with complete structure"));
        current = next;
    }
    return current;
}

std::size_t count_child_elements(XmlElement element) {
    std::size_t count = 0;
    for (XmlElement child : element.children())
        if (child.type() == pugi::node_element) ++count;
    return count;
}

std::uint64_t largest_id(XmlElement element) {
    // Walks the tree without recursion: a deeply nested document must not exhaust the stack.
    std::uint64_t largest = 0;
    // The starting element itself is included.
    for (XmlElement node = element; node; node = next_in_walk(node, element))
        if (node.type() == pugi::node_element) largest = std::max(largest, id_value(node));
    return largest;
}

}  // namespace porterly::core
