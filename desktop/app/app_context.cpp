/*
 * Builds the fixed app description and serves the embedded web files to the window shell.
 * generate_app_context pairs the caller's file table with three window definitions. serve_asset
 * normalises a request path, tries a short list of candidate files, and for HTML pages extends the
 * base content security policy with a SHA-256 hash of each inline script and style, plus the
 * per-response nonce that make_nonce produces. is_command_allowed is a separate fixed table of
 * which window may call which command.
 */
#include "desktop/app/app_context.h"

#include <openssl/evp.h>
#include <sys/random.h>

#include <algorithm>
#include <array>

#include "core/bytes/sha256.h"
#include "core/text/small_ops.h"

namespace porterly::desktop {

AppContext generate_app_context(std::span<const EmbeddedFile> files) {
    AppContext context;
    context.files = files;
    // Fields are in WindowDefinition order. Only main is made at start, and about alone has no
    // minimum size and cannot be resized.
    context.windows = {
        {"main", "index.html", "Porterly", {1060, 790}, WindowSize{820, 650}, true, false, true, {23, 33, 38, 255}},
        {"about", "about.html", "About Porterly", {420, 540}, std::nullopt, false, true, false, {41, 52, 58, 255}},
        {"meadow", "meadow/index.html", "Porterly", {1100, 740}, WindowSize{640, 480}, false, true, true,
         {242, 240, 228, 255}},
    };
    return context;
}

// The pointer refers into context.windows, so it is valid only while that vector is unchanged. An
// unknown label gives nullptr.
const WindowDefinition* find_window_definition(const AppContext& context, std::string_view label) {
    for (const WindowDefinition& window : context.windows) {
        if (window.label == label) return &window;
    }
    return nullptr;
}

std::string content_security_policy() {
    return "default-src 'self'; script-src 'self'; style-src 'self'; connect-src ipc: http://ipc.localhost; "
           "img-src 'self' data:; object-src 'none'; base-uri 'self'; form-action 'none'; frame-src 'self'";
}

// Any command not named below is allowed for main only, so both ("about", "save_preference") and
// ("meadow", "export") are false.
bool is_command_allowed(std::string_view window, std::string_view command) {
    if (command == "record_diagnostic") return window == "main" || window == "about" || window == "meadow";
    if (command == "about_info" || command == "open_external") return window == "main" || window == "about";
    if (command == "load_preferences" || command == "save_preference") return window == "main" || window == "meadow";
    if (command == "close_meadow") return window == "meadow";
    return window == "main";
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A % followed by two hex digits becomes that byte, so "a%20b" gives "a b". A % with bad digits,
// as in "50%zz", or one too near the end is copied unchanged.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

const EmbeddedFile* find_file(std::span<const EmbeddedFile> files, std::string_view path) {
    auto found = std::ranges::find(files, path, &EmbeddedFile::path);
    return found == files.end() ? nullptr : &*found;
}

std::string base64(const unsigned char* data, std::size_t size) {
    // EVP_EncodeBlock writes 4 characters per started 3-byte group plus a NUL, hence the extra
    // byte. For a 32-byte digest it writes 44 characters into 45 bytes, and the resize drops the
    // NUL.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(std::max(written, 0)));
    return out;
}

// The hash sources of the inline scripts (those without src) or styles of a page.
void add_inline_hashes(std::string_view page, std::string_view tag, std::string& sources) {
    // Content is hashed exactly as it sits between the opening tag's '>' and the closing tag.
    // Scanning stops at the first opening tag that lacks a '>' or a closing tag, so later elements
    // get no hash.
    std::string open = "<" + std::string(tag);
    std::string close = "</" + std::string(tag) + ">";
    std::size_t at = 0;
    while ((at = page.find(open, at)) != std::string_view::npos) {
        std::size_t tag_end = page.find('>', at);
        if (tag_end == std::string_view::npos) return;
        std::string_view opening = page.substr(at, tag_end - at);
        std::size_t end = page.find(close, tag_end);
        if (end == std::string_view::npos) return;
        at = end + close.size();
        // at is already past this element, so an external script is skipped without being
        // rescanned. Styles are never skipped.
        if (tag == "script" && opening.find(" src=") != std::string_view::npos) continue;
        core::Sha256 hash;
        hash.update(page.substr(tag_end + 1, end - tag_end - 1));
        core::Sha256Digest digest = hash.finish();
        sources += " 'sha256-" + base64(digest.data(), digest.size()) + "'";
    }
}

// Each directive gets its hashes and then the nonce right after its "-src 'self'", giving for
// example "script-src 'self' 'sha256-…' 'nonce-…'". The nonce is added even when the page has no
// inline code.
std::string page_policy(std::string_view page, std::string_view nonce) {
    std::string policy = content_security_policy();
    for (std::string_view tag : {std::string_view("script"), std::string_view("style")}) {
        std::string sources;
        add_inline_hashes(page, tag, sources);
        sources += " 'nonce-" + std::string(nonce) + "'";
        std::string directive = std::string(tag) + "-src 'self'";
        std::size_t at = policy.find(directive);
        if (at != std::string::npos) policy.insert(at + directive.size(), sources);
    }
    return policy;
}

}  // namespace

std::string media_type_of(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".ttf", "font/ttf"},
        {".wasm", "application/wasm"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // Only a dot after the last slash starts an extension, so "/v1.2/readme" has none. Matching is
    // on the lower-cased extension, so "/Logo.PNG" is image/png.
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string extension = core::lower_ascii(path.substr(dot));
        for (const auto& [known, type] : types) {
            if (extension == known) return std::string(type);
        }
    }
    return "application/octet-stream";
}

std::optional<AssetResponse> serve_asset(const AppContext& context, std::string_view request_path,
                                         std::string_view nonce) {
    // Query and fragment are cut before decoding, so an encoded '?' or '#' stays in the path.
    std::string_view raw = request_path.substr(0, request_path.find_first_of("?#"));
    std::string path = percent_decoded(raw);
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (!path.empty() && path.front() == '/') path.erase(0, 1);
    if (path.empty()) path = "index.html";

    const EmbeddedFile* file = nullptr;
    // For "docs" the candidates are /docs, /docs.html, /docs/index.html and then /index.html, so
    // any unknown path serves the main page while that page exists.
    for (const std::string& candidate : {"/" + path, "/" + path + ".html", "/" + path + "/index.html", std::string("/index.html")}) {
        if ((file = find_file(context.files, candidate)) != nullptr) break;
    }
    if (file == nullptr) return std::nullopt;

    AssetResponse response;
    response.path = std::string(file->path);
    response.bytes = file->bytes;
    response.content_type = media_type_of(file->path);
    if (response.content_type.starts_with("text/html")) response.content_security_policy = page_policy(file->bytes, nonce);
    return response;
}

// 16 random bytes become 24 base64 characters. The loop repeats because one getrandom call may
// fill fewer bytes than asked.
std::string make_nonce() {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return base64(bytes.data(), bytes.size());
}

}  // namespace porterly::desktop
