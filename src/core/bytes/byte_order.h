#pragma once
// Fixed-width unsigned integers in little- or big-endian order, read from and written to byte
// spans with every range checked: a read or write that would pass the end gives nothing.
// Binary formats read with a ByteCursor, which moves forward only over bytes that exist.

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace porterly::core {

using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view as_text(ByteView bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

enum class Endian { little, big };

// Whether `length` bytes start at `at` inside a span of `size` bytes, without overflow.
constexpr bool fits(std::uint64_t size, std::uint64_t at, std::uint64_t length) {
    return at <= size && size - at >= length;
}

template <std::unsigned_integral T>
std::optional<T> load(ByteView bytes, std::uint64_t at, Endian order) {
    if (!fits(bytes.size(), at, sizeof(T))) return std::nullopt;
    T value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        std::size_t index = order == Endian::little ? sizeof(T) - 1 - i : i;
        value = static_cast<T>((static_cast<std::uint64_t>(value) << 8) | bytes[at + index]);
    }
    return value;
}

template <std::unsigned_integral T>
std::optional<T> load_le(ByteView bytes, std::uint64_t at) { return load<T>(bytes, at, Endian::little); }
template <std::unsigned_integral T>
std::optional<T> load_be(ByteView bytes, std::uint64_t at) { return load<T>(bytes, at, Endian::big); }
template <std::unsigned_integral T>
std::optional<T> load_le(std::string_view bytes, std::uint64_t at) { return load<T>(as_bytes(bytes), at, Endian::little); }
template <std::unsigned_integral T>
std::optional<T> load_be(std::string_view bytes, std::uint64_t at) { return load<T>(as_bytes(bytes), at, Endian::big); }

// Writes `value` at `at`; false (and nothing written) when it does not fit.
template <std::unsigned_integral T>
bool store(std::span<std::uint8_t> bytes, std::uint64_t at, T value, Endian order) {
    if (!fits(bytes.size(), at, sizeof(T))) return false;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        std::size_t index = order == Endian::little ? i : sizeof(T) - 1 - i;
        bytes[at + index] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
    return true;
}

template <std::unsigned_integral T>
void append(std::string& out, T value, Endian order) {
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        std::size_t shift = order == Endian::little ? i : sizeof(T) - 1 - i;
        out.push_back(static_cast<char>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * shift))));
    }
}
template <std::unsigned_integral T>
void append_le(std::string& out, T value) { append(out, value, Endian::little); }
template <std::unsigned_integral T>
void append_be(std::string& out, T value) { append(out, value, Endian::big); }

// Reads forward through a span. A read that would pass the end gives nothing and leaves the
// position where it was, so a caller can report where the data ran out.
class ByteCursor {
public:
    explicit ByteCursor(ByteView bytes, Endian order = Endian::little) : bytes_(bytes), order_(order) {}
    explicit ByteCursor(std::string_view bytes, Endian order = Endian::little) : ByteCursor(as_bytes(bytes), order) {}

    std::uint64_t position() const { return at_; }
    std::uint64_t remaining() const { return bytes_.size() - at_; }
    bool at_end() const { return at_ == bytes_.size(); }

    template <std::unsigned_integral T>
    std::optional<T> read() {
        auto value = load<T>(bytes_, at_, order_);
        if (value) at_ += sizeof(T);
        return value;
    }
    std::optional<std::uint8_t> u8() { return read<std::uint8_t>(); }
    std::optional<std::uint16_t> u16() { return read<std::uint16_t>(); }
    std::optional<std::uint32_t> u32() { return read<std::uint32_t>(); }
    std::optional<std::uint64_t> u64() { return read<std::uint64_t>(); }

    // The next `length` bytes, which the cursor moves past.
    std::optional<ByteView> take(std::uint64_t length) {
        if (!fits(bytes_.size(), at_, length)) return std::nullopt;
        ByteView taken = bytes_.subspan(at_, length);
        at_ += length;
        return taken;
    }
    bool skip(std::uint64_t length) { return take(length).has_value(); }
    // Moves to an absolute position inside the span (the end included).
    bool seek(std::uint64_t position) {
        if (position > bytes_.size()) return false;
        at_ = position;
        return true;
    }

private:
    ByteView bytes_;
    Endian order_;
    std::uint64_t at_ = 0;
};

}  // namespace porterly::core
