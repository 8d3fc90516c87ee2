#pragma once
// The small tree operations every Live module uses: slash-path lookups, the `Value` attribute
// Live keeps nearly every setting in, collections by name, and control-id renumbering.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "live/container/live_document.h"

namespace porterly::live {

// Each step moves to the first child element of that name; an empty step matches nothing.
std::optional<Element> find_live_element(Element element, std::string_view path);
// The same walk with empty steps skipped, for editing; a missing step is a "write session field"
// problem naming the whole path.
core::Result<Element> set_xml_value_at_path(Element element, std::string_view path);
using core::require_xml_path;

std::optional<std::string_view> live_value_text(Element element, std::string_view path);
// The value as a finite decimal number (optional sign, digits, fraction, exponent).
std::optional<double> live_number_at(Element element, std::string_view path);
// True only for the exact text "true".
bool live_flag_at(Element element, std::string_view path);
core::Result<std::string> live_value_at_path(Element element, std::string_view path);

std::optional<double> parse_live_number(std::string_view text);
std::optional<double> attribute_number(Element element, std::string_view name);
// True when the attribute is missing, unreadable, or within 1e-9 of `default_value`.
bool attribute_is_default(Element element, std::string_view name, double default_value);

std::vector<Element> child_elements(Element element);
std::vector<Element> children_named(Element element, std::string_view name);
// Every element of that name at or below `element`, depth first; never inside a
// "FreezeSequencer" (a frozen track's copy of its clips) nor below an element that matched.
std::vector<Element> collect_live_elements(Element element, std::string_view name);

// Appends a new element (no attributes, no children) to `parent`.
Element append_element(Element parent, std::string_view name);
// Appends a deep copy of `source` to `parent`.
Element append_copy(Element parent, Element source);
void clear_children(Element element);
void set_three_attributes(Element element, std::string_view name1, std::string_view value1, std::string_view name2,
                          std::string_view value2, std::string_view name3, std::string_view value3);

core::Status write_live_value(Element element, std::string_view path, std::string_view value);
core::Status write_live_value(Element element, std::string_view path, std::uint32_t value);
core::Status write_live_value(Element element, std::string_view path, std::uint64_t value);

// Gives every element named "...Target" or "Pointee" that has an `Id` the next number of
// `counter`, depth first in document order; `counter` ends at the next free identifier.
void renumber_live_ids(Element element, std::uint64_t& counter);

}  // namespace porterly::live
