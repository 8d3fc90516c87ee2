/*
 * Provides bounds-checked little-endian writes into chunk bodies, replacement of the
 * length-prefixed name field, and narrowing checks for record and identity counts. Each writer
 * checks the value range and the body length first, and refuses rather than writing part of a
 * field. put_le does the store only after those checks pass.
 */
#include "logic/writer/native_fields.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/bytes/byte_order.h"
#include "core/errors/refusals.h"

namespace porterly::logic {

namespace {

core::Problem refuse(std::string_view item, std::string_view message) {
    return core::refuse_logic_creation(item, message);
}

core::Problem refuse(std::uint64_t item, std::string_view message) {
    return core::refuse_logic_creation(std::to_string(item), message);
}

// The low `width` bytes of `value`, little-endian; the caller has checked the range.
void put_le(ByteBuffer& body, std::uint64_t offset, std::uint64_t value, std::size_t width) {
    // All eight bytes are stored and only the low `width` bytes are copied, so a value of 0x1234
    // with width 2 writes 34 12.
    std::array<std::uint8_t, 8> bytes{};
    core::store(std::span(bytes), 0, value, core::Endian::little);
    std::copy_n(bytes.begin(), width, body.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

core::Status write_native_int(ByteBuffer& body, std::uint64_t offset, std::uint32_t value, std::uint32_t width) {
    // The width must be 1 to 4 and the value must fit it: width 1 takes up to 255, so 300 is
    // refused, while width 4 accepts every u32.
    if (width < 1 || width > 4 || (width < 4 && value >= (std::uint32_t{1} << (8 * width))))
        return std::unexpected(refuse("native value", "A musical value exceeds the native field capacity"));
    if (offset > UINT64_MAX - width) return std::unexpected(refuse(offset, "Field range overflow"));
    if (offset + width > body.size()) return std::unexpected(refuse(offset, "The native field is incomplete"));
    put_le(body, offset, value, width);
    return {};
}

core::Status write_native_u64(ByteBuffer& body, std::uint64_t offset, std::uint64_t value) {
    if (offset > UINT64_MAX - 8 || offset + 8 > body.size())
        return std::unexpected(refuse(offset, "Native audio field is incomplete"));
    put_le(body, offset, value, 8);
    return {};
}

core::Result<std::uint64_t> name_field_end(std::span<const std::uint8_t> body, std::uint64_t offset) {
    const std::uint32_t length = TRY(read_native_field(body, offset, 2));
    // An odd length carries one pad byte: a length of 5 at offset 10 ends at 10 + 2 + 5 + 1 = 18.
    return offset + 2 + length + (length % 2);
}

core::Result<std::uint64_t> write_native_name(ChunkRecord& record, std::uint64_t offset, std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::unexpected(refuse("track name", "A new track needs a name"));
    // The length prefix is a u16, so 65,535 bytes is the longest name.
    if (name.size() >= 65'536) return std::unexpected(refuse(name, "The name exceeds the native text capacity"));
    const std::uint64_t old_end = TRY(name_field_end(record.body, offset));
    // A field whose declared end runs past the body is refused, because erasing up to that end
    // would reach beyond the body.
    if (old_end > record.body.size())
        return std::unexpected(refuse(name, "The native name field is incomplete"));

    // For "Piano" the new field is 8 bytes: 05 00, five text bytes and a zero pad; "Bass" takes 6
    // bytes with no pad.
    ByteBuffer field(2 + name.size() + name.size() % 2, 0);
    put_le(field, 0, name.size(), 2);
    for (std::size_t i = 0; i < name.size(); ++i) field[2 + i] = static_cast<std::uint8_t>(name[i]);
    const auto begin = record.body.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto end = record.body.begin() + static_cast<std::ptrdiff_t>(old_end);
    // erase returns the position of the removed field and the new field is inserted there, so the
    // bytes after it shift by the difference in size.
    record.body.insert(record.body.erase(begin, end), field.begin(), field.end());
    return offset + field.size();
}

core::Result<std::uint32_t> check_record_count(std::uint64_t count) {
    if (count > 0xFFFF'FFFFu) return std::unexpected(refuse(count, "Native audio record capacity exceeded"));
    return static_cast<std::uint32_t>(count);
}

core::Result<std::uint16_t> check_identity_count(std::uint64_t count) {
    if (count > 0xFFFFu) return std::unexpected(refuse(count, "Native audio identity capacity exceeded"));
    return static_cast<std::uint16_t>(count);
}

}  // namespace porterly::logic
