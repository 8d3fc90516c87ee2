/*
 * Builds the built-in template sets from an indented text description: each nonblank line that
 * does not start with "#" is one element, indented two spaces per level, with its name followed by
 * name="text" attributes or a bare quoted text stored as "Value". build_template_tree keeps a
 * stack of open parents while read_line fills attributes, and any malformed line is refused with
 * its line number. midi_template_bytes and audio_template_text serialize the MIDI and audio trees,
 * the MIDI one gzipped. load_audio_prototypes parses the audio text again and picks out its audio
 * track and first arrangement clip.
 */
#include "live/templates/template_tree.h"

#include <memory>
#include <vector>

#include "core/text/xml_document.h"
#include "live/container/gzip_member.h"
#include "live/container/xml_writer.h"

namespace porterly::live {

namespace {

core::Problem damaged_template(std::size_t line, std::string_view why) {
    return core::refuse("read built-in Live template", "line " + std::to_string(line), why,
                        "Reinstall Porterly; your project is not changed");
}

// A quoted text with \" and \\ escapes; `at` is on the opening quote and ends past the closing one.
bool read_quoted(std::string_view line, std::size_t& at, std::string& text) {
    // Steps over the opening quote; a backslash takes the next character literally, so "a\"b"
    // yields a"b, and a backslash that ends the line is kept as text.
    ++at;
    while (at < line.size() && line[at] != '"') {
        if (line[at] == '\\' && at + 1 < line.size()) ++at;
        text += line[at++];
    }
    // Running off the line without a closing quote is reported as unclosed.
    if (at >= line.size()) return false;
    ++at;
    return true;
}

// Receives the rest of the line after the element name, starting at a space; for ` Id="3" "x"` it
// sets Id to 3 and Value to x.
core::Status read_line(std::string_view line, std::size_t number, Element element) {
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size()) break;
        std::string name;
        if (line[at] != '"') {
            std::size_t equals = line.find('=', at);
            // The "=" must be directly followed by a quote, and the quote must not be the last
            // character.
            if (equals == std::string_view::npos || equals + 1 >= line.size() || line[equals + 1] != '"')
                return std::unexpected(damaged_template(number, "An attribute has no quoted text"));
            name = std::string(line.substr(at, equals - at));
            at = equals + 1;
        } else {
            // A bare quoted text is the element's Value, so a second bare text counts as a
            // duplicate below.
            name = "Value";
        }
        std::string text;
        if (!read_quoted(line, at, text)) return std::unexpected(damaged_template(number, "A quoted text is not closed"));
        // A repeated attribute name is refused instead of overwriting the first.
        if (element.attribute(name.c_str())) return std::unexpected(damaged_template(number, "An attribute is named twice"));
        set_attribute(element, name, text);
    }
    return {};
}

}  // namespace

core::Result<LiveDocument> build_template_tree(std::string_view description) {
    auto document = std::make_unique<pugi::xml_document>();
    // The document itself is the parent of the single root at depth 0.
    std::vector<Element> open{*document};  // open[d] is the parent of an element at depth d
    std::size_t number = 0;
    for (std::size_t start = 0; start < description.size();) {
        std::size_t end = description.find('\n', start);
        if (end == std::string_view::npos) end = description.size();
        std::string_view line = description.substr(start, end - start);
        // Moves past the newline; a last line without a newline ends the loop.
        start = end + 1;
        ++number;
        std::size_t indent = line.find_first_not_of(' ');
        // Blank and "#" lines are skipped but still counted, so reported numbers match the
        // description's lines.
        if (indent == std::string_view::npos || line[indent] == '#') continue;
        std::size_t depth = indent / 2;
        // The stack holds one more entry than the previous line's depth, so a line may be at most
        // one level deeper; after a depth-1 element the stack has 3 entries and depth 2 is the
        // deepest allowed. A second depth-0 element is refused because only one root may exist.
        if (indent % 2 != 0 || depth >= open.size() || (depth == 0 && document->first_child()))
            return std::unexpected(damaged_template(number, "The indentation does not fit the element above"));
        // Drops parents deeper than this line so open.back() is the parent at this depth.
        open.resize(depth + 1);
        std::size_t name_end = line.find(' ', indent);
        // The element name runs from the indent to the first space or the line's end.
        std::string_view name = line.substr(indent, name_end == std::string_view::npos ? line.size() - indent : name_end - indent);
        Element element = open.back().append_child(std::string(name).c_str());
        if (name_end != std::string_view::npos) TRY(read_line(line.substr(name_end), number, element));
        // This element becomes the parent for a following line one level deeper.
        open.push_back(element);
    }
    // An empty or comment-only description is refused, quoting the last line counted.
    if (!document->first_child()) return std::unexpected(damaged_template(number, "The description holds no element"));
    return LiveDocument(std::move(document));
}

core::Result<std::string> midi_template_bytes() {
    LiveDocument tree = TRY(build_template_tree(midi_set_description()));
    std::string text = TRY(serialize_live_xml(tree.root()));
    std::optional<std::string> packed = gzip_member(text);
    if (!packed) return std::unexpected(damaged_template(0, "The template could not be compressed"));
    return std::move(*packed);
}

core::Result<std::string> audio_template_text() {
    LiveDocument tree = TRY(build_template_tree(audio_set_description()));
    return serialize_live_xml(tree.root());
}

core::Result<AudioPrototypes> load_audio_prototypes() {
    std::string text = TRY(audio_template_text());
    // The result carries this parsed document together with the track and clip elements taken from
    // it.
    LiveDocument document = TRY(parse_live_xml(text));
    Element track = TRY(core::require_xml_path(document.root(), "LiveSet/Tracks/AudioTrack"));
    Element events = TRY(core::require_xml_path(track, "DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events"));
    // Only the first AudioClip under the events is used as the clip prototype.
    Element clip = events.child("AudioClip");
    if (!clip)
        return std::unexpected(core::refuse("write Live Set", "template", "The audio clip pattern is missing",
                                            "Your original is unchanged. Restore the audio files beside the session and "
                                            "convert again"));
    return AudioPrototypes{std::move(document), track, clip};
}

}  // namespace porterly::live
