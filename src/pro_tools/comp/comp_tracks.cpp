// Tracks of the comp reader: the track list, the binding catalog with each track's solo and
// mute switches and mirrored identity, and the take selection of each audio track.

#include <algorithm>

#include "pro_tools/comp/comp_parts.h"
#include "pro_tools/comp/comp_reader.h"
#include "pro_tools/document/child_blocks.h"

namespace porterly::pro_tools::comp_parts {

namespace {

// A three-way reading of a stored switch byte, so a byte that is neither 0 nor 1 is reported as
// unclear instead of being forced to on or off.
enum class Switch { off, on, unclear };

Switch switch_of(std::uint8_t byte) { return byte == 0 ? Switch::off : byte == 1 ? Switch::on : Switch::unclear; }

// Solo is the byte seven from the end of the solo block's payload; for example a 20-byte payload
// holds it at index 13. A payload under 7 bytes gives unclear, not a refusal.
Switch solo_state(ByteView image, const SessionSection& solo) {
    const ByteView payload = session_bytes_range(image, solo);
    if (payload.size() < 7) return Switch::unclear;
    return switch_of(payload[payload.size() - 7]);
}

// Reads the first mute-state child of the binding body, then that child's first switch child. A
// missing child at either level gives unclear, while an error while walking the blocks is passed
// on.
core::Result<Switch> mute_state(const SessionDocument& document, const SessionSection& body) {
    const auto mutes = TRY(collect_child_blocks(document.image, body, 0, content::mute_state));
    if (mutes.empty()) return Switch::unclear;
    const auto switches = TRY(collect_child_blocks(document.image, mutes.front(), 0, content::mute_switch));
    if (switches.empty()) return Switch::unclear;
    const ByteView main = session_bytes_range(document.image, switches.front());
    // Bytes 5 and 91 of the switch payload must hold the same value. If they differ, or the
    // payload is under 92 bytes, the state is unclear.
    if (main.size() < 92 || main[5] != main[91]) return Switch::unclear;
    const Switch state = switch_of(main[5]);
    const auto mirrors = TRY(collect_child_blocks(document.image, mutes.front(), 0, content::mute_mirror));
    // Only when there are two or more mirror blocks is the second one's byte 26 compared; with
    // fewer mirrors the main reading stands.
    if (mirrors.size() >= 2) {
        const ByteView mirror = session_bytes_range(document.image, mirrors[1]);
        if (mirror.size() < 27 || mirror[26] != main[5]) return Switch::unclear;
    }
    return state;
}

// Counts a match at every offset, overlapping ones included; for example AA in AAA counts 2. An
// empty pattern matches at all size + 1 positions.
std::uint64_t occurrences(ByteView bytes, ByteView pattern) {
    std::uint64_t count = 0;
    for (std::size_t i = 0; i + pattern.size() <= bytes.size(); ++i) {
        if (std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i))) ++count;
    }
    return count;
}

// The body and solo sections are kept so the caller can find the name mirror under solo and the
// take selection right after body.
struct BindingSwitches {
    SessionSection body;
    SessionSection solo;
    core::TrackState state;
};

// The binding needs exactly one body, and the body exactly one solo block, or single_child
// refuses. The identity is left empty for the caller to fill, and the last flag of the state is
// raised when either switch reading was unclear.
core::Result<BindingSwitches> binding_switches(const SessionDocument& document, const SessionSection& binding) {
    const SessionSection body = TRY(single_child(document, binding, content::binding_body));
    const SessionSection solo = TRY(single_child(document, body, content::solo_state));
    const Switch mute = TRY(mute_state(document, body));
    const Switch solo_switch = solo_state(document.image, solo);
    return BindingSwitches{body, solo,
                           {"", mute == Switch::on, solo_switch == Switch::on,
                            mute == Switch::unclear || solo_switch == Switch::unclear}};
}

// The catalog payload starts with a 4-byte count, which read_comp_tracks reads, so the walk skips
// 4 bytes. Bindings are collected one type at a time, and sorting by start puts them back in file
// order, so binding i pairs with track block i.
core::Result<std::vector<SessionSection>> track_bindings(const SessionDocument& document,
                                                         const SessionSection& catalog) {
    std::vector<SessionSection> bindings;
    for (const std::uint16_t type : binding_types) {
        const auto found = TRY(collect_child_blocks(document.image, catalog, 4, type));
        bindings.insert(bindings.end(), found.begin(), found.end());
    }
    std::sort(bindings.begin(), bindings.end(),
              [](const SessionSection& a, const SessionSection& b) { return a.start < b.start; });
    return bindings;
}

