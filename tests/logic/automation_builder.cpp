/*
 * Builds the automation bytes that tests add to a project: 16-byte event, continuation and end
 * records. Each folder becomes a named sequence chunk and an event-sequence chunk that share one
 * number. A root folder sequence ties each folder's target to that number.
 */
#include "logic/automation_builder.h"

namespace porterly::logic::testing {

namespace {
// Sixteen zero bytes come first, then the name. The result is padded to at least 238 bytes, so the
// four-byte target written at 234 always fits.
ByteBuffer named_sequence(std::string_view name, std::uint32_t target) {
    ByteBuffer body(16);
    append_name(body, name);
    body.resize(std::max<std::size_t>(body.size(), 238));
    put_le(body, 234, target, 4);
    return body;
}

ByteBuffer with_end(const std::vector<ByteBuffer>& records) {
    ByteBuffer body;
    for (const ByteBuffer& record : records) body.insert(body.end(), record.begin(), record.end());
    ByteBuffer end = automation_end();
    body.insert(body.end(), end.begin(), end.end());
    return body;
}
}  // namespace

ByteBuffer automation_event(std::uint16_t type, std::int64_t position, std::uint32_t value, std::uint8_t parameter,
                            std::uint8_t flags) {
    ByteBuffer record(16);
    // The position is shifted by 0x9600'0000 and split: the low 16 bits go to bytes 2-3 and the
    // rest to bytes 4-7. Position 0 thus stores 0x0000 and 0x9600.
    const auto stored = static_cast<std::uint64_t>(position + 0x9600'0000);
    put_le(record, 0, type, 2);
    put_le(record, 2, stored & 0xFFFF, 2);
    put_le(record, 4, stored >> 16, 4);
    put_le(record, 8, value, 4);
    record[12] = parameter;
    record[15] = flags;
    return record;
}

ByteBuffer automation_continuation(std::uint8_t marker, std::uint32_t value) {
    ByteBuffer record(16);
    put_le(record, 0, value, 4);
    record[7] = marker;
    return record;
}

ByteBuffer automation_end() {
    ByteBuffer record(16);
    put_le(record, 0, 0xF1, 2);
    put_le(record, 4, 0x3FFF'FFFF, 4);
    return record;
}

void add_automation(LogicProjectBuilder& project, const std::vector<AutomationFolderSpec>& folders,
                    std::size_t orphans) {
    constexpr std::uint16_t root_number = 500;
    std::vector<ByteBuffer> root;
    std::uint16_t number = 600;
    for (const AutomationFolderSpec& folder : folders) {
        // Each folder takes five root records: an event, a continuation carrying the target, one
        // carrying the folder's chunk number, then two carrying 0.
        root.push_back(automation_event(32, 0, 0, 0, 0));
        root.push_back(automation_continuation(0x89, folder.target));
        root.push_back(automation_continuation(0x88, number));
        root.push_back(automation_continuation(0x8A));
        root.push_back(automation_continuation(0x88));
        project.add_chunk("MSeq", named_sequence("*Automation", folder.target), {.number = number});
        project.add_chunk("EvSq", with_end(folder.records), {.number = number});
        ++number;
    }
    // Orphans get only a named sequence with target 4242 and no root records, so nothing binds
    // them.
    for (std::size_t i = 0; i < orphans; ++i) {
        project.add_chunk("MSeq", named_sequence("*Automation", 4242), {.number = number});
        ++number;
    }
    project.add_chunk("MSeq", named_sequence("Track Automation Root Folder", 0), {.number = root_number});
    project.add_chunk("EvSq", with_end(root), {.number = root_number});
}

}  // namespace porterly::logic::testing
