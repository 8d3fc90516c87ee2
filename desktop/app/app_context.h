#pragma once
// The fixed description of the desktop interface that the window shell is built from: identity,
// the three windows, the pages' content security policy, the embedded web files and which window
// may call which command. Nothing of it is read from disk at run time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace porterly::desktop {

inline constexpr std::string_view product_name = "Porterly";
inline constexpr std::string_view bundle_identifier = "studio.fernhollow.porterly";
inline constexpr std::string_view frontend_folder = "dist-ui";
// Pages are served under porterly://app/.
inline constexpr std::string_view asset_scheme = "porterly";
inline constexpr std::string_view asset_origin = "porterly://app";

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Rgba&) const = default;
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

struct WindowDefinition {
    std::string label;
    std::string page;
    std::string title;
    WindowSize size;
    std::optional<WindowSize> minimum;
    bool made_at_start = false;
    bool centred = false;
    bool resizable = true;  // also maximizable and minimizable
    Rgba background;
};

// One embedded file; every path begins with "/".
struct EmbeddedFile {
    std::string_view path;
    std::string_view bytes;
};

struct AppContext {
    std::vector<WindowDefinition> windows;
    std::span<const EmbeddedFile> files;
};

AppContext generate_app_context(std::span<const EmbeddedFile> files);

const WindowDefinition* find_window_definition(const AppContext& context, std::string_view label);

// The configured policy, directives in their fixed order.
std::string content_security_policy();

// Whether a page of the window labelled `window` may call `command`.
bool is_command_allowed(std::string_view window, std::string_view command);

struct AssetResponse {
    std::string path;  // the embedded path that was served
    std::string_view bytes;
    std::string content_type;
    // HTML pages only: the policy with the page's inline hashes and the nonce.
    std::optional<std::string> content_security_policy;
};

// The request path without query or fragment, percent-decoded; missing files fall back to
// path.html, path/index.html and then index.html. None only when index.html itself is missing.
std::optional<AssetResponse> serve_asset(const AppContext& context, std::string_view request_path,
                                         std::string_view nonce);

// A fresh nonce for one response.
std::string make_nonce();

std::string media_type_of(std::string_view path);

}  // namespace porterly::desktop
