/*
 * Reads the track automation of a ProjectData document into an inventory, refusing rather than
 * guessing whenever a structure does not match. read_automation_inventory parses the chunks and
 * admits only certain layout versions. It then collects the root folder, the named "*Automation"
 * folders with their target ids, and the "Envi" target objects, and walks the root's event
 * sequence. Each root event names one folder and its target; that folder's "EvSq" body is split by
 * read_event_list into head records with their continuations, then decoded by
 * decode_automation_event. Folders that are named but never bound by the root are counted as
 * orphans, not read.
 */
#include "logic/automation/automation_inventory.h"

#include <map>
#include <set>

#include "core/bytes/sha256.h"
#include "logic/documents/text_fields.h"

namespace porterly::logic {

namespace {
constexpr std::string_view automation_advice =
    "Keep the original. Save a complete supported project copy; inspect this specific native structure before "
    "translating automation. This inventory does not establish gain, curve, mode or sound equivalence";
// Every event-sequence body must be a whole number of these records; a record with the top bit of
// byte 7 set continues the event before it.
constexpr std::size_t record_size = 16;
constexpr std::uint16_t end_marker = 0xF1;

// Little-endian read of `width` bytes; the optional is dereferenced without a check, so offset
// plus width must lie inside the span given.
std::uint64_t field(Bytes record, std::size_t offset, unsigned width) {
    return *read_le_uint(record, offset, width);  // callers read inside one 16-byte record
}

// The chunk name at `offset` in the body, with damage reported under the automation refusal and
// its advice.
core::Result<ChunkName> automation_name(const ProjectDataChunk& chunk, std::uint64_t offset) {
    return read_chunk_name(chunk.body, offset,
                           core::refuse("inspect native Logic automation", "ProjectData",
                                        "This project file is damaged or incomplete", automation_advice),
                           "inspect native Logic automation", automation_advice);
}

// Exactly one "EvSq" chunk must carry the number; none or several refuse with the number as the
// item, so a folder never binds to one of several candidates.
core::Result<Bytes> find_event_sequence(std::span<const ProjectDataChunk> chunks, std::uint64_t number) {
    const ProjectDataChunk* found = nullptr;
    std::size_t count = 0;
    for (const ProjectDataChunk& chunk : chunks)
        if (chunk.has_tag("EvSq") && chunk.number == number) {
            found = &chunk;
            ++count;
        }
    if (count != 1)
        return std::unexpected(refuse_inspect_automation(number, "Automation event-sequence binding missing or ambiguous"));
    return found->body;
}

// Admits 2505, 2509, 2512, 2513 and 2514; any other layout refuses before any automation is read.
bool admitted_layout(std::uint64_t version) {
    return version == 2505 || version == 2509 || (version >= 2512 && version <= 2514);
}
}  // namespace

core::Problem refuse_inspect_automation(std::string_view item, std::string_view message) {
    return core::refuse("inspect native Logic automation", item, message, automation_advice);
}

core::Problem refuse_inspect_automation(std::uint64_t item, std::string_view message) {
    return core::refuse("inspect native Logic automation", item, message, automation_advice);
}

// Records are taken in order: continuations attach to the last head, and the 0xF1 end marker must
// close the list. For example, 48 bytes of head, continuation and end marker give one event with
// one continuation; 40 bytes refuse at once as not a multiple of 16.
core::Result<std::vector<RawAutomationEvent>> read_event_list(Bytes body) {
    if (body.size() % record_size != 0)
        return std::unexpected(refuse_inspect_automation("events", "The automation in this project is damaged or incomplete"));
    std::vector<RawAutomationEvent> events;
    bool ended = false;
    for (std::size_t index = 0; index < body.size() / record_size; ++index) {
        Bytes record = body.subspan(index * record_size, record_size);
        // Any record after the end marker refuses, even a second end marker.
        if (ended) return std::unexpected(refuse_inspect_automation(index, "Data follows automation end marker"));
        // The continuation test runs before the end-marker test, so a record with byte 7's top bit
        // set is never taken as the end marker.
        if ((record[7] & 0x80) != 0) {
            if (events.empty())
                return std::unexpected(refuse_inspect_automation(index, "Continuation without an automation event"));
            events.back().continuations.push_back(record);
            continue;
        }
        if (field(record, 0, 2) == end_marker) {
            // The end marker must also carry 0x3FFF'FFFF in bytes 4 to 7.
            if (field(record, 4, 4) != 0x3FFF'FFFF)
                return std::unexpected(refuse_inspect_automation(index, "Unexpected automation end time"));
            ended = true;
            continue;
        }
        events.push_back({record, {}});
    }
    // A list that runs out without an end marker refuses, including an empty body.
    if (!ended) return std::unexpected(refuse_inspect_automation("events", "Automation end marker missing"));
    return events;
}

LogicAutomationEvent decode_automation_event(const RawAutomationEvent& raw) {
    LogicAutomationEvent event;
    for (Bytes continuation : raw.continuations) event.extra.push_back(continuation[7]);
    // The 4-byte word at offset 4 forms the high part and the 2-byte word at offset 2 the low 16
    // bits; a fixed base is then subtracted, so the position can be negative. For example, a high
    // word of 0x9600 and a low word of 0 give a position of 0.
    const std::uint64_t stored = field(raw.head, 4, 4) * 65'536 + field(raw.head, 2, 2);
    event.position = static_cast<std::int64_t>(stored) - 0x9600'0000;
    const auto word = static_cast<std::uint16_t>(field(raw.head, 0, 2));
    const auto low = static_cast<std::uint8_t>(word & 0xFF), high = static_cast<std::uint8_t>(word >> 8);
    event.value = static_cast<std::uint32_t>(field(raw.head, 8, 4));
    event.flags = raw.head[15];
    const std::uint8_t parameter = raw.head[12];
    // Type word 0x0050 is an absolute fader and 0x8050 a relative one, both taking byte 12 as the
    // fader number.
    if (word == 0x0050) {
        event.kind = AutomationKind::fader;
        event.number = parameter;
    } else if (word == 0x8050) {
        event.kind = AutomationKind::relative_fader;
        event.number = parameter;
    } else if (low >= 0x51 && low <= 0x5F && (high == 0x00 || high == 0x40)) {
        event.kind = AutomationKind::plugin;
        event.number = static_cast<std::uint8_t>(low - 0x50);
        event.detail = static_cast<std::uint16_t>(parameter + (high == 0x40 ? 0x100 : 0));
    } else {
        event.kind = AutomationKind::other;
        event.detail = word;
    }
    return event;
}

// Builds a JSON object by concatenation; a plug-in's `detail` splits back into parameter (low
// byte) and flagged (bits above 8), so 0x109 becomes parameter 9, flagged true.
std::string automation_parameter_text(const LogicAutomationEvent& event) {
    const std::string number = std::to_string(event.number);
    switch (event.kind) {
    case AutomationKind::fader: return R"({"kind":"absolute_fader","fader":)" + number + "}";
    case AutomationKind::relative_fader: return R"({"kind":"relative_fader","fader":)" + number + "}";
    case AutomationKind::plugin:
        return R"({"kind":"plugin","insert":)" + number + R"(,"parameter":)" + std::to_string(event.detail & 0xFF) +
               R"(,"flagged":)" + ((event.detail >> 8) != 0 ? "true" : "false") + "}";
    case AutomationKind::other: return R"({"kind":"unknown","event_type":)" + std::to_string(event.detail) + "}";
    }
    // Reached only for a value outside the four enumerators.
    return {};
}

core::Result<AutomationInventory> read_automation_inventory(Bytes project_data) {
    std::vector<ProjectDataChunk> chunks = TRY(parse_project_data(project_data));
    // The layout version is the 2-byte word at offset 4, read only after parse_project_data has
    // accepted the document.
    if (!admitted_layout(*read_le_uint(project_data, 4, 2)))
        return std::unexpected(refuse_inspect_automation("version", "Native automation layout version is not admitted"));

    std::vector<std::uint64_t> roots;
    std::map<std::uint64_t, std::uint64_t> named_folders;  // folder number -> target id
    struct Target {
        std::uint8_t switch_byte = 0;
        std::string name;
    };
    // Envi objects keyed by the id at body offset 16, keeping the byte at 63 as the switch and the
    // name at offset 158.
    std::map<std::uint64_t, Target> targets;
    for (const ProjectDataChunk& chunk : chunks) {
        if (chunk.has_tag("MSeq")) {
            ChunkName name = TRY(automation_name(chunk, 16));
            if (name.text == "Track Automation Root Folder") {
                roots.push_back(chunk.number);
            } else if (name.text == "*Automation") {
                // The folder's target id lies at body offset 234; a body too short to hold it
                // refuses as damage.
                auto target = read_le_uint(chunk.body, 234, 4);
                if (!target)
                    return std::unexpected(refuse_inspect_automation("ProjectData", "This project file is damaged or incomplete"));
                if (!named_folders.emplace(chunk.number, *target).second)
                    return std::unexpected(refuse_inspect_automation(chunk.number, "Duplicate named automation folder"));
            }
        } else if (chunk.has_tag("Envi") && chunk.body.size() >= 176) {
            // Only Envi bodies of at least 176 bytes get here; shorter ones are skipped without a
            // refusal.
            const std::uint64_t id = field(chunk.body, 16, 4);
            ChunkName name = TRY(automation_name(chunk, 158));
            if (!targets.emplace(id, Target{chunk.body[63], std::move(name.text)}).second)
                return std::unexpected(refuse_inspect_automation(id, "Duplicate automation target object"));
        }
    }

    AutomationInventory inventory;
    inventory.project_sha256 = core::sha256_hex(as_text(project_data));
    // With neither a root nor a named folder there is no track automation: the inventory comes
    // back with no folders and a note, not a refusal.
    if (roots.empty() && named_folders.empty()) {
        inventory.note = "No named track-automation folders found; region/plugin automation is not qualified by this "
                         "inventory";
        return inventory;
    }
    // Named folders with no root, or more than one root, refuse here.
    if (roots.size() != 1)
        return std::unexpected(refuse_inspect_automation("automation root", "Root binding missing or ambiguous"));

    Bytes root_body = TRY(find_event_sequence(chunks, roots.front()));
    std::vector<RawAutomationEvent> root_events = TRY(read_event_list(root_body));
    std::set<std::uint64_t> bound;
    for (const RawAutomationEvent& root : root_events) {
        // Each root event must have type word 32 and exactly four continuations whose byte 7
        // follows the framing sequence in order; anything else refuses, since an unknown root
        // event could bind a folder.
        if (field(root.head, 0, 2) != 32)
            return std::unexpected(refuse_inspect_automation("automation root", "Unknown root event cannot be discarded"));
        const std::uint8_t framing[4] = {0x89, 0x88, 0x8A, 0x88};
        bool framed = root.continuations.size() == 4;
        for (std::size_t i = 0; framed && i < 4; ++i) framed = root.continuations[i][7] == framing[i];
        if (!framed)
            return std::unexpected(refuse_inspect_automation("automation root", "Unknown root continuation framing"));
        // The second continuation holds the folder number and the first holds the target. Each
        // folder may be bound once, and its target must equal the one stored in the folder's own
        // chunk.
        const std::uint64_t folder = field(root.continuations[1], 0, 4);
        const std::uint64_t target = field(root.continuations[0], 0, 4);
        auto named = named_folders.find(folder);
        if (!bound.insert(folder).second || named == named_folders.end() || named->second != target)
            return std::unexpected(refuse_inspect_automation(folder, "Automation root/folder target identity differs"));
        Bytes folder_body = TRY(find_event_sequence(chunks, folder));
        std::vector<RawAutomationEvent> raw_events = TRY(read_event_list(folder_body));
        AutomationFolder entry;
        for (const RawAutomationEvent& raw : raw_events) entry.events.push_back(decode_automation_event(raw));
        entry.folder = folder;
        entry.target = target;
        // An unknown target id still yields the folder, with target_known false and no name.
        if (auto known = targets.find(target); known != targets.end()) {
            entry.target_known = true;
            entry.target_switch = known->second.switch_byte;
            entry.target_name = known->second.name;
        }
        inventory.folders.push_back(std::move(entry));
    }
    inventory.note = "This is a list of your automation, for checking only. Nothing was converted. Your original is "
                     "untouched";
    // Every bound folder was found in named_folders, so bound is never larger and this subtraction
    // cannot wrap.
    inventory.orphan_folders = named_folders.size() - bound.size();
    return inventory;
}

}  // namespace porterly::logic
