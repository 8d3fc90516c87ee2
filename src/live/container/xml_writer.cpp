/*
 * Turns an element and everything below it into one string of XML text, with a UTF-8 declaration
 * and no added white space. serialize_live_xml walks the tree in document order, writing start
 * tags through append_start_tag and other nodes through append_leaf, and closes each element as
 * the walk climbs out of it. Attributes are written in the order the node holds them.
 */
#include "live/container/xml_writer.h"

#include <string_view>

namespace porterly::live {

namespace {

// The four white-space characters XML allows.
bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Both quote kinds are escaped, and newline and carriage return become character references, so a
// reader keeps them instead of turning them into spaces.
void append_escaped_attribute(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\n': out += "&#xA;"; break;
            case '\r': out += "&#xD;"; break;
            default: out += c;
        }
    }
}

// Text content only needs &, < and > escaped; quotes pass through as they are.
void append_escaped_text(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
}

void append_start_tag(std::string& out, Element element, bool empty) {
    out += '<';
    out += element.name();
    for (pugi::xml_attribute attribute : element.attributes()) {
        out += ' ';
        out += attribute.name();
        out += "=\"";
        append_escaped_attribute(out, attribute.value());
        out += '"';
    }
    out += empty ? " />" : ">";
}

void append_leaf(std::string& out, pugi::xml_node node) {
    std::string_view value = node.value();
    switch (node.type()) {
        case pugi::node_pcdata: append_escaped_text(out, value); break;
        case pugi::node_cdata:
            out += "<![CDATA[";
            out += value;
            out += "]]>";
            break;
        case pugi::node_comment:
            out += "<!--";
            // A space is added on a side unless the text already starts or ends there with white
            // space, so "x" becomes "<!-- x -->" and an empty comment "<!--  -->".
            if (value.empty() || !is_white_space(value.front())) out += ' ';
            out += value;
            if (value.empty() || !is_white_space(value.back())) out += ' ';
            out += "-->";
            break;
        case pugi::node_pi:
            out += "<?";
            out += node.name();
            if (!value.empty()) {
                out += ' ';
                out += value;
            }
            out += "?>";
            break;
        // Other node types, such as a doctype or declaration node, write nothing.
        default: break;
    }
}

}  // namespace

core::Result<std::string> serialize_live_xml(Element root) {
    if (!root || root.type() != pugi::node_element)
        return std::unexpected(core::refuse("serialize XML", "emitter error: no root element",
                                            "Porterly could not save the session",
                                            "Keep inputs and retry with a fresh destination"));
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    // Walks without recursion; an end tag is written each time the walk climbs out of an element.
    pugi::xml_node node = root;
    for (;;) {
        if (node.type() == pugi::node_element) {
            // Only an element with no child nodes at all becomes one self-closing tag; a single
            // text child makes it a start and end tag pair.
            bool empty = !node.first_child();
            append_start_tag(out, node, empty);
            if (!empty) {
                node = node.first_child();
                continue;
            }
        } else {
            append_leaf(out, node);
        }
        // After a leaf or an empty element, each climb to a parent closes that parent. For
        // <a><b/>t</a>, the text t has no sibling, so the walk writes </a>, finds a is the root
        // and stops.
        while (node != root && !node.next_sibling()) {
            node = node.parent();
            out += "</";
            out += node.name();
            out += '>';
        }
        if (node == root) break;
        node = node.next_sibling();
    }
    return out;
}

}  // namespace porterly::live
