#pragma once
// Track automation as ProjectData keeps it: a root folder sequence binds, for each automated
// track, a folder sequence of 16-byte event records to the mixer object it drives. Read
// strictly: any structure not understood refuses the read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors/result.h"
#include "logic/documents/project_data.h"

namespace porterly::logic {

enum class AutomationKind : std::uint8_t { fader = 0, relative_fader = 1, plugin = 2, other = 3 };

struct LogicAutomationEvent {
    std::vector<std::uint8_t> extra;  // byte 7 of each continuation record
    std::int64_t position = 0;        // 1/65,536 tick units at 960 a quarter from the project start
    AutomationKind kind = AutomationKind::other;
    std::uint8_t number = 0;   // fader parameter, or plug-in insert slot
    std::uint16_t detail = 0;  // plug-in parameter (+0x100 when flagged), or the whole type word
    std::uint32_t value = 0;
    std::uint8_t flags = 0;
    bool operator==(const LogicAutomationEvent&) const = default;
};

struct AutomationFolder {
    std::vector<LogicAutomationEvent> events;
    std::optional<std::string> target_name;
    std::uint64_t folder = 0;
    std::uint64_t target = 0;
    bool target_known = false;
    std::uint8_t target_switch = 0;
};

struct AutomationInventory {
    std::string project_sha256;
    std::vector<AutomationFolder> folders;
    std::string note;
    std::uint64_t orphan_folders = 0;
};

core::Problem refuse_inspect_automation(std::string_view item, std::string_view message);
core::Problem refuse_inspect_automation(std::uint64_t item, std::string_view message);

// One raw event: its head record and its continuation records.
struct RawAutomationEvent {
    Bytes head;
    std::vector<Bytes> continuations;
};

// The 16-byte records of an event sequence up to its end marker, grouped into events.
core::Result<std::vector<RawAutomationEvent>> read_event_list(Bytes body);

LogicAutomationEvent decode_automation_event(const RawAutomationEvent& raw);

core::Result<AutomationInventory> read_automation_inventory(Bytes project_data);

// The JSON text of what an event drives, used to tell targets apart.
std::string automation_parameter_text(const LogicAutomationEvent& event);

}  // namespace porterly::logic
