// Writes the Pro Tools writer's two template sessions into the folder given as the argument,
// after checking that each opens as a session; the build embeds them in the program.

#include <cstdio>
#include <fstream>
#include <string>

#include "pro_tools/document/session_file.h"
#include "template_description.h"

namespace {

bool write_checked(const std::string& path, const porterly::pro_tools::Bytes& bytes) {
    auto opened = porterly::pro_tools::open_session_document(bytes);
    if (!opened) {
        std::fprintf(stderr, "%s does not open: %s\n", path.c_str(), opened.error().message.c_str());
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s could not be written\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    namespace templates = porterly::pro_tools::templates;
    bool written = write_checked(folder + "/track_template.ptx", templates::track_template_file()) &&
                   write_checked(folder + "/region_template.ptx", templates::region_template_file());
    return written ? 0 : 1;
}
