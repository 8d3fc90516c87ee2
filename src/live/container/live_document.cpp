/*
 * Turns the bytes of a Live set into a checked pugixml tree and offers edits that keep it in
 * shape. unpack_live_set inflates gzip input; parse_live_xml bounds and parses the text, keeps
 * only the single root element and walks the tree once to cap its size and depth and sort
 * attributes; the version check comes last. set_attribute relies on that sorted order.
 */
#include "live/container/live_document.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "live/container/gzip_member.h"

namespace porterly::live {

namespace {

constexpr std::string_view operation = "read Live Set";
constexpr std::string_view advice = "Open the set in Live, save a copy, and choose that copy";
constexpr std::string_view unreadable = "The file is not a readable Live Set";
constexpr std::string_view too_large = "This set is too large to read here";
constexpr std::string_view not_live_9 = "This is not a Live Set from Live 9 or later";

// Sorts the attributes by name; false when a name occurs twice (not well-formed).
bool order_attributes(Element element) {
    pugi::xml_attribute first = element.first_attribute();
    if (!first || !first.next_attribute()) return true;
    std::vector<std::string_view> names;
    for (pugi::xml_attribute attribute : element.attributes()) names.emplace_back(attribute.name());
    // Fast path: already sorted, so a duplicate can only sit next to its twin.
    if (std::is_sorted(names.begin(), names.end()))
        return std::adjacent_find(names.begin(), names.end()) == names.end();
    std::vector<std::pair<std::string, std::string>> pairs;
    for (pugi::xml_attribute attribute : element.attributes()) pairs.emplace_back(attribute.name(), attribute.value());
    // The stable sort puts duplicates side by side for the check below; e.g. b, a, b sorts to a,
    // b, b and is refused.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < pairs.size(); ++i)
        if (pairs[i - 1].first == pairs[i].first) return false;
    while (element.first_attribute()) element.remove_attribute(element.first_attribute());
    for (const auto& [name, value] : pairs) element.append_attribute(name.c_str()).set_value(value.c_str());
    return true;
}

// Checks the tree bounds and orders every element's attributes, without recursion.
core::Status settle_tree(Element root) {
    std::uint64_t nodes = 0;
    std::uint32_t depth = 0;
    pugi::xml_node node = root;
    while (node) {
        // Counts every node, text included, and the root itself.
        if (++nodes > live_node_cap) return std::unexpected(refuse_live_set(too_large));
        if (node.type() == pugi::node_element && !order_attributes(node))
            return std::unexpected(refuse_live_set(unreadable));
        if (node.type() == pugi::node_element && node.first_child()) {
            // For <a><b><c/></b></a> depth reaches 2: once entering a's children and once entering
            // b's.
            if (++depth > live_depth_cap) return std::unexpected(refuse_live_set(unreadable));
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        // Back at the root means everything below it was visited; the root's own siblings are
        // never walked.
        if (node == root) break;
        node = node.next_sibling();
    }
    return {};
}

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

std::optional<std::uint32_t> unsigned_32(std::string_view text) {
    // One leading plus is allowed because std::from_chars takes no sign for unsigned types; "++5",
    // "-1", "5x" and leading spaces are still refused.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool is_live_9_or_later(Element root) {
    std::string_view minor = root.attribute("MinorVersion").value();
    std::string_view creator = root.attribute("Creator").value();
    if (minor.starts_with("8.") || creator.starts_with("Ableton Live 8")) return false;
    if (std::string_view(root.name()) != "Ableton") return false;
    pugi::xml_attribute major_attribute = root.attribute("MajorVersion");
    if (!major_attribute) return false;
    std::optional<std::uint32_t> major = unsigned_32(major_attribute.value());
    // Only MajorVersion 4 or 5 passes; a missing or non-numeric value fails, and every failure
    // here becomes the version refusal in unpack_live_set.
    return major && (*major == 4 || *major == 5);
}

}  // namespace

core::Problem refuse_live_set(std::string_view message) { return core::refuse(operation, "Live Set", message, advice); }

core::Result<LiveDocument> parse_live_xml(std::string_view text) {
    if (text.size() > live_xml_cap) return std::unexpected(refuse_live_set(too_large));
    // Every node starts with "<" or is text between two tags: bound the tree before building it.
    if (static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '<')) > live_node_cap)
        return std::unexpected(refuse_live_set(too_large));

