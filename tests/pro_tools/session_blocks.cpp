/*
 * Produces ready-made pieces of a session image: the sample rate block, the constant tempo block,
 * the audio catalog, and a basic session holding the first two. Each helper uses ByteWriter to lay
 * fixed filler around the values a test varies, then wraps the payload in a Block of the matching
 * content type.
 */
#include "pro_tools/session_blocks.h"

#include "pro_tools/document/document_fields.h"

namespace porterly::pro_tools::testing {

// The widths add up to 93 bytes: 19 before "Const", then 7, 9, 14, 10 for the origin and its
// padding, 8 for the tempo double, 4 for ticks per quarter, and 22 of filler. Widening any field
// moves every later one.
Bytes constant_tempo_payload(double tempo, std::uint32_t ticks_per_quarter, std::uint64_t origin) {
    return ByteWriter()
        .text("Tempo").u16(2)
        .zeros(4).u32(1).zeros(4)
        .text("Const").u16(1)
        .zeros(4).text("TMS").u16(1)
        .u32(20).zeros(10)
        .u64(origin).zeros(2)
        .f64(tempo)
        .u32(ticks_per_quarter)
        .zeros(22);
}

Block constant_tempo_block(double tempo, std::uint32_t ticks_per_quarter, std::uint64_t origin) {
    return Block(content::constant_tempo, constant_tempo_payload(tempo, ticks_per_quarter, origin));
}

Block sample_rate_block(std::uint32_t rate) {
    return Block(content::sample_rate, ByteWriter().u16(0).u32(rate).zeros(4));
}

Block audio_catalog_block(const std::vector<CatalogFile>& files, std::string first_folder) {
    ByteWriter folder;
    // The folder payload opens with the file count and the first folder's record. Each file then
    // gets an optional folder record and its own record, whose type code follows the name with no
    // count.
    folder.u32(files.size()).u8(1).u32(6).name(first_folder).zeros(4);
    for (const CatalogFile& file : files) {
        if (!file.folder.empty()) folder.u8(1).u32(7).name(file.folder).zeros(4);
        folder.u8(2).u32(0).name(file.name).text(file.code);
    }
    folder.u8(0).u32(0xFFFFFFFF).name("Macintosh HD");  // the volume record that follows the list
    // The catalog's own payload repeats the file count, and identities are numbered from 1 in file
    // order.
    Block catalog(content::audio_catalog, ByteWriter().u32(files.size()));
    catalog.child(Block(content::folder_record, folder));
    for (std::size_t i = 0; i < files.size(); ++i) {
        catalog.child(Block(content::file_identity, ByteWriter().u32(i + 1).zeros(8)));
    }
    return catalog;
}

SessionBuilder basic_session(std::uint32_t rate, double tempo, std::uint32_t ticks_per_quarter, std::uint64_t origin) {
    SessionBuilder session;
    session.add(sample_rate_block(rate)).add(constant_tempo_block(tempo, ticks_per_quarter, origin));
    return session;
}

}  // namespace porterly::pro_tools::testing
