/*
 * Small helpers over the pugixml tree that sets are read into and edited through. Paths are split
 * on '/' by for_each_step and walked one first-matching child element at a time. Reads go through
 * the Value attribute and parse_live_number, while edits go through set_xml_value_at_path and
 * set_attribute. collect_live_elements walks without recursion by asking next_element for each
 * following element, and renumber_live_ids rewrites Id values in document order from a counter the
 * caller holds.
 */
#include "live/container/tree_access.h"

#include <charconv>
#include <cmath>
#include <string>

namespace porterly::live {

namespace {

// Only element nodes count, so text or comments between children never match; a null element comes
// back when no child has the name.
Element first_child_named(Element element, std::string_view name) {
    for (Element child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && name == child.name()) return child;
    return {};
}

// Calls step on each slash-separated piece and stops as soon as it returns false. An empty path
// gives one empty step, and "a//b/" gives "a", "", "b" and "".
template <class Step>
void for_each_step(std::string_view path, Step step) {
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (!step(path.substr(at, end - at))) return;
        at = end + 1;
    }
}

// The next element of a document-order walk below `top` that does not enter `node`'s children
// when `enter` is false.
Element next_element(Element node, Element top, bool enter) {
    if (enter) {
        for (Element child = node.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) return child;
    }
    // Climbing stops at top, so the walk never leaves the subtree and never visits top's own
    // siblings.
    while (node != top) {
        for (Element sibling = node.next_sibling(); sibling; sibling = sibling.next_sibling())
            if (sibling.type() == pugi::node_element) return sibling;
        node = node.parent();
    }
    return {};
}

}  // namespace

std::optional<Element> find_live_element(Element element, std::string_view path) {
    Element current = element;
    bool found = true;
    for_each_step(path, [&](std::string_view step) {
        // An empty step, from an empty path or a doubled or trailing slash, makes the result null
        // and ends the walk.
        current = step.empty() ? Element{} : first_child_named(current, step);
        found = static_cast<bool>(current);
        return found;
    });
    if (!found) return std::nullopt;
    return current;
}

core::Result<Element> set_xml_value_at_path(Element element, std::string_view path) {
    Element current = element;
    for_each_step(path, [&](std::string_view step) {
        // Because empty steps are skipped, an empty path returns a non-null element itself.
        if (!step.empty()) current = first_child_named(current, step);
        return static_cast<bool>(current);
    });
    if (!current)
        return std::unexpected(core::refuse("write session field", std::string(path), "Required field absent",
                                            "Use the qualified native template/version"));
    return current;
}

// Null when the element is missing or has no Value attribute; the view points into the attribute
// text held by the document.
std::optional<std::string_view> live_value_text(Element element, std::string_view path) {
    std::optional<Element> found = find_live_element(element, path);
    if (!found) return std::nullopt;
    pugi::xml_attribute value = found->attribute("Value");
    if (!value) return std::nullopt;
    return std::string_view(value.value());
}

std::optional<double> parse_live_number(std::string_view text) {
    // std::from_chars accepts a leading '-' but not '+', so one '+' is stripped here; a second
    // one, as in "++1", is refused.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters are refused, so "1.5x" gives nothing; from_chars also reads "inf" and
    // "nan", which isfinite turns away.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> live_number_at(Element element, std::string_view path) {
    std::optional<std::string_view> text = live_value_text(element, path);
    if (!text) return std::nullopt;
    return parse_live_number(*text);
}

// A missing element or attribute gives nullopt, which never equals "true".
bool live_flag_at(Element element, std::string_view path) { return live_value_text(element, path) == "true"; }

core::Result<std::string> live_value_at_path(Element element, std::string_view path) {
    Element found = TRY(core::require_xml_path(element, path));
    return core::require_attribute(found, "Value");
}

std::optional<double> attribute_number(Element element, std::string_view name) {
    std::string key(name);
    // The name is copied because pugixml looks attributes up by a null-terminated string.
    pugi::xml_attribute attribute = element.attribute(key.c_str());
    if (!attribute) return std::nullopt;
    return parse_live_number(attribute.value());
}

bool attribute_is_default(Element element, std::string_view name, double default_value) {
    std::string key(name);
    pugi::xml_attribute attribute = element.attribute(key.c_str());
    if (!attribute) return true;
    std::string_view text = attribute.value();
    if (text.starts_with('+')) text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Text that is empty or not wholly a number counts as the default, so "abc" or "1.0x" never
    // reads as a changed setting.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return true;
    // NaN and the infinities read as numbers here and are never the default.
    return std::fabs(value - default_value) < 1e-9;
}

std::vector<Element> child_elements(Element element) {
    std::vector<Element> children;
    for (Element child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) children.push_back(child);
    return children;
}

std::vector<Element> children_named(Element element, std::string_view name) {
    std::vector<Element> children;
    for (Element child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && name == child.name()) children.push_back(child);
    return children;
}

std::vector<Element> collect_live_elements(Element element, std::string_view name) {
    std::vector<Element> found;
    // The walk starts at element itself, so element can be collected when it has the name.
    for (Element node = element; node;) {
        std::string_view node_name = node.name();
        // A FreezeSequencer is never matched, even when it is the name asked for, and never
        // entered. A match is not entered either, so same-named elements nested below it are not
        // collected.
        bool matched = node_name == name && node_name != "FreezeSequencer";
        if (matched) found.push_back(node);
        bool enter = !matched && node_name != "FreezeSequencer";
        node = next_element(node, element, enter);
    }
    return found;
}

Element append_element(Element parent, std::string_view name) {
    std::string text(name);
    return parent.append_child(text.c_str());
}

Element append_copy(Element parent, Element source) { return parent.append_copy(source); }

// Every child node goes, text and comments included, not just elements.
void clear_children(Element element) {
    while (element.first_child()) element.remove_child(element.first_child());
}

void set_three_attributes(Element element, std::string_view name1, std::string_view value1, std::string_view name2,
                          std::string_view value2, std::string_view name3, std::string_view value3) {
    set_attribute(element, name1, value1);
    set_attribute(element, name2, value2);
    set_attribute(element, name3, value3);
}

core::Status write_live_value(Element element, std::string_view path, std::string_view value) {
    Element target = TRY(set_xml_value_at_path(element, path));
    set_attribute(target, "Value", value);
    return {};
}

core::Status write_live_value(Element element, std::string_view path, std::uint32_t value) {
    // The number is written as plain decimal text, so 48000 becomes "48000".
    return write_live_value(element, path, std::string_view(std::to_string(value)));
}

core::Status write_live_value(Element element, std::string_view path, std::uint64_t value) {
    return write_live_value(element, path, std::string_view(std::to_string(value)));
}

void renumber_live_ids(Element element, std::uint64_t& counter) {
    for_each_element(element, [&](Element node) {
        std::string_view name = node.name();
        pugi::xml_attribute id = node.attribute("Id");
        // Elements without an Id are skipped and use up no number; with counter at 10 and three
        // matching elements, they become 10, 11 and 12.
        if (!(name.ends_with("Target") || name == "Pointee") || !id) return;
        id.set_value(std::to_string(counter).c_str());
        ++counter;
    });
}

}  // namespace porterly::live
