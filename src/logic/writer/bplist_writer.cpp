/*
 * Serializes a PlistValue tree as a binary property list. Writer::number must run first: it walks
 * the tree, gives each value and each dictionary key a 16-bit object index, and keeps the key and
 * value indices of each dictionary. encode then writes the objects in index order, followed by a
 * table of 4-byte big-endian offsets and the trailer. Refusals cover more than 65,536 objects,
 * non-ASCII strings, counts above 0xFFFF and output whose offsets would not fit in 32 bits.
 */
#include "logic/writer/bplist_writer.h"

#include <bit>

#include "core/bytes/byte_order.h"
#include "core/errors/refusals.h"

namespace porterly::logic {

namespace {

constexpr std::string_view metadata_item = "project metadata";

core::Problem too_much() {
    return core::refuse_logic_creation(metadata_item, "This project holds more information than Porterly can read");
}

template <std::unsigned_integral T>
void put_be(ByteBuffer& out, T value) {
    // Grows the buffer first, then stores the value big-endian into the new tail.
    out.resize(out.size() + sizeof(T));
    core::store(std::span(out), out.size() - sizeof(T), value, core::Endian::big);
}

core::Status put_count_header(ByteBuffer& out, std::uint8_t kind, std::size_t count) {
    // Counts under 15 fit in the low nibble, so a 5-byte string is 0x55. Larger counts take nibble
    // 0xF, then a 0x11 two-byte integer marker, then the count, so 20 becomes 0x5F 0x11 0x00 0x14.
    if (count < 15) {
        out.push_back(static_cast<std::uint8_t>(kind | count));
    } else if (count <= 0xFFFF) {
        out.push_back(static_cast<std::uint8_t>(kind | 0x0F));
        out.push_back(0x11);
        put_be(out, static_cast<std::uint16_t>(count));
    } else {
        return std::unexpected(too_much());
    }
    return {};
}

// Numbers objects depth first, each container before its contents; nothing is shared.
class Writer {
public:
    // The index is reserved before recursing, so a container comes before its contents. Keys
    // interleave with values: for {a: x, b: y} the dict is 0, a is 1, x is 2, b is 3 and y is 4.
    core::Result<std::uint16_t> number(const PlistValue& value) {
        const std::uint16_t index = TRY(reserve());
        // Keeps a pointer into the caller's tree, so the tree must stay alive until encode
        // finishes, as write_bplist makes sure.
        slots_[index] = Slot{&value, {}};
        if (const auto* dict = std::get_if<PlistDict>(&value.value)) {
            std::vector<std::uint16_t> keys;
            std::vector<std::uint16_t> values;
            for (const auto& [key, entry] : *dict) {
                const std::uint16_t key_index = TRY(reserve());
                slots_[key_index] = Slot{nullptr, key};
                keys.push_back(key_index);
                values.push_back(TRY(number(entry)));
            }
            // Pushed after the children, so nested dictionaries come first here; encode_object
            // finds each entry by its index.
            references_.push_back({index, std::move(keys), std::move(values)});
        }
        return index;
    }

