/*
 * Collects the plug-ins inserted on the tracks of a Pro Tools session. read_pro_tools_inserts
 * first asks the notes-only MIDI reader and, when that fails, the comp reader which tracks are
 * carried. It then opens the document and passes those track identities to read_session_inserts.
 * That function pairs each track in the track list with a binding block, by position after sorting
 * the bindings by offset, and read_track_inserts walks that binding's insert slots. A slot
 * resolves to a plug-in only when exactly one settings block lies below it and that block's
 * 12-character code matches a definition from read_definitions. Carried tracks get chains; other
 * tracks and unresolved slots are only counted.
 */
#include "pro_tools/inserts/insert_reader.h"

#include <algorithm>
#include <map>

#include "core/bytes/hex.h"
#include "core/errors/cancellation.h"
#include "core/files/bounded_read.h"
#include "core/bytes/hex.h"
#include "pro_tools/comp/comp_reader.h"
#include "pro_tools/document/child_blocks.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/midi/midi_reader.h"

namespace porterly::pro_tools {

namespace {

// Avid's and, from before the rename, Digidesign's reverse-domain prefixes of the plug-ins that
// ship with Pro Tools.
constexpr std::string_view stock_prefixes[] = {"com.avid.", "com.digidesign."};
// collect_settings starts at depth 1 and recurses while depth is below this value, so blocks
// through seven levels below the starting range are examined.
constexpr unsigned settings_depth = 7;

struct Definition {
    std::string name;
    std::string identifier;
};

// Filed by code: the 12 bytes with each group of four turned back into reading order.
std::map<std::string, Definition> read_definitions(const SessionDocument& document) {
    // Only the first definitions section is read. When that section is missing, or its children
    // cannot be collected, the map is empty, so every plug-in slot becomes unresolved rather than
    // the whole read failing.
    std::map<std::string, Definition> definitions;
    const auto parents = sections_of_type(document.sections, content::plugin_definitions);
    if (parents.empty()) return definitions;
    const auto children = collect_child_blocks(document.image, parents.front(), 4, content::plugin_definition);
    if (!children) return definitions;
    for (const SessionSection& child : *children) {
        const ByteView payload = session_bytes_range(document.image, child);
        // Definition payload layout: u32 name length at 1, name at 5, 12-byte code right after the
        // name, u32 identifier length at n+24, identifier at n+28. For example, a name length of 6
        // puts the code at 11..22, the identifier length at 30 and the identifier from 34. A
        // record failing any of these reads, or holding non-printable text, is skipped.
        const auto name_length = decode_session_field(payload, 1, 4);
        if (!name_length) continue;
        const std::uint64_t n = *name_length;
        const auto name = read_printable_text(payload, 5, n);
        const auto code = read_printable_text(payload, n + 5, 12);
        const auto identifier_length = decode_session_field(payload, n + 24, 4);
        if (!name || !code || !identifier_length) continue;
        const auto identifier = read_printable_text(payload, n + 28, *identifier_length);
        if (!identifier) continue;
        std::string reading = *code;
        // Each four-byte group is reversed, so "ABCDEFGHIJKL" is filed as "DCBAHGFELKJI".
        // try_emplace keeps the first definition when two share a code.
        for (std::ptrdiff_t group = 0; group < 12; group += 4) std::reverse(reading.begin() + group, reading.begin() + group + 4);
        definitions.try_emplace(reading, Definition{*name, *identifier});
    }
    return definitions;
}

// Returns the second dot-separated label: "com.avid.x" gives "avid", "com.avid" gives "avid", and
// an identifier with no dot gives an empty string.
std::string vendor_of(std::string_view identifier) {
    const auto first = identifier.find('.');
    if (first == std::string_view::npos) return "";
    const auto second = identifier.find('.', first + 1);
    return std::string(identifier.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                                      : second - first - 1));
}

struct TrackInserts {
    std::string identity;
    std::vector<core::PluginEntry> entries;
    // Counts slots that hold something but could not be turned into an entry.
    std::uint64_t unresolved = 0;
};

core::Status collect_settings(ByteView image, std::uint64_t start, std::uint64_t end, unsigned depth,
                              std::vector<SessionSection>& found) {
    // Searches depth-first. The size check before each child stops the search once two blocks are
    // found, so callers can tell "exactly one" from "more than one". Errors from all_child_blocks
    // propagate.
    for (const SessionSection& child : TRY(all_child_blocks(image, start, end))) {
        if (found.size() >= 2) return core::ok();
        if (child.content_type == content::plugin_settings) found.push_back(child);
        if (depth < settings_depth) TRY(collect_settings(image, child.payload_start, child.end, depth + 1, found));
    }
    return core::ok();
}

core::Result<TrackInserts> read_track_inserts(const SessionDocument& document, const SessionSection& binding,
                                              const std::map<std::string, Definition>& definitions) {
    const ByteView image = document.image;
    TrackInserts track;
    // Slots are looked for under the first binding_body child when there is one, otherwise
    // directly under the binding.
    const auto bodies = TRY(collect_child_blocks(image, binding, 0, content::binding_body));
    const SessionSection holder = bodies.empty() ? binding : bodies.front();
    const auto blocks = TRY(all_child_blocks(image, holder.payload_start, holder.end));
    const auto slots_block = std::find_if(blocks.begin(), blocks.end(), [](const SessionSection& block) {
        return block.content_type == content::insert_slots;
    });
    // A binding with no insert_slots block yields an empty track with nothing unresolved.
    if (slots_block == blocks.end()) return track;
    // The slots block starts with a u16 slot count, and the slot children follow those two bytes.
    // If the count disagrees with the children found, no slot is trusted and every plugin_slot is
    // counted as unresolved.
    const std::uint64_t declared = TRY(decode_session_field(session_bytes_range(image, *slots_block), 0, 2));
    const auto slots = TRY(all_child_blocks(image, slots_block->payload_start + 2, slots_block->end));
    if (declared != slots.size()) {
        track.unresolved = static_cast<std::uint64_t>(std::count_if(slots.begin(), slots.end(), [](const SessionSection& s) {
            return s.content_type == content::plugin_slot;
        }));
        return track;
    }
    // `index` counts empty slots too, so an entry keeps its real position: an empty slot 0
    // followed by a plug-in gives slot 1.
    for (std::uint32_t index = 0; index < slots.size(); ++index) {
        const SessionSection& slot = slots[index];
        if (slot.content_type == content::empty_slot) continue;
        if (slot.content_type != content::plugin_slot) {
            ++track.unresolved;
            continue;
        }
        // The code is the 12 bytes at offset 16 of the single settings block. It is compared as
        // stored with the definition keys, which read_definitions already reordered. Zero or two
        // settings blocks leave the slot unresolved.
        const auto settings = TRY(find_settings_blocks(image, slot.payload_start, slot.end));
        const auto code = settings.size() == 1
                              ? read_printable_text(session_bytes_range(image, settings.front()), 16, 12)
                              : std::nullopt;
        const auto definition = code ? definitions.find(*code) : definitions.end();
        if (definition == definitions.end()) {
            ++track.unresolved;
            continue;
        }
        const ByteView state = session_bytes_range(image, settings.front());
        core::PluginEntry entry;
        entry.maker = vendor_of(definition->second.identifier);
        entry.identifier = definition->second.identifier;
        entry.name = definition->second.name;
        // The whole settings block payload is kept as the plug-in's state.
        entry.settings = std::vector<std::uint8_t>(state.begin(), state.end());
        entry.slot = index;
        entry.switch_state = core::SwitchState::undetermined;
        entry.role = core::PluginRole::audio_effect;
        // Identifiers with a stock prefix are marked built-in; all others are marked AAX.
        entry.format = is_stock_plugin_identifier(entry.identifier) ? core::PluginFormat::built_in
                                                                    : core::PluginFormat::aax;
        track.entries.push_back(std::move(entry));
    }
    return track;
}

}  // namespace

