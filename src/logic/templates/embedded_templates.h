#pragma once
// The two ProjectData templates built into the program, generated at build time from
// logic_templates.txt: a project with one instrument track (number 88), and the same project
// with one MIDI region on that track, whose records the MIDI writer copies.

#include <cstdint>
#include <span>

namespace porterly::logic {

std::span<const std::uint8_t> base_project_template();
std::span<const std::uint8_t> region_project_template();

}  // namespace porterly::logic
