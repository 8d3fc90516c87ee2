/*
 * Builds the refusal Problems of the conversion modules. Each function passes its item and message
 * to refuse() together with one fixed operation text and one fixed advice text, so every caller of
 * the same builder gets the same wording. refuse turns item and cause into display strings and
 * hands all four texts to refuse_texts. Operations are lower case and every advice here ends
 * without a final stop, matching the form the Problem fields describe.
 */
#include "core/errors/refusals.h"

namespace porterly::core {

namespace {
// Shared by the Logic and Pro Tools creation builders, so both name the same next step; editing it
// changes the advice of both at once.
constexpr std::string_view creation_advice =
    "Your source is unchanged. Keep it and this diagnostic report; the identified content needs a supported "
    "conversion profile before a new project can be created";
}

Problem refuse_native_logic_round_trip(std::string_view item, std::string_view message) {
    return refuse("convert native Logic round trip", item, message,
                  "Keep your originals and the handoff. Undo the change described above. Check the conversion report "
                  "for what is supported. Then try again with a new output folder");
}

// The item and message arrive as string_views; refuse copies each into a std::string through
// display_text before refuse_texts cleans it.
Problem refuse_native_media(std::string_view item, std::string_view message) {
    return refuse("resolve native Logic media", item, message,
                  "Keep your originals and the audio files the project uses. Restore the matching complete files, or "
                  "collect them again in the source DAW. A same-named file from elsewhere is not a safe replacement, "
                  "because it can sound different");
}

Problem refuse_logic_creation(std::string_view item, std::string_view message) {
    return refuse("create native Logic project", item, message, creation_advice);
}

Problem refuse_pro_tools_creation(std::string_view item, std::string_view message) {
    return refuse("create native Pro Tools project", item, message, creation_advice);
}

// The item is fixed to the words "new MIDI track", so this problem carries the Pro Tools creation
// operation and the shared creation advice; only the message varies.
Problem refuse_new_midi_track(std::string_view message) { return refuse_pro_tools_creation("new MIDI track", message); }

Problem refuse_pro_tools_handoff(std::string_view item, std::string_view message) {
    return refuse("prepare Pro Tools handoff", item, message,
                  "Keep your saved project and complete handoff folder. Correct the identified choice or edit, then "
                  "retry into a new output folder");
}

Problem refuse_comp_conversion(std::string_view item, std::string_view message) {
    return refuse("convert Pro Tools comp", item, message,
                  "Keep the original session and audio. Restore the specific source assignment or file identified "
                  "here, then retry into a fresh output folder; no incomplete project was published");
}

Problem refuse_substitute_utility_gain(std::string_view item, std::string_view message) {
    return refuse("substitute utility gain", item, message,
                  "Keep the original effect and its settings. Use an existing processed track recording to preserve "
                  "its sound, or keep editable audio with an explicitly reviewed processing omission. Restore the "
                  "identified setting and review again before substituting; no incomplete conversion was published");
}

Problem refuse_native_logic_midi(std::string_view item, std::string_view message) {
    return refuse("write native Logic MIDI", item, message,
                  "Keep the original and handoff. Restore unsupported edits, or explicitly select the basic-note "
                  "profile before conversion; that profile does not transfer opaque per-note attributes. Retry to a "
                  "fresh output");
}

}  // namespace porterly::core
