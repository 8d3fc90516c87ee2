/*
 * Edits a parsed track template so that it names and holds the input's MIDI tracks.
 * rebind_template_track gives the template's single track a new name wherever it is mirrored and
 * moves it to new track and playlist identities. add_track then adds one track per call by copying
 * prototype sections into the playlist list, track list, binding catalog, group list, view list
 * and display records. Each copy gets fresh section identities, and the old-to-fresh map gathered
 * across those copies is what extend_index uses to give the session index new groups and a
 * mirrored entry that point at them. Calls must follow track order, because every step checks a
 * stored count against the new track's position.
 */
#include "pro_tools/writer/track_records.h"

#include <algorithm>
#include <optional>

#include "core/errors/refusals.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/writer/native_bytes.h"
#include "pro_tools/writer/writer_records.h"

namespace porterly::pro_tools {

namespace {

using namespace writer_records;

// Offset of the u32 display count in the display records' first raw child. The rebind reads it as
// the index of the first entry in the second run of display entries, and each added track raises
// it by one.
constexpr std::size_t display_count_offset = 14;
// Start of the first aggregate display record in that same child; its name length is a u32 two
// bytes further on.
constexpr std::size_t aggregate_offset = 18;

core::Problem refuse(std::string_view message) { return core::refuse_new_midi_track(message); }

// Works like find_child_section but refuses with the caller's message naming what was missing.
core::Result<SectionNode*> first_child(SectionNode& parent, std::uint16_t content_type, std::string_view missing) {
    for (SectionNode& child : parent.children)
        if (child.is_section && child.content_type == content_type) return &child;
    return std::unexpected(refuse(missing));
}

// Returns pointers into parent.children, which inserting into that vector invalidates, so callers
// finish with them before inserting.
std::vector<SectionNode*> children_of(SectionNode& parent, std::uint16_t content_type) {
    std::vector<SectionNode*> found;
    for (SectionNode& child : parent.children)
        if (child.is_section && child.content_type == content_type) found.push_back(&child);
    return found;
}

// A field that cannot be read becomes a refusal with the given message.
core::Result<std::uint32_t> u32_at(const Bytes& bytes, std::size_t offset, std::string_view message) {
    const std::optional<std::uint32_t> value = field_at<std::uint32_t>(bytes, offset);
    if (!value) return std::unexpected(refuse(message));
    return *value;
}

// The identity after the name of a track record (name at offset 4).
core::Result<NativeIdentity> track_record_identity(SectionNode& track) {
    Bytes* fields = TRY(raw_child(track, 0));
    // The name runs from offset 8 for name_length bytes, and the identity sits 4 bytes after it,
    // so 24 bytes past the name length must exist. Example: a 5-byte name puts the identity at 17
    // and needs a record of at least 29 bytes. The length is widened to u64 so that the sum cannot
    // wrap.
    std::uint64_t name_length = TRY(u32_at(*fields, 4, "Track identity is truncated"));
    if (name_length + 24 > fields->size()) return std::unexpected(refuse("Track identity is truncated"));
    return identity_at(*fields, name_length + 12);
}

core::Result<NativeIdentity> playlist_identity(SectionNode& playlist) {
    // The playlist's third child must be a raw run of exactly 17 bytes, with the identity at byte
    // 5.
    Bytes* fields = TRY(raw_child_of_length(playlist, 2, 17));
    return identity_at(*fields, 5);
}

core::Result<SectionNode*> selection_fields_of(SectionNode& configuration) {
    SectionNode* outer = TRY(find_child_section(configuration, selection));
    SectionNode* state = TRY(find_child_section(*outer, selection_state));
    return find_child_section(*state, selection_fields);
}

// Writes the flag in two places that must agree: byte 0 of a 62-byte run and a u32 at offset 4 of
// an 8-byte run.
core::Status set_selection_flag(SectionNode& configuration, std::uint8_t flag) {
    SectionNode* fields = TRY(selection_fields_of(configuration));
    Bytes* first = TRY(raw_child_of_length(*fields, 1, 62));
    (*first)[0] = flag;
    Bytes* second = TRY(raw_child_of_length(*fields, 7, 8));
    set_field(*second, 4, std::uint32_t{flag});
    return {};
}

core::Result<SectionNode*> name_mirror_of(SectionNode& configuration) {
    SectionNode* solo = TRY(find_child_section(configuration, content::solo_state));
    return find_child_section(*solo, content::name_mirror);
}

// An old identity seen again takes the later fresh value.
void merge_into(IdentityMap& merged, const IdentityMap& more) {
    for (const auto& [old_identity, fresh] : more) merged[old_identity] = fresh;
}

core::Status rename_in(SectionNode& section, std::size_t child, std::size_t offset, std::string_view name) {
    Bytes* fields = TRY(raw_child(section, child));
    return write_native_name(*fields, offset, name);
}

// A count in a raw child; a length of 0 takes the child at any length.
core::Status count_in(SectionNode& section, std::size_t child, std::size_t length, std::size_t offset,
                      std::uint32_t expected, std::uint32_t value) {
    Bytes* fields = length == 0 ? TRY(raw_child(section, child)) : TRY(raw_child_of_length(section, child, length));
    return update_counted_field(*fields, offset, expected, value);
}

// Adds the new track's number to every group's member list. Each group's first raw child holds a
// u32 name length at 0, a member count 11 bytes past that length, and u16 members starting 4 bytes
// after the count, the first of which must be 0. Example: position 2 with name length 4 puts the
// count at 15, the members at 19 and the new member at 23, after the two existing ones.
core::Status add_to_groups(WritableSession& session, std::uint32_t position) {
    SectionNode* groups = TRY(find_root_section(session.nodes, group_list));
    for (SectionNode* member_list : children_of(*groups, group)) {
        Bytes* fields = TRY(raw_child(*member_list, 0));
        std::uint64_t name_length = TRY(u32_at(*fields, 0, "The initial group has an unexpected track binding"));
        const std::size_t count_at = name_length + 11;
        TRY(update_counted_field(*fields, count_at, position, position + 1));
        const std::size_t first_member = count_at + 4;
        // A field that cannot be read also fails this test, since an empty optional differs from
        // 0.
        if (field_at<std::uint16_t>(*fields, first_member) != 0)
            return std::unexpected(refuse("The initial group has an unexpected track binding"));
        const std::size_t insert_at = first_member + 2 * std::size_t{position};
        if (insert_at > fields->size())
            return std::unexpected(refuse("The initial group has an unexpected track binding"));
        Bytes member;
        append_le(member, position, 2);
        fields->insert(fields->begin() + static_cast<std::ptrdiff_t>(insert_at), member.begin(), member.end());
    }
    return {};
}

// Copies track 0's view state, relabels it with the new position and inserts it into the view
// list. There must be exactly position track views already, which ties this step to the number of
// tracks added so far.
core::Status add_view_state(WritableSession& session, std::uint32_t position, IdentityMap& fresh) {
    SectionNode* root = TRY(find_root_section(session.nodes, view_root));
    SectionNode* panel = TRY(find_child_section(*root, view_panel));
    SectionNode* tracks = TRY(find_child_section(*panel, view_tracks));
    SectionNode* list = TRY(find_child_section(*tracks, view_list));
    std::vector<SectionNode*> views = children_of(*list, track_view);
    if (views.size() != position) return std::unexpected(refuse("View-state counts disagree"));
    // Track 0's view is the one whose first raw child begins with u16 0.
    auto first = std::find_if(views.begin(), views.end(), [](const SectionNode* view) {
        return !view->children.empty() && !view->children[0].is_section && view->children[0].bytes.size() >= 2 &&
               field_at<std::uint16_t>(view->children[0].bytes, 0) == 0;
    });
    if (first == views.end()) return std::unexpected(refuse("The first track view-state identity is missing"));
    SectionNode copy = **first;
    if (copy.children[0].bytes.size() != 6)
        return std::unexpected(refuse("The initial view state has an unexpected track binding"));
    set_field(copy.children[0].bytes, 0, static_cast<std::uint16_t>(position));
    // Cloning after the relabel gives the copy new section identities and records the old-to-fresh
    // pairs for extend_index.
    ClonedSection cloned = TRY(clone_with_fresh_identities(session, copy));
    merge_into(fresh, cloned.identities);
    TRY(count_in(*list, 1, 4, 0, position, position + 1));
    if (list->children.size() < position + 2) return std::unexpected(refuse("View-state counts disagree"));
    // For position 1 the copy goes in at index 3, and the size check above keeps the index within
    // the list.
    list->children.insert(list->children.begin() + position + 2, std::move(cloned.section));
    return {};
}

// Extends the display records for one new track: a new aggregate record, the count, and one copy
// in each of the two runs of display entries, which must each hold position entries.
core::Status add_display(WritableSession& session, std::uint32_t position, std::string_view name,
                         const NativeIdentity& old_track, const NativeIdentity& new_track, IdentityMap& fresh) {
    SectionNode* root = TRY(find_root_section(session.nodes, display_records));
    std::vector<SectionNode*> entries = children_of(*root, display_entry);
    if (entries.size() != 2 * std::size_t{position})
        return std::unexpected(refuse("The initial display mirrors are incomplete"));
    Bytes* records = TRY(raw_child(*root, 0));
    TRY(update_counted_field(*records, display_count_offset, position, position + 1));

    std::uint64_t first_name = TRY(u32_at(*records, aggregate_offset + 2, "The aggregate display identity disagrees"));
    if (first_name + 44 > records->size()) return std::unexpected(refuse("The aggregate display identity disagrees"));
    // The first aggregate record spans offsets 18 up to name length + 44, that is name length + 26
    // bytes.
    Bytes aggregate(records->begin() + aggregate_offset, records->begin() + static_cast<std::ptrdiff_t>(first_name + 44));
    TRY(write_native_name(aggregate, 2, name));
    const std::size_t n = name.size();
    // After the rename, the old track identity must sit 12 bytes past the new name length. It is
    // replaced by the new identity, and byte n + 24 gets position + 1, which the 254 limit in
    // add_track keeps within a byte.
    if (n + 25 > aggregate.size() || identity_at(aggregate, n + 12) != old_track)
        return std::unexpected(refuse("The aggregate display identity disagrees"));
    std::copy(new_track.begin(), new_track.end(), aggregate.begin() + static_cast<std::ptrdiff_t>(n + 12));
    aggregate[n + 24] = static_cast<std::uint8_t>(position + 1);
    records->insert(records->end(), aggregate.begin(), aggregate.end());

    std::vector<SectionNode> copies;
    // The prototypes are the first entry of each run: entries[0] and entries[position].
    for (SectionNode* original : {entries[0], entries[position]}) {
        SectionNode copy = *original;
        Bytes* fields = TRY(raw_child(copy, 0));
        TRY(write_native_name(*fields, 2, name));
        TRY(rebind_identity(copy, old_track, new_track, 2));
        fields = TRY(raw_child(copy, 0));
        if (n + 24 >= fields->size()) return std::unexpected(refuse("The aggregate display identity disagrees"));
        (*fields)[n + 24] = static_cast<std::uint8_t>(position + 1);
        ClonedSection cloned = TRY(clone_with_fresh_identities(session, copy));
        merge_into(fresh, cloned.identities);
        copies.push_back(std::move(cloned.section));
    }
    TRY(count_in(*root, position + 1, 4, 0, position, position + 1));
    if (root->children.size() < 2 * std::size_t{position} + 2)
        return std::unexpected(refuse("The initial display mirrors are incomplete"));
    // The later index is filled first so that the insert at position + 1 does not shift it. For
    // position 1, the second-run copy goes to index 4 and then the first-run copy to index 2.
    root->children.insert(root->children.begin() + 2 * position + 2, std::move(copies[1]));
    root->children.insert(root->children.begin() + position + 1, std::move(copies[0]));
    return {};
}

// Works like remap_section_reference but refuses with the caller's message.
core::Result<std::uint32_t> mapped(const IdentityMap& fresh, std::uint32_t reference, std::string_view missing) {
    auto found = fresh.find(reference);
    if (found == fresh.end()) return std::unexpected(refuse(missing));
    return found->second;
}

// Points the session index at the new track's sections, translating prototype identities through
// fresh. Single-record entries for the playlist list, display records and binding catalog gain a
// new group mapped from their second group. Display entries with flag 0 gain a mapped copy of
// their first pointer. The display entry whose value is 1 is copied whole with value position + 1
// and every reference mapped, and other flagged display entries get value position + 1.
core::Status extend_index(WritableSession& session, std::uint32_t position, const IdentityMap& fresh) {
    std::optional<std::pair<std::size_t, IndexEntry>> mirrored;
    for (std::size_t e = 0; e < session.index.size(); ++e) {
        IndexEntry& entry = session.index[e];
        if (entry.records.empty()) continue;
        IndexRecord& first = entry.records[0];
        if (entry.records.size() == 1 && (first.content_type == content::midi_playlist_list ||
                                          first.content_type == display_records ||
                                          first.content_type == content::binding_catalog)) {
            if (entry.groups.size() < 2) return std::unexpected(refuse("A track index group is missing"));
            std::vector<std::uint32_t> added;
            for (std::uint32_t reference : entry.groups[1])
                added.push_back(TRY(mapped(fresh, reference, "A new track index address is missing")));
            entry.groups.push_back(std::move(added));
        } else if (first.content_type == display_records && entry.records.size() >= 2 &&
                   entry.records[1].content_type == display_entry) {
            if (first.flag == 0) {
                if (entry.groups.empty()) return std::unexpected(refuse("Display index group is missing"));
                if (entry.groups[0].empty()) return std::unexpected(refuse("Display index pointer is missing"));
                entry.groups[0].push_back(
                    TRY(mapped(fresh, entry.groups[0][0], "New display index pointer is missing")));
            } else if (first.value == 1) {
                IndexEntry copy = entry;
                copy.records[0].value = position + 1;
                for (auto& group_references : copy.groups)
                    for (std::uint32_t& reference : group_references)
                        reference = TRY(mapped(fresh, reference, "New mirrored index pointer is missing"));
                // The insertion point is e + position; for example, a match at 7 for position 2
                // goes in at 9.
                mirrored = std::make_pair(e + position, std::move(copy));
            }
        } else if (first.content_type == display_records && entry.records.size() >= 2 && first.flag == 1) {
            first.value = position + 1;
        }
    }
    if (!mirrored) return std::unexpected(refuse("The mirrored track index path is missing"));
    // The index is clamped so that a point past the end appends.
    auto at = std::min(mirrored->first, session.index.size());
    session.index.insert(session.index.begin() + static_cast<std::ptrdiff_t>(at), std::move(mirrored->second));
    return {};
}

}  // namespace

// Gives the template's only track the input's first name in every mirror, then moves it to the new
// identities. The display count read as mirrored_at selects the matching entry in the second run
// of display entries.
core::Status rebind_template_track(WritableSession& session, std::string_view name, const TrackIdentities& identities) {
    SectionNode* playlists = TRY(find_root_section(session.nodes, content::midi_playlist_list));
    SectionNode* tracks = TRY(find_root_section(session.nodes, content::track_list));
    SectionNode* playlist = TRY(first_child(*playlists, content::midi_playlist, "Track name target is missing"));
    SectionNode* track = TRY(first_child(*tracks, content::track, "Track name target is missing"));
    TRY(rename_in(*playlist, 0, 0, name));
    TRY(rename_in(*track, 0, 4, name));

    SectionNode* configurations = TRY(find_root_section(session.nodes, content::binding_catalog));
    SectionNode* configuration =
        TRY(first_child(*configurations, track_configuration, "Track configuration target is missing"));
    SectionNode* mirror = TRY(name_mirror_of(*configuration));
    TRY(rename_in(*mirror, 0, 0, name));

    SectionNode* display = TRY(find_root_section(session.nodes, display_records));
    Bytes* records = TRY(raw_child(*display, 0));
    std::uint32_t mirrored_at = TRY(u32_at(*records, display_count_offset, "The initial display mirrors are incomplete"));
    TRY(write_native_name(*records, aggregate_offset + 2, name));
    std::vector<SectionNode*> entries = children_of(*display, display_entry);
    if (mirrored_at >= entries.size()) return std::unexpected(refuse("The initial display mirrors are incomplete"));
    TRY(rename_in(*entries[0], 0, 2, name));
    TRY(rename_in(*entries[mirrored_at], 0, 2, name));

    // Identities are read after the renames, so the track identity offset follows the new name's
    // length.
    SectionNode* only_track = TRY(find_child_section(*tracks, content::track));
    NativeIdentity old_track = TRY(track_record_identity(*only_track));
    SectionNode* only_playlist = TRY(find_child_section(*playlists, content::midi_playlist));
    NativeIdentity old_playlist = TRY(playlist_identity(*only_playlist));
    TRY(rebind_identity(*tracks, old_track, identities.track, 1));
    TRY(rebind_identity(*configurations, old_track, identities.track, 3));
    TRY(rebind_identity(*display, old_track, identities.track, 5));
    TRY(rebind_identity(*playlists, old_playlist, identities.playlist, 1));
    return {};
}

// Adds one track after those already present, taking copies of prototype configuration, playlist
// and track sections chosen by position.
core::Status add_track(WritableSession& session, std::size_t position_in_input, std::string_view name,
                       const TrackIdentities& identities) {
    SectionNode* configurations = TRY(find_root_section(session.nodes, content::binding_catalog));
    Bytes* configuration_counts = TRY(raw_child(*configurations, 0));
    // The configuration count is the number of native tracks so far and must equal the input
    // position.
    const std::uint32_t position =
        TRY(u32_at(*configuration_counts, 0, "Native track counts disagree; no project was written"));
    // Beyond 254, the display byte later set to position + 1 would no longer fit in a u8.
    if (position > 254)
        return std::unexpected(refuse("The native display record cannot represent another track in this format profile"));
    if (position != position_in_input)
        return std::unexpected(refuse("Native track counts disagree; no project was written"));
    SectionNode* playlists = TRY(find_root_section(session.nodes, content::midi_playlist_list));
    SectionNode* tracks = TRY(find_root_section(session.nodes, content::track_list));
    SectionNode configuration =
        TRY(take_prototype(collect_child_sections(*configurations, track_configuration), position));
    SectionNode playlist = TRY(take_prototype(collect_child_sections(*playlists, content::midi_playlist), position));
    SectionNode track = TRY(take_prototype(collect_child_sections(*tracks, content::track), position));

    // The prototype's own identities are the ones rebound, so the new identities must differ from
    // them and from each other.
    const NativeIdentity old_track = TRY(track_record_identity(track));
    const NativeIdentity old_playlist = TRY(playlist_identity(playlist));
    if (identities.track == old_track || identities.track == identities.playlist ||
        identities.playlist == old_playlist)
        return std::unexpected(refuse("New track and playlist identities must be distinct"));

    TRY(rename_in(playlist, 0, 0, name));
    TRY(rebind_identity(playlist, old_playlist, identities.playlist, 1));
    TRY(rename_in(track, 0, 4, name));
    TRY(rebind_identity(track, old_track, identities.track, 1));

    SectionNode* mirror = TRY(name_mirror_of(configuration));
    TRY(rename_in(*mirror, 0, 0, name));
    TRY(rebind_identity(configuration, old_track, identities.track, 3));
    // These counters go from the prototype values passed as expected (0, or 1 for the selection
    // count) to position, or to position + 1 for the selection count.
    TRY(count_in(configuration, 1, 13, 0, 0, position));
    TRY(count_in(configuration, 1, 13, 8, 0, position));
    SectionNode* fields = TRY(selection_fields_of(configuration));
    TRY(count_in(*fields, 3, 4, 0, 1, position + 1));
    TRY(count_in(configuration, 6, 22, 1, 0, position));
    // The new configuration is still a local copy, so clearing the flag on every existing
    // configuration leaves it as the only selected one once it is appended below.
    TRY(set_selection_flag(configuration, 1));
    for (SectionNode* existing : children_of(*configurations, track_configuration))
        TRY(set_selection_flag(*existing, 0));

    IdentityMap fresh;
    // Each prototype is cloned and its identity pairs are added to fresh. The matching root's
    // count then goes from position to position + 1 (at offset 9 for the track list, 0 otherwise),
    // and the clone is appended.
    const std::pair<std::uint16_t, SectionNode*> additions[] = {
        {content::midi_playlist_list, &playlist}, {content::binding_catalog, &configuration}, {content::track_list, &track}};
    for (const auto& [root_type, prototype] : additions) {
        ClonedSection cloned = TRY(clone_with_fresh_identities(session, *prototype));
        merge_into(fresh, cloned.identities);
        SectionNode* root = TRY(find_root_section(session.nodes, root_type));
        const std::size_t count_at = root_type == content::track_list ? 9 : 0;
        TRY(count_in(*root, 0, 0, count_at, position, position + 1));
        root->children.push_back(std::move(cloned.section));
    }
    // These steps rely on position being the current count in each structure, and they add their
    // own clones to fresh before extend_index reads it.
    TRY(add_to_groups(session, position));
    TRY(add_view_state(session, position, fresh));
    TRY(add_display(session, position, name, old_track, identities.track, fresh));
    return extend_index(session, position, fresh);
}

}  // namespace porterly::pro_tools
