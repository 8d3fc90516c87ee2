/*
 * Finds one key in the top-level dictionary of a binary property list and returns its boolean,
 * integer or real value. read_bplist_value checks the size and the "bplist00" header, then
 * PlistFile reads the 32-byte trailer, resolves the top object through the offset table, and walks
 * every key reference of the dictionary, decoding each key and reading the matching value
 * reference as a scalar. Each of PlistFile's multi-byte reads goes through number(), which refuses
 * any range past the end of the bytes, and object offsets must lie between the 8-byte header and
 * the offset table. read_metadata_integer and read_has_project_folder wrap the lookup and turn any
 * refusal or wrong value type into a damaged-settings problem that names the file.
 */
#include "logic/documents/bplist.h"

#include <bit>
#include <optional>
#include <string>

#include "core/errors/refusals.h"
#include "logic/documents/text_fields.h"

namespace porterly::logic {

namespace {
constexpr std::string_view file_item = "ProjectInformation.plist";
constexpr std::string_view damaged = "This settings file is damaged or incomplete";

// Shows the position or index where damage was found as the refused item, so a report points at
// the failing spot.
core::Problem damaged_at(std::uint64_t item) { return core::refuse_native_media(core::display_text(item), damaged); }

// The lookup over one file; each read is bounded by the file and by the trailer's table offset.
class PlistFile {
public:
    explicit PlistFile(Bytes bytes) : bytes_(bytes) {}

    // Reads `width` bytes as an unsigned big-endian number; callers pass widths of 1 to 8. For
    // example, the bytes 01 02 at width 2 give 0x0102 = 258.
    core::Result<std::uint64_t> number(std::uint64_t offset, unsigned width) const {
        // The sum is checked before it is formed, so offset + width cannot wrap around and then
        // pass the size test.
        if (offset > UINT64_MAX - width)
            return std::unexpected(core::refuse_native_media(core::display_text(offset), "Plist range overflow"));
        if (offset + width > bytes_.size()) return std::unexpected(damaged_at(offset));
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) value = (value << 8) | bytes_[static_cast<std::size_t>(offset) + i];
        return value;
    }

    core::Status read_trailer() {
        // The trailer is the last 32 bytes. read_bplist_value has already required at least
        // bplist_min_size (40) bytes, so this subtraction does not wrap and the 8-byte header lies
        // before the trailer.
        const std::uint64_t trailer = bytes_.size() - 32;
        // Trailer bytes 6 and 7 give the width of each offset-table entry and of each object
        // reference. The three 8-byte numbers that follow give the object count, the top object's
        // index and the table's start.
        offset_size_ = bytes_[trailer + 6];
        ref_size_ = bytes_[trailer + 7];
        objects_ = TRY(number(trailer + 8, 8));
        top_ = TRY(number(trailer + 16, 8));
        table_ = TRY(number(trailer + 24, 8));
        // The table must sit between the header and the trailer and hold exactly one entry per
        // object. With 10 objects and 2-byte offsets, it must start 20 bytes before the trailer.
        // The object cap also bounds the later dictionary walk and its multiplications.
        bool sound = objects_ >= 1 && objects_ <= bplist_max_objects && top_ < objects_ && offset_size_ >= 1 &&
                     offset_size_ <= 8 && ref_size_ >= 1 && ref_size_ <= 8 && table_ >= 8 &&
                     table_ <= trailer && (trailer - table_) / offset_size_ == objects_ &&
                     (trailer - table_) % offset_size_ == 0;
        if (!sound) return std::unexpected(core::refuse_native_media(file_item, damaged));
        return core::ok();
    }

    // index * offset_size_ cannot overflow, because index < objects_ ≤ 4096 and offset_size_ ≤ 8.
    // Requiring the offset to lie after the header and before the table keeps marker() inside the
    // bytes.
    core::Result<std::uint64_t> object_offset(std::uint64_t index) const {
        if (index >= objects_) return std::unexpected(damaged_at(index));
        std::uint64_t offset = TRY(number(table_ + index * offset_size_, offset_size_));
        if (offset < 8 || offset >= table_) return std::unexpected(damaged_at(index));
        return offset;
    }

