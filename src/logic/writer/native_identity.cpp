/*
 * Derives 16-byte identities by SHA-256 under a fixed namespace and records them in the Song
 * chunk's two identity tables. native_identity hashes the kind and the name under a namespace that
 * is itself hashed once from the constant prefix and label. register_native_identity edits a copy
 * of the Song body. It finds each table by the shape of its 24-byte or 16-byte records, then
 * overwrites or appends the entry.
 */
#include "logic/writer/native_identity.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/bytes/byte_order.h"
#include "core/errors/refusals.h"
#include "core/bytes/sha256.h"

namespace porterly::logic {

namespace {

// Fixed for all time: a project written earlier is regenerated and compared byte for byte.
constexpr NativeIdentity identity_namespace = {0x3b, 0x8e, 0x51, 0xd2, 0x47, 0x0c, 0x4a, 0x6f,
                                               0x9d, 0x15, 0xe2, 0x70, 0xa8, 0x33, 0xc4, 0x1b};
constexpr std::string_view creation_label = "porterly.logic.native-creation.v2";

const NativeIdentity& derived_namespace() {
    // Computed on first use and kept for the rest of the process; every native_identity call
    // hashes under this result.
    static const NativeIdentity derived = hashed_identity(
        identity_namespace,
        std::span(reinterpret_cast<const std::uint8_t*>(creation_label.data()), creation_label.size()));
    return derived;
}

// Callers keep the four bytes inside the body.
std::uint32_t u32_at(const ByteBuffer& body, std::size_t offset) {
    return core::load_le<std::uint32_t>(body, offset).value_or(0);
}

void put_u32(ByteBuffer& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    core::store(std::span(out), out.size() - 4, value, core::Endian::little);
}

// Holds the offset of a record's kind word in the body and the number read from the four bytes
// after it.
struct TableRecord {
    std::size_t offset = 0;
    std::uint32_t number = 0;
};

// The longest run of `stride`-sized records of `kind`, found by its shape.
core::Result<std::vector<TableRecord>> find_table(const ByteBuffer& body, std::uint32_t kind, std::size_t stride) {
    std::vector<std::vector<TableRecord>> candidates;
    // Only 4-byte-aligned positions are tried, and each one needs a whole record of `stride` bytes
    // inside the body.
    for (std::size_t offset = 0; offset + stride <= body.size(); offset += 4) {
        if (u32_at(body, offset) != kind) continue;
        // A kind word one stride back means this offset lies inside a run that was already
        // collected from its start, so it is skipped.
        if (offset >= stride && u32_at(body, offset - stride) == kind) continue;
        std::vector<TableRecord> run;
        for (std::size_t at = offset; at + stride <= body.size() && u32_at(body, at) == kind; at += stride)
            run.push_back({at, u32_at(body, at + 4)});
        if (run.size() >= 2) candidates.push_back(std::move(run));
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.size() > b.size(); });
    // The stable sort puts the longest run first; a body with no run of two or more is refused,
    // and so is a tie between the two longest runs.
    if (candidates.empty() || (candidates.size() > 1 && candidates[0].size() == candidates[1].size()))
        return std::unexpected(core::refuse_logic_creation("project identity registry",
                                                           "The native identity table is missing or ambiguous"));
    return std::move(candidates.front());
}

void append_record(ByteBuffer& out, std::uint32_t kind, std::uint32_t number, std::span<const std::uint8_t> identity,
                   std::size_t stride) {
    put_u32(out, kind);
    put_u32(out, number);
    // The identity fills the space after the kind and the number: all 16 bytes for stride 24, and
    // only the first 8 for stride 16.
    out.insert(out.end(), identity.begin(), identity.begin() + static_cast<std::ptrdiff_t>(stride - 8));
}

core::Status register_in_table(ByteBuffer& body, std::uint32_t kind, std::uint32_t number, const NativeIdentity& identity,
                               std::size_t stride) {
    const std::vector<TableRecord> table = TRY(find_table(body, kind, stride));
    for (const TableRecord& record : table) {
        if (record.number != number) continue;
        // An existing entry for the number keeps its place; only its identity bytes are replaced.
        std::copy_n(identity.begin(), stride - 8, body.begin() + static_cast<std::ptrdiff_t>(record.offset + 8));
        return {};
    }
    const TableRecord& last = table.back();
    // A new entry may only go past the last entry's number; a smaller missing number is refused
    // rather than inserted inside the table.
    if (last.number >= number)
        return std::unexpected(core::refuse_logic_creation("project identity registry",
                                                           "New identity must follow the existing ordered table"));
    ByteBuffer inserted;
    if (kind == sequence_identity_kind) {
        if (last.number % 4 != 0 || number % 4 != 0)
            return std::unexpected(
                core::refuse_logic_creation("sequence identity", "Native sequence identity is misaligned"));
        const NativeIdentity empty{};
        // Sequence numbers step by 4 and the gaps are filled with zero identities: with a last
        // entry of 12 and a number of 20, entries 16 (zeros) and 20 (the identity) are appended.
        for (std::uint32_t at = last.number + 4; at <= number; at += 4)
            append_record(inserted, kind, at, at == number ? identity : empty, stride);
    } else {
        append_record(inserted, kind, number, identity, stride);
    }
    body.insert(body.begin() + static_cast<std::ptrdiff_t>(last.offset + stride), inserted.begin(), inserted.end());
    return {};
}

}  // namespace

NativeIdentity hashed_identity(const NativeIdentity& prefix, std::span<const std::uint8_t> data) {
    core::Sha256 hasher;
    hasher.update(prefix.data(), prefix.size());
    hasher.update(data.data(), data.size());
    const core::Sha256Digest digest = hasher.finish();
    NativeIdentity identity{};
    std::copy_n(digest.begin(), identity.size(), identity.begin());
    // Byte 6 keeps its low nibble under a high nibble of 8, and byte 8 keeps its low six bits
    // under the top bits 10.
    identity[6] = static_cast<std::uint8_t>((identity[6] & 0x0F) | 0x80);
    identity[8] = static_cast<std::uint8_t>((identity[8] & 0x3F) | 0x80);
    return identity;
}

NativeIdentity native_identity(std::string_view name, std::uint32_t kind) {
    ByteBuffer data;
    // The hashed data is the kind as four little-endian bytes followed by the name's bytes, so
    // both the kind and the name feed the hash.
    put_u32(data, kind);
    data.insert(data.end(), name.begin(), name.end());
    return hashed_identity(derived_namespace(), data);
}

core::Status register_native_identity(ChunkRecord& song, std::uint32_t kind, std::uint32_t number,
                                      const NativeIdentity& identity) {
    // The 16-byte table is searched after the 24-byte table's edit, so its offsets come from the
    // body as already modified.
    ByteBuffer body = song.body;
    TRY(register_in_table(body, kind, number, identity, 24));
    TRY(register_in_table(body, kind, number, identity, 16));
    song.body = std::move(body);
    return {};
}

core::Status register_track_identity(ChunkRecord& song, std::uint32_t number, const NativeIdentity& identity) {
    return register_native_identity(song, track_identity_kind, number, identity);
}

core::Status register_sequence_identity(ChunkRecord& song, std::uint16_t number, const NativeIdentity& identity) {
    return register_native_identity(song, sequence_identity_kind, number, identity);
}

}  // namespace porterly::logic
