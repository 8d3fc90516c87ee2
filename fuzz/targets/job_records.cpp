// Links: porterly_desktop
// The worker's job records: requests and replies, read back after writing.
#include <cstdint>
#include <string_view>

#include "desktop/records/reply.h"
#include "desktop/records/request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace porterly::desktop;
    if (auto request = parse_request(text)) {
        if (auto written = write_request_json(*request)) (void)parse_request(*written);
    }
    (void)parse_reply(text);
    return 0;
}