    // Has no bound check of its own. It is only given offsets that object_offset returned, which
    // lie below the table.
    std::uint8_t marker(std::uint64_t offset) const { return bytes_[static_cast<std::size_t>(offset)]; }

    struct Counted {
        std::uint64_t count = 0;
        std::uint64_t content = 0;  // where the object's content starts
    };
    // A low nibble below 15 is the count itself. A nibble of 15 means an integer marker (0x10 to
    // 0x13) follows, which selects a 1-, 2-, 4- or 8-byte count. For example, marker 0x5F followed
    // by 11 00 20 gives count 32, with content starting 4 bytes after the marker.
    core::Result<Counted> count_at(std::uint64_t offset) const {
        unsigned low = marker(offset) & 0x0F;
        if (low < 15) return Counted{low, offset + 1};
        std::uint64_t size_marker = TRY(number(offset + 1, 1));
        if (size_marker < 0x10 || size_marker > 0x13) return std::unexpected(damaged_at(offset));
        unsigned width = 1U << (size_marker & 0x03);
        std::uint64_t count = TRY(number(offset + 2, width));
        return Counted{count, offset + 2 + width};
    }

    // A dictionary lists its key references first and then its value references, each ref_size_
    // bytes wide.
    core::Result<std::uint64_t> reference(std::uint64_t content, std::uint64_t index) const {
        return number(content + index * ref_size_, ref_size_);
    }

    core::Result<std::string> key_text(std::uint64_t offset) const {
        std::uint8_t kind = marker(offset) >> 4;
        // Only markers 0x5, decoded as UTF-8, and 0x6, decoded as big-endian UTF-16, are accepted
        // as keys. Any other object used as a key refuses the file.
        if (kind != 0x5 && kind != 0x6) return std::unexpected(damaged_at(offset));
        Counted counted = TRY(count_at(offset));
        // Capping the count before it is doubled keeps the length small. The next check then keeps
        // the text before the offset table, and comparing against table_ - content avoids an
        // overflowing sum.
        if (counted.count > bplist_max_objects) return std::unexpected(damaged_at(offset));
        // A UTF-16 count is in 2-byte units, so a count of 5 spans 10 bytes.
        std::uint64_t length = kind == 0x5 ? counted.count : 2 * counted.count;
        if (counted.content > table_ || length > table_ - counted.content) return std::unexpected(damaged_at(offset));
        Bytes text = bytes_.subspan(static_cast<std::size_t>(counted.content), static_cast<std::size_t>(length));
        auto decoded = kind == 0x5 ? decode_utf8(text) : decode_utf16(text, Endian::big);
        // A decoding failure keeps the decoder's own message and is placed at the key's offset.
        if (!decoded) return std::unexpected(core::refuse_native_media(core::display_text(offset), decoded.error()));
        return std::move(*decoded);
    }

    // Only booleans, integers and 4- or 8-byte reals are read. Any other value, such as a string
    // or a container, is refused under the key's name.
    core::Result<PlistScalar> scalar(std::uint64_t offset, std::string_view key) const {
        std::uint8_t kind = marker(offset);
        if (kind == 0x08) return PlistBoolean{false};
        if (kind == 0x09) return PlistBoolean{true};
        // The low two bits of the marker pick a value width of 1, 2, 4 or 8 bytes.
        if (kind >= 0x10 && kind <= 0x13) return PlistInteger{TRY(number(offset + 1, 1U << (kind & 0x03)))};
        if (kind == 0x22) {
            // The big-endian bits are reinterpreted as a float and then widened to double.
            auto bits = static_cast<std::uint32_t>(TRY(number(offset + 1, 4)));
            return PlistReal{static_cast<double>(std::bit_cast<float>(bits))};
        }
        if (kind == 0x23) return PlistReal{std::bit_cast<double>(TRY(number(offset + 1, 8)))};
        return std::unexpected(core::refuse_native_media(key, damaged));
    }

    std::uint64_t table() const { return table_; }
    std::uint64_t top() const { return top_; }
    unsigned ref_size() const { return ref_size_; }

private:
    Bytes bytes_;
    unsigned offset_size_ = 0;
    unsigned ref_size_ = 0;
    std::uint64_t objects_ = 0;
    std::uint64_t top_ = 0;
    std::uint64_t table_ = 0;
};

constexpr std::string_view restore_advice_prefix = "Restore this project's ";
constexpr std::string_view restore_advice_suffix =
    " from a backup or an earlier save. Or open the project in its music app and save it again. Then review it "
    "again. Your original was not changed";
}  // namespace

