/*
 * Answers requests for the application's custom URI scheme from in-process assets.
 * register_asset_scheme hands serve to WebKit with the AppContext as untyped user data and no
 * destroy notify, so the context must outlive the web context; it also marks the scheme secure and
 * CORS-enabled. For each request, serve extracts the path, asks desktop::serve_asset for a
 * response built with a fresh nonce, and either fails with "Not found" or wraps the bytes in a
 * memory stream answered with status 200, its content type and an optional Content-Security-Policy
 * header.
 */
#include "shell/desktop/asset_scheme.h"

#include <libsoup/soup.h>

#include <string>
#include <string_view>

namespace porterly::shell {

namespace {

// The path of "porterly://app/<path>?<query>", query and fragment kept for the serving rules.
std::string_view request_path(std::string_view uri) {
    // Without "://" the whole URI is searched for the path start instead.
    std::size_t scheme_end = uri.find("://");
    std::string_view rest = scheme_end == std::string_view::npos ? uri : uri.substr(scheme_end + 3);
    std::size_t path = rest.find_first_of("/?#");
    return path == std::string_view::npos ? std::string_view() : rest.substr(path);
}

void serve(WebKitURISchemeRequest* request, gpointer context_pointer) {
    const auto& context = *static_cast<const desktop::AppContext*>(context_pointer);
    // The returned view points into the URI string that the request owns, which stays valid for
    // this call.
    auto response = desktop::serve_asset(context, request_path(webkit_uri_scheme_request_get_uri(request)),
                                         desktop::make_nonce());
    if (!response) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes are embedded in the executable and outlive every response.
    GInputStream* stream = g_memory_input_stream_new_from_data(response->bytes.data(),
                                                               static_cast<gssize>(response->bytes.size()), nullptr);
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response->bytes.size()));
    // WebKit's own content type takes the media type only: "text/html; charset=utf-8" becomes
    // "text/html", and without ";" find returns npos and the whole value is kept; the full value
    // still goes into the header below.
    std::string mime = response->content_type.substr(0, response->content_type.find(';'));
    webkit_uri_scheme_response_set_content_type(answer, mime.c_str());
    webkit_uri_scheme_response_set_status(answer, 200, "OK");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response->content_type.c_str());
    if (response->content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", response->content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer, headers);
    webkit_uri_scheme_request_finish_with_response(request, answer);
    // Drops this function's references once the request has been finished with the response.
    g_object_unref(answer);
    g_object_unref(stream);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* web_context, const desktop::AppContext& context) {
    std::string scheme(desktop::asset_scheme);
    // The const_cast only fits the gpointer parameter; serve reads the context through a const
    // reference.
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve, const_cast<desktop::AppContext*>(&context),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace porterly::shell
