#pragma once
// XML documents of at most 16 MiB, without any document type declaration, parsed into an
// element tree; and the required-attribute and required-path lookups the readers share.

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/errors/result.h"

namespace porterly::core {

inline constexpr std::uint64_t xml_document_cap = 16'777'216;

using XmlElement = pugi::xml_node;

// A parsed document; its elements live as long as it does.
class XmlDocument {
public:
    explicit XmlDocument(std::unique_ptr<pugi::xml_document> document) : document_(std::move(document)) {}
    XmlElement root() const { return document_->document_element(); }

private:
    std::unique_ptr<pugi::xml_document> document_;
};

Result<XmlDocument> read_xml_document(std::string_view bytes);

// The value of the attribute with exactly that name.
Result<std::string> require_attribute(XmlElement element, std::string_view name);

// Follows "/"-separated child element names (empty segments skipped) to the first match of each.
Result<XmlElement> require_xml_path(XmlElement element, std::string_view path);

// Child nodes that are elements.
std::size_t count_child_elements(XmlElement element);

// The largest "Id" attribute (unsigned decimal, optional "+") in the element and all elements
// below it; absent or unreadable values count as 0.
std::uint64_t largest_id(XmlElement element);

}  // namespace porterly::core