    auto document = std::make_unique<pugi::xml_document>();
    // Only the five predefined entities and character references are resolved (pugixml never
    // expands declared entities); a document type declaration is kept as a node to be refused.
    constexpr unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi |
                                 pugi::parse_doctype | pugi::parse_fragment;
    pugi::xml_parse_result parsed =
        document->load_buffer(text.data(), text.size(), options, pugi::encoding_utf8);
    if (!parsed) return std::unexpected(refuse_live_set(unreadable));

    std::size_t roots = 0;
    for (pugi::xml_node child : document->children()) {
        switch (child.type()) {
            case pugi::node_element: ++roots; break;
            case pugi::node_doctype: return std::unexpected(refuse_live_set(unreadable));
            case pugi::node_pcdata:
            case pugi::node_cdata:
                // Top-level text other than white space, as in "x<Ableton/>", makes the file
                // unreadable; zero or two roots are refused below.
                if (!is_blank(child.value())) return std::unexpected(refuse_live_set(unreadable));
                break;
            default: break;
        }
    }
    if (roots != 1) return std::unexpected(refuse_live_set(unreadable));
    // Only the root element and what it holds belong to the tree.
    for (pugi::xml_node child = document->first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        // Comments, processing instructions and blank text outside the root are dropped; next is
        // taken first because a removed node can no longer lead to its sibling.
        if (child.type() != pugi::node_element) document->remove_child(child);
        child = next;
    }
    TRY(settle_tree(document->document_element()));
    return LiveDocument(std::move(document));
}

core::Result<LiveDocument> unpack_live_set(std::string_view bytes) {
    std::string inflated;
    std::string_view text = bytes;
    if (starts_with_gzip_magic(bytes)) {
        // The cap equals the limit parse_live_xml applies to plain text, so both paths accept the
        // same sizes.
        Inflated result = inflate_gzip_member(bytes, live_xml_cap);
        if (result.failure == InflateFailure::over_cap) return std::unexpected(refuse_live_set(too_large));
        if (result.failure) return std::unexpected(refuse_live_set("The file could not be unpacked. It may be damaged"));
        inflated = std::move(result.text);
        // inflated owns the bytes this view points to and outlives the parse below.
        text = inflated;
    }
    LiveDocument document = TRY(parse_live_xml(text));
    // The version is checked only after a full parse, so malformed files report as unreadable
    // first.
    if (!is_live_9_or_later(document.root())) return std::unexpected(refuse_live_set(not_live_9));
    return document;
}

bool order_attributes_by_name(Element root) {
    bool ordered = true;
    // order_attributes comes first in the conjunction so every element is still sorted after one
    // has failed.
    for_each_element(root, [&](Element element) { ordered = order_attributes(element) && ordered; });
    return ordered;
}

void set_attribute(Element element, std::string_view name, std::string_view value) {
    std::string name_text(name);
    std::string value_text(value);
    pugi::xml_attribute after;
    // The scan relies on name order: it stops at the first larger name.
    for (pugi::xml_attribute attribute : element.attributes()) {
        std::string_view existing = attribute.name();
        if (existing == name) {
            attribute.set_value(value_text.c_str());
            return;
        }
        if (existing > name) break;
        after = attribute;
    }
    pugi::xml_attribute added =
        after ? element.insert_attribute_after(name_text.c_str(), after) : element.prepend_attribute(name_text.c_str());
    added.set_value(value_text.c_str());
}

}  // namespace porterly::live