// The file name appears both as the refused item and inside the advice, for example "Restore this
// project's MetaData.plist from a backup…".
core::Problem damaged_settings_file(std::string_view operation, std::string_view file_name) {
    std::string advice = std::string(restore_advice_prefix) + std::string(file_name) + std::string(restore_advice_suffix);
    return core::refuse(operation, file_name,
                        "This file is damaged or incomplete, so the project's saved settings could not be read", advice);
}

core::Result<PlistScalar> read_bplist_value(Bytes plist, std::string_view key) {
    // The size bounds come first, so the 8-byte header comparison and the trailer reads always
    // have bytes to read.
    if (plist.size() < bplist_min_size || plist.size() > bplist_max_size || as_text(plist.first(8)) != "bplist00")
        return std::unexpected(
            core::refuse_native_media(file_item, "Expected bounded binary native project information"));
    PlistFile file(plist);
    TRY(file.read_trailer());
    std::uint64_t dictionary = TRY(file.object_offset(file.top()));
    // The top object must carry high nibble 0xD, which the following code reads as a dictionary
    // whose count is its number of key–value pairs.
    if ((file.marker(dictionary) >> 4) != 0xD) return std::unexpected(core::refuse_native_media(file_item, damaged));
    auto [count, content] = TRY(file.count_at(dictionary));
    // All 2 × count references must end before the offset table; with count ≤ 4096 and ref_size ≤
    // 8, the product cannot overflow. For example, 3 pairs with 2-byte references need 12 bytes
    // between content and the table.
    if (count > bplist_max_objects || content > file.table() ||
        2 * count * file.ref_size() > file.table() - content)
        return std::unexpected(damaged_at(dictionary));

    std::optional<PlistScalar> found;
    // The loop does not stop at the first match. A second match refuses the file instead of
    // silently picking one.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t key_index = TRY(file.reference(content, i));
        std::uint64_t key_offset = TRY(file.object_offset(key_index));
        std::string text = TRY(file.key_text(key_offset));
        if (text != key) continue;
        if (found) return std::unexpected(core::refuse_native_media(key, "Duplicate native layout declaration"));
        // A value's reference sits count places after its key's reference.
        std::uint64_t value_index = TRY(file.reference(content, count + i));
        std::uint64_t value_offset = TRY(file.object_offset(value_index));
        found = TRY(file.scalar(value_offset, key));
    }
    if (!found) return std::unexpected(core::refuse_native_media(key, "This project is missing some of its saved information"));
    return *found;
}

core::Result<std::uint64_t> read_metadata_integer(Bytes metadata, std::string_view key) {
    constexpr std::string_view operation = "read saved Logic intake";
    // Any refusal from the lookup becomes the MetaData.plist problem, with the key and the
    // lookup's message as detail.
    auto value = read_bplist_value(metadata, key);
    if (!value)
        return std::unexpected(core::with_detail(damaged_settings_file(operation, "MetaData.plist"),
                                                 std::string(key) + ": " + value.error().message));
    // A boolean or a real stored under the key is refused rather than converted.
    if (const auto* integer = std::get_if<PlistInteger>(&*value)) return integer->value;
    return std::unexpected(
        core::with_detail(damaged_settings_file(operation, "MetaData.plist"), std::string(key) + " is not an integer"));
}

core::Result<bool> read_has_project_folder(Bytes project_information) {
    constexpr std::string_view operation = "read Logic project layout";
    auto value = read_bplist_value(project_information, "HasProjectFolder");
    if (!value)
        return std::unexpected(
            core::with_detail(damaged_settings_file(operation, "ProjectInformation.plist"), value.error().message));
    // An integer or a real stored under HasProjectFolder is refused rather than read as a flag.
    if (const auto* flag = std::get_if<PlistBoolean>(&*value)) return flag->value;
    return std::unexpected(core::with_detail(damaged_settings_file(operation, "ProjectInformation.plist"),
                                             "HasProjectFolder is not a boolean"));
}

}  // namespace porterly::logic