// `identity` is the raw 12 stored bytes that the mirror check searches for; `identity_hex` is the
// text form returned by read_record_identity.
struct TrackName {
    std::string text;
    std::string identity_hex;
    ByteView identity;
};

// In the payload, a u32 length sits at offset 4, the UTF-8 text starts at 8, and the identity
// starts 4 bytes after the text ends. For example a length of 5 puts the text at 8 to 12 and the
// identity at 17 to 28.
core::Result<TrackName> read_track_name(ByteView image, const SessionSection& block) {
    const ByteView payload = session_bytes_range(image, block);
    if (payload.size() < 8) return std::unexpected(refuse_reading_session("track name", "Name is truncated"));
    const std::uint64_t length = TRY(decode_session_field(payload, 4, 4));
    // Comparing with size - 8 after the size >= 8 check keeps length + 8 from overflowing.
    if (length > payload.size() - 8) return std::unexpected(refuse_reading_session("track name", "Name is truncated"));
    const ByteView text = payload.subspan(8, length);
    if (!is_utf8(text)) {
        return std::unexpected(refuse_reading_session("track name", "invalid utf-8 sequence in the track name"));
    }
    TrackName name{std::string(char_view(text)), {}, {}};
    name.identity_hex = TRY(read_record_identity(payload, length + 12, name.text));
    name.identity = payload.subspan(length + 12, 12);
    return name;
}

// The take selection after the binding body: chosen index, k listed indices, 0xFFFF; then a
// 0x200b block must follow inside the binding.
core::Result<std::pair<std::uint64_t, std::vector<std::uint64_t>>> read_take_selection(
    const SessionDocument& document, const SessionSection& binding, const SessionSection& body,
    const std::string& track) {
    const ByteView image = document.image;
    // Every inconsistency inside the selection gives this same refusal.
    const auto disagree = [&] {
        return std::unexpected(refuse_reading_session(
            track, "The active and alternate playlist bindings disagree; keep the saved comp selection unchanged"));
    };
    // Chosen and count are decoded from a view cut at the binding end, so a selection that runs
    // past the binding is refused instead of being read from the next block.
    const ByteView inside = image.first(binding.end);
    const auto chosen = decode_session_field(inside, body.end, 4);
    const auto count = decode_session_field(inside, body.end + 4, 2);
    // A missing field or a count of zero is refused as a disagreement.
    if (!chosen || !count || *count == 0) return disagree();
    const std::uint64_t list_start = body.end + 6;
    // For example body.end 200 and count 3 give: chosen at 200 to 203, count at 204 to 205, the
    // list at 206 to 217, the terminator at 218 to 219, and selection_end 220.
    const std::uint64_t selection_end = list_start + 4 * *count + 2;
    if (selection_end > binding.end) {
        return std::unexpected(refuse_reading_session(track, "Playlist binding is incomplete"));
    }
    std::vector<std::uint64_t> listed;
    // Read from the whole image, but the check above already keeps every index inside the binding.
    for (std::uint64_t i = 0; i < *count; ++i) listed.push_back(TRY(decode_session_field(image, list_start + 4 * i, 4)));
    if (TRY(decode_session_field(image, selection_end - 2, 2)) != 0xFFFF) return disagree();
    // The sorted copy is used for the duplicate and membership checks, and it is also what gets
    // returned, so the stored list order is not kept.
    std::vector<std::uint64_t> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return disagree();
    if (!std::binary_search(sorted.begin(), sorted.end(), *chosen)) return disagree();
    // A block must start exactly at selection_end, within the binding, and have the
    // after_take_selection type. A gap or any other block is refused.
    const auto next = TRY(read_block_header(image, selection_end, binding.end));
    if (!next || next->content_type != content::after_take_selection) {
        return std::unexpected(refuse_reading_session(
            track, "Track binding is missing or ambiguous; no alternate playlist was substituted"));
    }
    return std::pair{*chosen, sorted};
}

}  // namespace

