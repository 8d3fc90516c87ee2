#pragma once
// The two template sets built into the program, made from the readable descriptions in
// src/live/templates/ (one element a line; see midi_set.tree for the format).

#include <string>
#include <string_view>

#include "core/errors/result.h"
#include "live/container/live_document.h"

namespace porterly::live {

std::string_view midi_set_description();
std::string_view audio_set_description();

// The element tree a description describes.
core::Result<LiveDocument> build_template_tree(std::string_view description);

// The MIDI template as the set writer unpacks it: gzip bytes of the set.
core::Result<std::string> midi_template_bytes();
// The audio template: the plain XML text of the set.
core::Result<std::string> audio_template_text();

// The audio template parsed, with its audio track and first audio clip (the prototypes).
struct AudioPrototypes {
    LiveDocument document;
    Element track;
    Element clip;
};
core::Result<AudioPrototypes> load_audio_prototypes();

}  // namespace porterly::live
