/*
 * Serialises a test session. ByteWriter appends little-endian fields, Block keeps an ordered mix
 * of raw bytes and child blocks, and SessionBuilder holds the top-level parts and the index
 * entries. layout writes the fixed header, the index pointer, the index block built from the
 * entries and then every top-level part, recording labelled block offsets when asked. plain,
 * stored and offset each lay the image out anew, and stored passes the result through scramble.
 */
#include "pro_tools/session_builder.h"

#include <bit>
#include <stdexcept>

#include "pro_tools/document/session_file.h"

namespace porterly::pro_tools::testing {

// Writes the low byte first. Widths past 8 get zero bytes, because the guard keeps the shift below
// 64; for example, put(0x1234, 3) gives 34 12 00.
ByteWriter& ByteWriter::put(std::uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) bytes_.push_back(i < 8 ? static_cast<std::uint8_t>(value >> (8 * i)) : std::uint8_t{0});
    return *this;
}
// bit_cast keeps the value's exact bit pattern, so a float goes out as its raw bytes, low byte
// first.
ByteWriter& ByteWriter::f32(float value) { return put(std::bit_cast<std::uint32_t>(value), 4); }
ByteWriter& ByteWriter::f64(double value) { return put(std::bit_cast<std::uint64_t>(value), 8); }
ByteWriter& ByteWriter::text(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}
// The count is the view's byte length, so a UTF-8 name is counted in bytes, not characters.
ByteWriter& ByteWriter::name(std::string_view text) {
    u32(text.size());
    return this->text(text);
}
ByteWriter& ByteWriter::bytes(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}
ByteWriter& ByteWriter::zeros(std::size_t count) {
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
}

// The own bytes always come first, then the children in the order given.
Block::Block(std::uint16_t type, Bytes own, std::vector<Block> children) : content_type(type) {
    parts.emplace_back(std::move(own));
    for (Block& block : children) parts.emplace_back(std::move(block));
}
Block& Block::put(Bytes bytes) {
    parts.emplace_back(std::move(bytes));
    return *this;
}
Block& Block::child(Block block) {
    parts.emplace_back(std::move(block));
    return *this;
}
Block& Block::named(std::string name) {
    label = std::move(name);
    return *this;
}

namespace {

using Labels = std::map<std::string, std::uint64_t, std::less<>>;

// Writes a 9-byte head ('Z', block type, a zero length, content type), then the parts depth first,
// then patches the length to cover everything after the length field. A block with 2 own bytes and
// no children is 11 bytes long and stores 4. A repeated label keeps the last offset written.
void emit(const Block::Part& part, Bytes& out, Labels* labels) {
    if (const auto* bytes = std::get_if<Bytes>(&part)) {
        out.insert(out.end(), bytes->begin(), bytes->end());
        return;
    }
    const Block& block = std::get<Block>(part);
    const std::size_t start = out.size();
    if (labels && !block.label.empty()) (*labels)[block.label] = start;
    ByteWriter head;
    head.u8('Z').u16(block.block_type).u32(0).u16(block.content_type);
    out.insert(out.end(), head.data().begin(), head.data().end());
    for (const Block::Part& child : block.parts) emit(child, out, labels);
    const std::uint64_t length = out.size() - start - 7;
    for (unsigned i = 0; i < 4; ++i) out[start + 3 + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

}  // namespace

SessionBuilder& SessionBuilder::add(Block block) {
    top_.emplace_back(std::move(block));
    return *this;
}
SessionBuilder& SessionBuilder::add_raw(Bytes bytes) {
    top_.emplace_back(std::move(bytes));
    return *this;
}
SessionBuilder& SessionBuilder::index(std::vector<IndexEntry> entries) {
    index_ = std::move(entries);
    return *this;
}

Bytes SessionBuilder::layout(Labels* labels) const {
    // These 20 bytes include 18 and 19, which scramble overwrites. With the 11-byte index pointer
    // after them, the index block starts at 31.
    Bytes out = ByteWriter().u8(3).text("0010111100101010").u8(0).u8(5).u8(0);
    out = ByteWriter().bytes(out).u8('Z').u16(1).u32(4).u32(first_block_offset);  // the index pointer
    auto index_payload = emit_session_index(index_);
    // A failing index payload surfaces as an exception, so the test stops with its message.
    if (!index_payload) throw std::runtime_error(index_payload.error().message);
    emit(Block(session_index_type, *index_payload), out, labels);
    for (const Block::Part& part : top_) emit(part, out, labels);
    return out;
}

Bytes SessionBuilder::plain() const { return layout(nullptr); }

Bytes SessionBuilder::stored(std::uint8_t encoding, std::uint8_t key_byte) const {
    return scramble(plain(), encoding, key_byte);
}

// Lays out the whole image again only to collect offsets, and throws for a label that no block
// carries.
std::uint64_t SessionBuilder::offset(std::string_view label) const {
    Labels labels;
    layout(&labels);
    const auto found = labels.find(label);
    if (found == labels.end()) throw std::runtime_error("no block labelled " + std::string(label));
    return found->second;
}

Bytes scramble(Bytes plain, std::uint8_t encoding, std::uint8_t key_byte) {
    // at() throws on an image shorter than 20 bytes, and a header that check_session_header
    // rejects becomes an exception with its message.
    plain.at(18) = encoding;
    plain.at(19) = key_byte;
    auto stored = check_session_header(plain);
    if (!stored) throw std::runtime_error(stored.error().message);
    return *stored;
}

}  // namespace porterly::pro_tools::testing
