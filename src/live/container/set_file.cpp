/*
 * Reads a saved set through core::read_bounded_file, unpacks it into a document, and finds the
 * LiveSet element below the root and that element's main track. A set lacking either is refused,
 * so a successful result always has both elements filled.
 */
#include "live/container/set_file.h"

#include <string>

#include "core/files/bounded_read.h"
#include "live/container/tree_access.h"

namespace porterly::live {

core::Result<OpenedSet> open_live_set(const std::filesystem::path& path) {
    std::string bytes = TRY(core::read_bounded_file(path, "read Live set", "Choose a saved Live set and retry"));
    OpenedSet set{TRY(unpack_live_set(bytes)), {}, {}};
    std::optional<Element> live_set = find_live_element(set.document.root(), "LiveSet");
    if (!live_set) return std::unexpected(refuse_live_set("The file holds no set"));
    std::optional<Element> main = find_live_element(*live_set, "MainTrack");
    // Older sets name the main track MasterTrack, so it is tried only when MainTrack is absent.
    if (!main) main = find_live_element(*live_set, "MasterTrack");
    if (!main) return std::unexpected(refuse_live_set("The file holds no main track"));
    set.live_set = *live_set;
    set.main_track = *main;
    return set;
}

}  // namespace porterly::live
