/*
 * Reads back a gzip-compressed set this program wrote or ships: inflates under the core XML cap,
 * parses with the core XML reader, accepts one exact version, then sorts attributes for the Live
 * editing helpers. Every refusal carries the plain-MIDI operation and advice.
 */
#include "live/container/live_template.h"

#include <string>

#include "core/text/xml_document.h"
#include "live/container/gzip_member.h"

namespace porterly::live {

core::Problem refuse_plain_midi(std::string_view item, std::string_view message) {
    return core::refuse(plain_midi_operation, item, message, plain_midi_advice);
}

core::Result<LiveDocument> unpack_live_template(std::string_view gzip_bytes) {
    // One byte past the XML limit is enough for the XML reader to refuse a larger document.
    Inflated inflated = starts_with_gzip_magic(gzip_bytes)
                            ? inflate_gzip_member(gzip_bytes, core::xml_document_cap)
                            : Inflated{{}, InflateFailure::damaged};
    if (inflated.failure == InflateFailure::damaged)
        return std::unexpected(
            refuse_plain_midi("Live Set", "The compressed project could not be read. Export it again from your DAW"));
    LiveDocument document = TRY(core::read_xml_document(inflated.text));
    Element root = document.root();
    std::string major = TRY(core::require_attribute(root, "MajorVersion"));
    std::string minor = TRY(core::require_attribute(root, "MinorVersion"));
    // Both version strings must match exactly; any other Live version is refused.
    if (major != "5" || minor != "12.0_12120")
        return std::unexpected(
            refuse_plain_midi("Live Set version", "Porterly does not support this kind of project yet. Nothing was created"));
    if (!order_attributes_by_name(root))
        return std::unexpected(refuse_plain_midi("Live Set", "The compressed project could not be read. Export it again from your DAW"));
    return document;
}

}  // namespace porterly::live