bool is_stock_plugin_identifier(std::string_view identifier) {
    return std::any_of(std::begin(stock_prefixes), std::end(stock_prefixes),
                       [&](std::string_view prefix) { return identifier.starts_with(prefix); });
}

std::optional<std::string> read_printable_text(ByteView bytes, std::uint64_t offset, std::uint64_t length) {
    if (offset > bytes.size() || length > bytes.size() - offset) return std::nullopt;
    const ByteView text = bytes.subspan(offset, length);
    if (!std::all_of(text.begin(), text.end(), [](std::uint8_t byte) { return byte >= 32 && byte <= 126; })) {
        return std::nullopt;
    }
    return std::string(char_view(text));
}

core::Result<std::vector<SessionSection>> find_settings_blocks(ByteView image, std::uint64_t start, std::uint64_t end) {
    std::vector<SessionSection> found;
    TRY(collect_settings(image, start, end, 1, found));
    return found;
}

core::Result<core::PluginSet> read_session_inserts(const SessionDocument& document,
                                                   std::span<const std::string> carried_tracks) {
    const ByteView image = document.image;
    const SessionSection list = TRY(unique_section(document.sections, content::track_list));
    const auto track_blocks = TRY(collect_child_blocks(image, list, 13, content::track));
    const SessionSection catalog = TRY(unique_section(document.sections, content::binding_catalog));
    std::vector<SessionSection> bindings;
    // Bindings of every binding type are merged and sorted by start offset, so the i-th binding is
    // paired with the i-th track block. A count mismatch is refused because that pairing would be
    // wrong.
    for (const std::uint16_t type : binding_types) {
        const auto found = TRY(collect_child_blocks(image, catalog, 4, type));
        bindings.insert(bindings.end(), found.begin(), found.end());
    }
    std::sort(bindings.begin(), bindings.end(),
              [](const SessionSection& a, const SessionSection& b) { return a.start < b.start; });
    if (bindings.size() != track_blocks.size()) {
        return std::unexpected(refuse_reading_session(
            "tracks", "The track list and the track bodies disagree, so the plug-ins on each track cannot be told apart"));
    }
    const auto definitions = read_definitions(document);

    core::PluginSet result;
    for (std::size_t i = 0; i < track_blocks.size(); ++i) {
        const ByteView payload = session_bytes_range(image, track_blocks[i]);
        // Track payload: u32 n at offset 4, with the 12-byte identity at n+12. At least 24 bytes
        // must follow offset n; for example, n = 10 needs a payload of 34 bytes, and the identity
        // is bytes 22..33.
        const std::uint64_t n = TRY(decode_session_field(payload, 4, 4));
        if (n > payload.size() || payload.size() - n < 24) {
            return std::unexpected(refuse_reading_session("track", "A track in the list is cut short"));
        }
        TrackInserts track = TRY(read_track_inserts(document, bindings[i], definitions));
        track.identity = "ptx-track:" + core::bytes_to_hex(payload.subspan(n + 12, 12));
        // A carried track's chain records its position in carried_tracks. Even when it has no
        // entries, its unresolved slots are added to `unreadable`.
        const auto carried = std::find(carried_tracks.begin(), carried_tracks.end(), track.identity);
        if (carried != carried_tracks.end()) {
            if (!track.entries.empty()) {
                result.chains.push_back(
                    {std::nullopt, std::move(track.entries), static_cast<std::uint64_t>(carried - carried_tracks.begin())});
            }
            result.unreadable += track.unresolved;
        } else {
            // Plug-ins on tracks that are not carried are only counted, split by format.
            result.elsewhere_unclassified += track.unresolved;
            for (const core::PluginEntry& entry : track.entries) {
                ++(entry.format == core::PluginFormat::built_in ? result.elsewhere_built_in
                                                                : result.elsewhere_by_other_makers);
            }
        }
    }
    return result;
}

core::Result<core::PluginSet> read_pro_tools_inserts(ByteView file) {
    std::vector<std::string> carried;
    // A successful notes-only read leaves `carried` empty. Cancellation from either read is
    // returned at once; any other failure only means no track is carried.
    const auto notes_only = read_pro_tools_midi_only(file);
    if (!notes_only && notes_only.error().code == core::ProblemCode::cancelled) return std::unexpected(notes_only.error());
    if (!notes_only) {
        const auto comp = read_pro_tools_comp(file);
        if (!comp && comp.error().code == core::ProblemCode::cancelled) return std::unexpected(comp.error());
        if (comp) {
            for (const core::Selection& selection : comp->audio) carried.push_back(selection.track_identity);
        }
    }
    const SessionDocument document = TRY(open_session_document(file));
    return read_session_inserts(document, carried);
}

core::Result<core::PluginSet> read_pro_tools_inserts(const std::filesystem::path& path) {
    // Reads the file within the bounds set by read_bounded_file, then parses it with the in-memory
    // overload.
    const std::string bytes =
        TRY(core::read_bounded_file(path, read_session_operation, "Choose a complete saved session and retry"));
    return read_pro_tools_inserts(byte_view(bytes));
}

}  // namespace porterly::pro_tools
