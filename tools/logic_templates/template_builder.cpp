// Build-time tool: turns the readable description of the built-in Logic templates into the
// bytes of two ProjectData documents ("base" and "region") and writes them as a C++ source.
//
//   logic_template_builder <description> <output.cpp>
//
// Description lines ("#" starts a comment outside quotes):
//   layout <version>                      the document header's layout version
//   chunk <Tag> [class=N] [number=N] [id=N] [index=N]   a chunk, tag in reading order
//     size <bytes>                        the body, zero-filled
//     u8|u16|u32 <offset> <value>         little-endian fields
//     hex <offset> <bytes>                raw bytes in hexadecimal, blanks allowed
//     text <offset> "<ascii>"             raw text bytes
//     name <offset> "<text>"              a name field (u16 length, text, pad to even); sets E
//   end
// Offsets are a number, E+number (after the last name field) or "." (right after the field
// written last). A line that starts with "@base" or "@region" belongs to that template only.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Chunk {
    std::string tag;
    std::uint16_t class_code = 0;
    std::uint16_t number = 0;
    std::uint32_t id = 0xFFFF'FFFFu;
    std::uint32_t index = 0;
    Bytes body;
    std::size_t name_end = 0;
    std::size_t cursor = 0;  // just after the field written last
};

struct Builder {
    std::uint16_t layout = 0;
    std::vector<Chunk> chunks;
    bool in_chunk = false;
};

// Decimal, or hexadecimal after "0x".
std::optional<std::uint64_t> parse_number(const std::string& text) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* first = text.data() + (hex ? 2 : 0);
    const char* last = text.data() + text.size();
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (first == last || error != std::errc() || end != last) return std::nullopt;
    return value;
}

std::string strip_comment(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == '#' && !quoted) return line.substr(0, i);
    }
    return line;
}

std::optional<std::string> quoted_text(std::istringstream& in) {
    std::string rest;
    std::getline(in, rest);
    const std::size_t open = rest.find('"');
    const std::size_t close = rest.rfind('"');
    if (open == std::string::npos || close == open) return std::nullopt;
    return rest.substr(open + 1, close - open - 1);
}

bool fail(std::size_t line_number, const std::string& message) {
    std::cerr << "template description line " << line_number << ": " << message << "\n";
    return false;
}

bool put(Chunk& chunk, std::size_t offset, const Bytes& bytes, std::size_t line_number) {
    if (offset + bytes.size() > chunk.body.size()) return fail(line_number, "field runs past the body");
    for (std::size_t i = 0; i < bytes.size(); ++i) chunk.body[offset + i] = bytes[i];
    chunk.cursor = offset + bytes.size();
    return true;
}

bool field_line(Builder& builder, const std::string& word, std::istringstream& in, std::size_t line_number) {
    Chunk& chunk = builder.chunks.back();
    if (word == "size") {
        std::string size;
        in >> size;
        const auto value = parse_number(size);
        if (!value) return fail(line_number, "bad size");
        chunk.body.assign(static_cast<std::size_t>(*value), 0);
        return true;
    }
    std::string offset_text;
    in >> offset_text;
    std::size_t base = 0;
    if (offset_text == ".") {
        base = chunk.cursor;
        offset_text = "0";
    } else if (offset_text.rfind("E+", 0) == 0) {
        base = chunk.name_end;
        offset_text = offset_text.substr(2);
    }
    const auto relative = parse_number(offset_text);
    if (!relative) return fail(line_number, "bad offset");
    const std::size_t offset = base + static_cast<std::size_t>(*relative);

    if (word == "u8" || word == "u16" || word == "u32") {
        std::string value_text;
        in >> value_text;
        const auto value = parse_number(value_text);
        const std::size_t width = word == "u8" ? 1 : word == "u16" ? 2 : 4;
        if (!value || (width < 8 && *value >> (8 * width) != 0)) return fail(line_number, "bad value");
        Bytes bytes;
        for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(*value >> (8 * i)));
        return put(chunk, offset, bytes, line_number);
    }
    if (word == "hex") {
        std::string digits;
        std::string part;
        while (in >> part) digits += part;
        if (digits.size() % 2 != 0) return fail(line_number, "odd number of hex digits");
        Bytes bytes;
        for (std::size_t i = 0; i < digits.size(); i += 2) {
            const auto value = parse_number("0x" + digits.substr(i, 2));
            if (!value) return fail(line_number, "bad hex digits");
            bytes.push_back(static_cast<std::uint8_t>(*value));
        }
        return put(chunk, offset, bytes, line_number);
    }
    if (word == "text" || word == "name") {
        const auto text = quoted_text(in);
        if (!text) return fail(line_number, "expected a quoted text");
        Bytes bytes;
        if (word == "name") {
            bytes.push_back(static_cast<std::uint8_t>(text->size()));
            bytes.push_back(static_cast<std::uint8_t>(text->size() >> 8));
        }
        bytes.insert(bytes.end(), text->begin(), text->end());
        if (word == "name" && text->size() % 2 != 0) bytes.push_back(0);
        if (word == "name") chunk.name_end = offset + bytes.size();
        return put(chunk, offset, bytes, line_number);
    }
    return fail(line_number, "unknown field kind " + word);
}