    core::Result<ByteBuffer> encode() {
        ByteBuffer out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<std::uint64_t> offsets;
        for (std::size_t index = 0; index < slots_.size(); ++index) {
            // Checked before each object so every offset written to the table fits in 4 bytes.
            if (out.size() > 0xFFFF'FFFFu)
                return std::unexpected(core::refuse_logic_creation(
                    metadata_item, "This file holds more project information than Porterly can read"));
            offsets.push_back(out.size());
            TRY(encode_object(out, index));
        }
        const std::uint64_t table_offset = out.size();
        if (table_offset > 0xFFFF'FFFFu)
            return std::unexpected(core::refuse_logic_creation(
                metadata_item, "This file holds more project information than Porterly can read"));
        for (std::uint64_t offset : offsets) put_be(out, static_cast<std::uint32_t>(offset));
        // The trailer holds six zero bytes, offset size 4, reference size 2, the object count, top
        // object 0 (the first index reserved) and the table offset, 32 bytes in all.
        out.insert(out.end(), 6, 0);
        out.push_back(4);
        out.push_back(2);
        put_be<std::uint64_t>(out, slots_.size());
        put_be<std::uint64_t>(out, 0);
        put_be<std::uint64_t>(out, table_offset);
        return out;
    }

private:
    struct Slot {
        const PlistValue* value = nullptr;  // null: a dictionary key
        std::string key;
    };
    struct DictReferences {
        std::size_t index;
        std::vector<std::uint16_t> keys;
        std::vector<std::uint16_t> values;
    };

    core::Result<std::uint16_t> reserve() {
        // References are two bytes wide, so at most 65,536 objects can be addressed.
        if (slots_.size() >= 65'536) return std::unexpected(too_much());
        slots_.emplace_back();
        return static_cast<std::uint16_t>(slots_.size() - 1);
    }

    static core::Status encode_string(ByteBuffer& out, const std::string& text) {
        // Only the ASCII string marker 0x5 is written, so any byte of 0x80 or above is refused.
        for (char c : text)
            if (static_cast<unsigned char>(c) >= 0x80)
                return std::unexpected(core::refuse_logic_creation(
                    metadata_item, "This project uses characters in its settings that Porterly cannot read"));
        TRY(put_count_header(out, 0x50, text.size()));
        out.insert(out.end(), text.begin(), text.end());
        return {};
    }

    core::Status encode_object(ByteBuffer& out, std::size_t index) {
        const Slot& slot = slots_[index];
        if (slot.value == nullptr) return encode_string(out, slot.key);
        const auto& value = slot.value->value;
        if (const auto* text = std::get_if<std::string>(&value)) return encode_string(out, *text);
        // Integers are always written as 8-byte values (0x13) and reals as 8-byte doubles (0x23).
        // Booleans are the single bytes 0x09 for true and 0x08 for false.
        if (const auto* integer = std::get_if<std::uint64_t>(&value)) {
            out.push_back(0x13);
            put_be(out, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            out.push_back(0x23);
            put_be(out, std::bit_cast<std::uint64_t>(*real));
        } else if (const auto* boolean = std::get_if<bool>(&value)) {
            out.push_back(*boolean ? 0x09 : 0x08);
        } else {
            // A dictionary writes its 0xD0 header, then every key reference, then every value
            // reference, two bytes each.
            for (const DictReferences& dict : references_) {
                if (dict.index != index) continue;
                TRY(put_count_header(out, 0xD0, dict.keys.size()));
                for (std::uint16_t key : dict.keys) put_be(out, key);
                for (std::uint16_t entry : dict.values) put_be(out, entry);
            }
        }
        return {};
    }

    std::vector<Slot> slots_;
    std::vector<DictReferences> references_;
};

// Widens any integer to the uint64_t alternative, so literals and the 32-bit sample rate are
// written as integers.
PlistValue entry(std::uint64_t value) { return PlistValue{value}; }

}  // namespace

core::Result<ByteBuffer> write_bplist(const PlistValue& top) {
    Writer writer;
    TRY(writer.number(top));
    return writer.encode();
}

core::Result<ByteBuffer> write_metadata_plist(std::uint64_t track_count, std::uint32_t sample_rate, double tempo) {
    PlistDict dict;
    // Entries are written in exactly this order.
    dict.emplace_back("Version", entry(3));
    dict.emplace_back("NumberOfTracks", entry(track_count));
    dict.emplace_back("SampleRate", entry(sample_rate));
    dict.emplace_back("BeatsPerMinute", PlistValue{tempo});
    dict.emplace_back("SongSignatureNumerator", entry(4));
    dict.emplace_back("SongSignatureDenominator", entry(4));
    return write_bplist(PlistValue{std::move(dict)});
}

core::Result<ByteBuffer> write_project_information_plist(bool has_project_folder) {
    PlistDict dict;
    dict.emplace_back("HasProjectFolder", PlistValue{has_project_folder});
    // Each variant table is a nested dictionary with the single key "0".
    dict.emplace_back("VariantNames", PlistValue{PlistDict{{"0", PlistValue{std::string("Session")}}}});
    dict.emplace_back("VariantNamesV2", PlistValue{PlistDict{{"0", PlistValue{std::string("{PROJECT_NAME}")}}}});
    dict.emplace_back("WasOnceSavedFromLPX", PlistValue{true});
    dict.emplace_back("projectAssetFlags", entry(9));
    dict.emplace_back("BundleVersion", PlistValue{2.0});
    return write_bplist(PlistValue{std::move(dict)});
}

}  // namespace porterly::logic
