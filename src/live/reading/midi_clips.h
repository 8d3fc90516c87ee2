#pragma once
// The notes of one arrangement MIDI clip, placed on the session's 960,000-tick grid.

#include <vector>

#include "core/model/session_model.h"
#include "live/container/live_document.h"
#include "live/reading/read_counts.h"

namespace porterly::live {

// `start` and `end` are the clip's CurrentStart and CurrentEnd in beats (start < end).
void read_midi_clip_notes(Element clip, double start, double end, std::vector<core::NoteItem>& notes,
                          SetCounts& counts);

}  // namespace porterly::live