bool chunk_line(Builder& builder, std::istringstream& in, std::size_t line_number) {
    Chunk chunk;
    in >> chunk.tag;
    if (chunk.tag.size() != 4) return fail(line_number, "a tag has four letters");
    std::string attribute;
    while (in >> attribute) {
        const std::size_t equals = attribute.find('=');
        if (equals == std::string::npos) return fail(line_number, "bad attribute " + attribute);
        const std::optional<std::uint64_t> value = parse_number(attribute.substr(equals + 1));
        const std::string key = attribute.substr(0, equals);
        if (!value) return fail(line_number, "bad attribute " + attribute);
        if (key == "class") chunk.class_code = static_cast<std::uint16_t>(*value);
        else if (key == "number") chunk.number = static_cast<std::uint16_t>(*value);
        else if (key == "id") chunk.id = static_cast<std::uint32_t>(*value);
        else if (key == "index") chunk.index = static_cast<std::uint32_t>(*value);
        else return fail(line_number, "unknown attribute " + key);
    }
    builder.chunks.push_back(std::move(chunk));
    builder.in_chunk = true;
    return true;
}

std::optional<Builder> read_description(const std::string& path, const std::string& variant) {
    std::ifstream file(path);
    if (!file) {
        std::cerr << "cannot read " << path << "\n";
        return std::nullopt;
    }
    Builder builder;
    std::string line;
    std::size_t line_number = 0;
    while (std::getline(file, line)) {
        ++line_number;
        std::istringstream in(strip_comment(line));
        std::string word;
        if (!(in >> word)) continue;
        if (word[0] == '@') {
            if (word != "@base" && word != "@region") return fail(line_number, "unknown template " + word), std::nullopt;
            if (word.substr(1) != variant) continue;
            if (!(in >> word)) continue;
        }
        bool ok = true;
        if (word == "layout") {
            std::string value;
            in >> value;
            const auto layout = parse_number(value);
            ok = layout.has_value() && *layout <= 0xFFFF;
            if (ok) builder.layout = static_cast<std::uint16_t>(*layout);
        } else if (word == "chunk") {
            ok = !builder.in_chunk && chunk_line(builder, in, line_number);
        } else if (word == "end") {
            ok = builder.in_chunk;
            builder.in_chunk = false;
        } else {
            ok = builder.in_chunk && field_line(builder, word, in, line_number);
        }
        if (!ok) return fail(line_number, "cannot use: " + line), std::nullopt;
    }
    if (builder.in_chunk || builder.layout == 0) return fail(line_number, "unfinished description"), std::nullopt;
    return builder;
}

void put_le(Bytes& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes document_bytes(const Builder& builder) {
    Bytes out;
    put_le(out, 0xABC04723u, 4);
    put_le(out, builder.layout, 2);
    put_le(out, 3, 2);
    put_le(out, 4, 4);
    put_le(out, 1, 2);
    put_le(out, 8, 2);
    put_le(out, 0, 4);  // payload length, below
    put_le(out, 0, 4);
    for (const Chunk& chunk : builder.chunks) {
        for (std::size_t i = 4; i > 0; --i) out.push_back(static_cast<std::uint8_t>(chunk.tag[i - 1]));
        put_le(out, 0, 2);
        put_le(out, chunk.class_code, 2);
        put_le(out, 0, 2);
        put_le(out, chunk.number, 2);
        put_le(out, 0, 2);
        put_le(out, chunk.id, 4);
        put_le(out, chunk.index, 4);
        put_le(out, 0, 6);
        put_le(out, chunk.body.size(), 8);
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
    }
    const std::uint64_t payload = out.size() - 24;
    for (std::size_t i = 0; i < 4; ++i) out[16 + i] = static_cast<std::uint8_t>(payload >> (8 * i));
    return out;
}

void write_array(std::ostream& out, const std::string& function, const Bytes& bytes) {
    out << "std::span<const std::uint8_t> " << function << "() {\n    static constexpr std::uint8_t bytes[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) out << "\n        ";
        char text[8];
        std::snprintf(text, sizeof text, "0x%02x,", bytes[i]);
        out << text;
    }
    out << "\n    };\n    return bytes;\n}\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: logic_template_builder <description> <output.cpp>\n";
        return 2;
    }
    const auto base = read_description(argv[1], "base");
    const auto region = read_description(argv[1], "region");
    if (!base || !region) return 1;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << "// Generated from src/logic/templates/logic_templates.txt by logic_template_builder; do not edit.\n"
        << "#include \"logic/templates/embedded_templates.h\"\n\nnamespace porterly::logic {\n\n";
    write_array(out, "base_project_template", document_bytes(*base));
    write_array(out, "region_project_template", document_bytes(*region));
    out << "}  // namespace porterly::logic\n";
    out.close();
    if (!out) {
        std::cerr << "cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
