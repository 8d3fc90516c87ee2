#pragma once
// Builds Pro Tools session files for tests, block by block, the way the readers expect them.
//
//   ByteWriter().u32(2).name("Take 1").u16(0).bytes(id)   little-endian fields, u32-counted names
//   Block{0x1014, {ByteWriter()...}, {Block{...}}}          content type, own bytes, then children
//   Block{0x2629}.put(bytes).child(clip).put(more)          or parts in any order, raw or child
//   block.label = "event 1"                                 name a block to find its offset later
//
//   SessionBuilder session;
//   session.add(block)       top-level blocks in file order (session.add_raw(bytes) for junk)
//   session.index(entries)   the session index payload (default: no entry)
//   session.plain()          the plain image: header, index pointer, the index block, the blocks
//   session.stored(5, 0xff)  the file as saved: the XOR layer of encoding 1 or 5 with a key byte
//   session.offset("event 1")  where that block's "Z" byte lands in both
//
// The index block always comes first, at offset 31, so offsets do not depend on its contents
// beyond its size.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pro_tools/document/session_index.h"

namespace porterly::pro_tools::testing {

class ByteWriter {
public:
    ByteWriter& u8(std::uint64_t value) { return put(value, 1); }
    ByteWriter& u16(std::uint64_t value) { return put(value, 2); }
    ByteWriter& u32(std::uint64_t value) { return put(value, 4); }
    ByteWriter& u40(std::uint64_t value) { return put(value, 5); }
    ByteWriter& u64(std::uint64_t value) { return put(value, 8); }
    ByteWriter& put(std::uint64_t value, unsigned width);
    ByteWriter& f32(float value);
    ByteWriter& f64(double value);
    ByteWriter& text(std::string_view text);  // the bytes, no count
    ByteWriter& name(std::string_view text);  // u32 byte count, then the bytes
    ByteWriter& bytes(const Bytes& bytes);
    ByteWriter& zeros(std::size_t count);
    const Bytes& data() const { return bytes_; }
    operator Bytes() const { return bytes_; }

private:
    Bytes bytes_;
};

struct Block {
    using Part = std::variant<Bytes, Block>;

    std::uint16_t content_type = 0;
    std::vector<Part> parts;
    std::uint16_t block_type = 1;
    std::string label;

    Block() = default;
    explicit Block(std::uint16_t type) : content_type(type) {}
    Block(std::uint16_t type, Bytes own, std::vector<Block> children = {});

    Block& put(Bytes bytes);
    Block& child(Block block);
    Block& named(std::string name);
};

class SessionBuilder {
public:
    SessionBuilder& add(Block block);
    SessionBuilder& add_raw(Bytes bytes);
    SessionBuilder& index(std::vector<IndexEntry> entries);

    Bytes plain() const;
    Bytes stored(std::uint8_t encoding = 5, std::uint8_t key_byte = 0xff) const;
    // The "Z" offset of the labelled block (anywhere in the tree).
    std::uint64_t offset(std::string_view label) const;

private:
    Bytes layout(std::map<std::string, std::uint64_t, std::less<>>* labels) const;
    std::vector<Block::Part> top_;
    std::vector<IndexEntry> index_;
};

// The layer applied to a plain image: the stored bytes (header bytes 18 and 19 set first).
Bytes scramble(Bytes plain, std::uint8_t encoding, std::uint8_t key_byte);

}  // namespace porterly::pro_tools::testing
