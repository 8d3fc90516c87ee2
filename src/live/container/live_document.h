#pragma once
// A Live set as an element tree: the bytes of a set file (gzip-compressed or plain XML) are
// checked, parsed and held here; every Live module reads and edits sets through this tree.
//
// The tree is pugixml's: an element's attributes are kept in ascending byte order of their
// names (reading sorts them; `set_attribute` keeps the order), text that is only white space
// is dropped, CDATA, comments and processing instructions inside the root are kept.

#include <pugixml.hpp>

#include <cstdint>
#include <string_view>

#include "core/errors/result.h"
#include "core/text/xml_document.h"

namespace porterly::live {

using Element = core::XmlElement;

inline constexpr std::uint64_t live_xml_cap = 268'435'456;  // decompressed set text
// Bounds on the tree built from one set, far above anything Live writes: a hostile set must
// not exhaust the memory or the stack of the walks that follow.
inline constexpr std::uint64_t live_node_cap = 40'000'000;
inline constexpr std::uint32_t live_depth_cap = 512;

// A parsed set or template; its elements live as long as it does.
using LiveDocument = core::XmlDocument;

// Calls `visit` on `root` and on every element below it, in document order, without recursion.
template <class Visit>
void for_each_element(Element root, Visit visit) {
    for (pugi::xml_node node = root; node;) {
        if (node.type() == pugi::node_element) visit(Element(node));
        if (node.type() == pugi::node_element && node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != root && !node.next_sibling()) node = node.parent();
        if (node == root) break;
        node = node.next_sibling();
    }
}

// The whole content of a set file (as read with the core's bounded read) → its tree.
core::Result<LiveDocument> unpack_live_set(std::string_view bytes);

// Parses XML text into a tree with the reading rules above and the tree bounds, with no version
// check. A failure is "The file is not a readable Live Set" (or the size refusal).
core::Result<LiveDocument> parse_live_xml(std::string_view text);

// Sorts every element's attributes by name (a tree read by the core's XML reader keeps them in
// document order); false when an element names one attribute twice.
bool order_attributes_by_name(Element root);

// Inserts or replaces an attribute, keeping the element's attributes in name order.
void set_attribute(Element element, std::string_view name, std::string_view value);

core::Problem refuse_live_set(std::string_view message);

}  // namespace porterly::live
