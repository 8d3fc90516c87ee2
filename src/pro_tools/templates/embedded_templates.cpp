/*
 * Embeds the two generated template session files in the program's read-only data and hands each
 * out as a byte view. The assembler block places each file between a begin label and an end label.
 * The extern declarations bind C++ names to those labels, and each accessor measures its file as
 * end minus begin.
 */
#include "pro_tools/templates/embedded_templates.h"

// The build passes the generated files' paths and rebuilds this file when they change.
__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        "porterly_track_template_begin:\n"
        ".incbin \"" PORTERLY_TRACK_TEMPLATE_PATH "\"\n"
        "porterly_track_template_end:\n"
        ".balign 16\n"
        "porterly_region_template_begin:\n"
        ".incbin \"" PORTERLY_REGION_TEMPLATE_PATH "\"\n"
        "porterly_region_template_end:\n"
        ".popsection\n");

extern "C" {
extern const std::uint8_t porterly_track_template_begin[] __asm__("porterly_track_template_begin");
extern const std::uint8_t porterly_track_template_end[] __asm__("porterly_track_template_end");
extern const std::uint8_t porterly_region_template_begin[] __asm__("porterly_region_template_begin");
extern const std::uint8_t porterly_region_template_end[] __asm__("porterly_region_template_end");
}

namespace porterly::pro_tools {

// The alignment directive comes after the end label, so its padding never counts toward the view's
// length.
ByteView track_template_file() {
    return {porterly_track_template_begin,
            static_cast<std::size_t>(porterly_track_template_end - porterly_track_template_begin)};
}

ByteView region_template_file() {
    return {porterly_region_template_begin,
            static_cast<std::size_t>(porterly_region_template_end - porterly_region_template_begin)};
}

}  // namespace porterly::pro_tools