// Three counts must agree: the u32 at offset 9 of the track list payload, the number of track
// blocks found after a 13-byte prefix, and the u32 at offset 0 of the binding catalog. The number
// of bindings found must match them as well.
core::Result<TrackResult> read_comp_tracks(const SessionDocument& document, const std::vector<TakeRecord>& takes) {
    const ByteView image = document.image;
    const SessionSection list = TRY(unique_section(document.sections, content::track_list));
    const std::uint64_t declared = TRY(decode_session_field(session_bytes_range(image, list), 9, 4));
    const auto track_blocks = TRY(collect_child_blocks(image, list, 13, content::track));
    const SessionSection catalog = TRY(unique_section(document.sections, content::binding_catalog));
    const std::uint64_t bound = TRY(decode_session_field(session_bytes_range(image, catalog), 0, 4));
    if (track_blocks.size() != declared || bound != declared) {
        return std::unexpected(
            refuse_reading_session("tracks", "Main track catalogs disagree; no takes were promoted to live tracks"));
    }
    const std::vector<SessionSection> bindings = TRY(track_bindings(document, catalog));
    if (bindings.size() != declared) {
        return std::unexpected(refuse_reading_session("tracks", "A native track type has no comp ownership mapping"));
    }

    TrackResult result;
    result.track_count = declared;
    // Tracks and bindings are paired by position, and each track's identity is "ptx-track:"
    // followed by its identity hex.
    for (std::size_t i = 0; i < track_blocks.size(); ++i) {
        const TrackName name = TRY(read_track_name(image, track_blocks[i]));
        const std::string identity = "ptx-track:" + name.identity_hex;
        const SessionSection& binding = bindings[i];
        BindingSwitches switches = TRY(binding_switches(document, binding));
        // The name mirror is a child of the solo block. After its counted name, the track's 12
        // identity bytes must occur exactly 3 times, or the track is refused.
        const SessionSection mirror = TRY(single_child(document, switches.solo, content::name_mirror));
        const SessionName mirror_name = TRY(decode_track_name(image, mirror));
        const ByteView after_name = session_bytes_range(image, mirror).subspan(mirror_name.consumed);
        if (occurrences(after_name, name.identity) != 3) {
            return std::unexpected(refuse_reading_session(
                name.text, "The track body and its mirrored identities do not match the main catalog owner"));
        }
        // The order and state are recorded for every track before the take checks; any later
        // refusal discards the whole result.
        result.track_order.push_back(identity);
        switches.state.identity = identity;
        result.track_states.push_back(switches.state);
        // Only audio bindings carry a take selection; other kinds are recorded with their name
        // alone.
        if (binding.content_type != content::audio_binding) {
            result.other_tracks.push_back({identity, name.text});
            continue;
        }
        const auto [chosen, listed] = TRY(read_take_selection(document, binding, switches.body, name.text));
        // The chosen index is checked here first so that it gets its own message before the loop.
        if (chosen >= takes.size()) {
            return std::unexpected(refuse_reading_session(name.text, "The chosen comp playlist is missing"));
        }
        core::Selection selection{identity, name.text, takes[chosen].identity, {}};
        // The chosen take comes first, then the other listed indices in ascending order; for
        // example chosen 4 with listed {1, 4, 7} gives 4, 1, 7.
        std::vector<std::uint64_t> order{chosen};
        for (const std::uint64_t index : listed) {
            if (index != chosen) order.push_back(index);
        }
        for (const std::uint64_t index : order) {
            if (index >= takes.size()) {
                return std::unexpected(refuse_reading_session(name.text, "An alternate take playlist is missing"));
            }
            // claimed_takes spans all tracks, so a take index may belong to only one audio track
            // in the session.
            if (!result.claimed_takes.insert(index).second) {
                return std::unexpected(refuse_reading_session(name.text, "A take playlist is assigned to multiple tracks"));
            }
            selection.takes.push_back({takes[index].identity, takes[index].name});
        }
        result.audio.push_back(std::move(selection));
    }
    return result;
}

}  // namespace porterly::pro_tools::comp_parts

namespace porterly::pro_tools {

// Gives the same switch states as read_comp_tracks, in binding file order, with empty identities.
// No count is checked against the track list here.
core::Result<std::vector<core::TrackState>> read_track_switches(const SessionDocument& document) {
    const SessionSection catalog = TRY(unique_section(document.sections, content::binding_catalog));
    std::vector<core::TrackState> states;
    for (const SessionSection& binding : TRY(comp_parts::track_bindings(document, catalog))) {
        states.push_back(TRY(comp_parts::binding_switches(document, binding)).state);
    }
    return states;
}

}  // namespace porterly::pro_tools
