// Links: porterly_pro_tools
// An opened Pro Tools session read as the conversion reads it: the session index (written back
// and read again unchanged), the document fields, the audio catalog, meter, track switches,
// comp and MIDI.
#include <cstdint>
#include <cstdlib>

#include "pro_tools/comp/comp_reader.h"
#include "pro_tools/document/document_fields.h"
#include "pro_tools/document/session_index.h"
#include "pro_tools/media/audio_catalog.h"
#include "pro_tools/midi/midi_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace porterly::pro_tools;
    ByteView file(data, size);
    auto document = open_session_document(file);
    if (!document) return 0;
    if (auto index = read_session_index(*document)) {
        auto written = emit_session_index(*index);
        if (written) {
            auto again = read_session_index(ByteView(*written));
            if (!again || *again != *index) std::abort();
        }
    }
    (void)read_constant_tempo(*document);
    (void)read_sample_rate(*document);
    (void)read_audio_catalog(*document);
    (void)read_session_meter(*document);
    (void)read_track_switches(*document);
    (void)read_pro_tools_comp(*document, file);
    (void)read_pro_tools_midi(*document, file, true);
    return 0;
}
