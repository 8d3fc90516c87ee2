/*
 * Declares nine builders that each take an item and a message, except refuse_new_midi_track, whose
 * item is fixed. The two creation builders give the same advice, so their problems differ only in
 * operation, item and message.
 */
#pragma once
// The modules' problem builders: each fixes one operation text and one advice.

#include <string_view>

#include "core/errors/problem.h"

namespace porterly::core {

Problem refuse_native_logic_round_trip(std::string_view item, std::string_view message);
Problem refuse_native_media(std::string_view item, std::string_view message);
Problem refuse_logic_creation(std::string_view item, std::string_view message);
Problem refuse_pro_tools_creation(std::string_view item, std::string_view message);
Problem refuse_new_midi_track(std::string_view message);
Problem refuse_pro_tools_handoff(std::string_view item, std::string_view message);
Problem refuse_comp_conversion(std::string_view item, std::string_view message);
Problem refuse_substitute_utility_gain(std::string_view item, std::string_view message);
Problem refuse_native_logic_midi(std::string_view item, std::string_view message);

}  // namespace porterly::core
