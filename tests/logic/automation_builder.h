#pragma once
// Automation structures for tests, added to a LogicProjectBuilder project:
//
//   add_automation(project, {{1000, {automation_event(0x50, 0, unity, 7, 1)}}});  // target id, events
//
// A root folder sequence binds each folder to its target; `orphans` adds named folders no root
// event binds. Positions are 1/65,536 tick units from the project start.

#include <cstdint>
#include <utility>
#include <vector>

#include "logic/project_builder.h"

namespace porterly::logic::testing {

ByteBuffer automation_event(std::uint16_t type, std::int64_t position, std::uint32_t value, std::uint8_t parameter,
                            std::uint8_t flags);
ByteBuffer automation_continuation(std::uint8_t marker, std::uint32_t value = 0);
ByteBuffer automation_end();

struct AutomationFolderSpec {
    std::uint32_t target = 0;
    std::vector<ByteBuffer> records;  // without the end marker
};

void add_automation(LogicProjectBuilder& project, const std::vector<AutomationFolderSpec>& folders,
                    std::size_t orphans = 0);

}  // namespace porterly::logic::testing
