/*
 * Answers the page's app: requests from memory. installPages derives the content security policy
 * from the index document before it registers the scheme, so the policy is there for the first
 * request. A request is tried against the bytes kept by serveOnce, then against the prefix given
 * to serveAddresses, whose lookup runs on a separate thread, and last against the bundled page
 * files. Each answer goes out through respond, which attaches the policy.
 */
#include "shell/pages.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <thread>
#include <utility>

#include "base/text.h"
#include "shell/shell_state.h"

namespace mqdz::shell {
namespace {}  // namespace

bool isAppUri(std::string_view uri) {
  constexpr std::string_view scheme = "app:";
  return startsWithIgnoringCase(uri, scheme);
}

std::optional<std::string> resourcePathFor(std::string_view uri) {
  g_autoptr(GUri) parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return std::nullopt;
  const char* host = g_uri_get_host(parsed);
  bool ours = g_ascii_strcasecmp(g_uri_get_scheme(parsed), "app") == 0 && host != nullptr &&
              g_ascii_strcasecmp(host, "mqdz") == 0;
  // GLib gives an empty path, not null, when the address has none.
  std::string path = g_uri_get_path(parsed);
  if (!ours) return std::nullopt;
  if (path.empty() || path == "/") path = "/index.html";
  return std::string(kPagesRoot) + path;
}

std::string contentTypeFor(std::string_view path) {
  // The array size is written out and must be raised when a type is added.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
  }};
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "/v1.2/readme" has no extension, while
  // "/a/Logo.PNG" yields ".png".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext = asciiLower(path.substr(dot));
  for (const auto& [suffix, type] : kTypes) {
    if (ext == suffix) return std::string(type);
  }
  return "application/octet-stream";
}

namespace {

// The CSP source expression of a script body: 'sha256-' and the base64 of its digest.
std::string sha256Source(std::string_view body) {
  g_autoptr(GChecksum) checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(body.data()),
                    static_cast<gssize>(body.size()));
  guint8 digest[32];
  // Passed in as the size of the buffer and set by GLib to the number of bytes written.
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_autofree gchar* encoded = g_base64_encode(digest, length);
  return std::string("'sha256-") + encoded + "'";
}

}  // namespace

std::string contentSecurityPolicy(std::string_view indexHtml) {
  std::string scripts = "app:";
  // Tags are searched in the lowered copy, but the bodies are cut from the original at the same
  // offsets, so asciiLower must keep the length unchanged.
  const std::string html = asciiLower(indexHtml);
  for (std::size_t at = html.find("<script"); at != std::string::npos;
       at = html.find("<script", at + 1)) {
    std::size_t tagEnd = html.find('>', at);
    if (tagEnd == std::string::npos) break;
    std::string_view tag(html.data() + at, tagEnd - at);
    // A script loaded by address is already covered by app: and needs no hash.
    if (tag.find(" src=") != std::string_view::npos) continue;
    std::size_t close = html.find("</script", tagEnd);
    if (close == std::string::npos) break;
    // The hash must cover the exact bytes between the tags, white space included, or the browser
    // refuses the script. In "<script>a()</script>" the tag ends at 7 and the closing tag starts
    // at 11, so 3 bytes from 8 are hashed.
    scripts += " " + sha256Source(indexHtml.substr(tagEnd + 1, close - tagEnd - 1));
  }
  return "default-src app:; script-src " + scripts +
         "; style-src app: 'unsafe-inline'; img-src app: blob: data:; font-src app: data:; "
         "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

// Undoes the cast made in embeddedPageFiles; no reference is taken.
GResource* bundleOf(PageFiles* pages) {
  return reinterpret_cast<GResource*>(pages);
}

GBytes* lookupPage(GResource* pages, const std::string& resourcePath) {
  if (pages == nullptr) return nullptr;
  // The caller owns the returned reference and must release it.
  return g_resource_lookup_data(pages, resourcePath.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

namespace {

// `body` stays the caller's; the stream takes its own reference, so the caller may release it
// right after this returns.
void respond(WebKitURISchemeRequest* request, int status, const std::string& contentType,
             const std::string& policy, GBytes* body) {
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // Without explicit headers the page sees none, the policy included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  // Takes ownership of `headers`, which is why they are not released here.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

// Wraps the shared vector without copying it; the GBytes holds a share until it is freed.
GBytes* bytesOf(std::shared_ptr<const Bytes> bytes) {
  // The share lives on the heap because WebKit may read the body long after the caller has
  // returned. `bytes` must not be null, as it is dereferenced at once.
  auto* owned = new std::shared_ptr<const Bytes>(std::move(bytes));
  return g_bytes_new_with_free_func(
      (*owned)->data(), (*owned)->size(),
      [](gpointer p) { delete static_cast<std::shared_ptr<const Bytes>*>(p); }, owned);
}

void respondNotFound(WebKitURISchemeRequest* request, const std::string& policy) {
  static constexpr char kNotFound[] = "404 Not Found";
  g_autoptr(GBytes) text = g_bytes_new_static(kNotFound, sizeof kNotFound - 1);
  respond(request, 404, "text/plain; charset=utf-8", policy, text);
}

// Main thread. The lookup runs on a thread of its own holding a reference to the request, and
// the answer goes back to the main thread, which alone may finish it. A shell gone meanwhile
// (the window closed) leaves the request to WebKit.
void answerLater(Shell& shell, WebKitURISchemeRequest* request) {
  // This reference keeps the request alive across both threads and is dropped in the main-thread
  // callback, whether or not the shell still exists.
  auto* held = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  // The thread works on copies and never touches the Shell, which may be destroyed meanwhile. Each
  // request starts its own thread, so the lookup must bear being called concurrently.
  std::thread([weak = shell.self, lookup = shell.addresses, policy = shell.contentPolicy, held,
               uri = std::string(webkit_uri_scheme_request_get_uri(request))] {
    auto answer = std::make_shared<AddressedBytes>(lookup(uri));
    postToMain([weak, policy, held, answer] {
      if (weak.lock()) {
        // Bytes give a 200, a text in `gone` gives a 410, and neither gives a 404.
        if (answer->bytes) {
          g_autoptr(GBytes) body = bytesOf(std::move(answer->bytes));
          respond(held, 200, answer->contentType, policy, body);
        } else if (!answer->gone.empty()) {
          g_autoptr(GBytes) text = g_bytes_new(answer->gone.data(), answer->gone.size());
          respond(held, 410, "text/plain; charset=utf-8", policy, text);
        } else {
          respondNotFound(held, policy);
        }
      }
      g_object_unref(held);
    });
  }).detach();
}

// Main thread; WebKit owns the request.
void onAppRequest(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Tried first; null means that nothing is kept for this address and the search goes on. No type
  // is stored with the bytes, so they go out as plain binary data.
  if (std::shared_ptr<const Bytes> kept = shell->servedOnce.take(uri)) {
    g_autoptr(GBytes) body = bytesOf(std::move(kept));
    respond(request, 200, "application/octet-stream", shell->contentPolicy, body);
    return;
  }
  // The test for a lookup matters: until serveAddresses is called the prefix may be empty, and
  // every address starts with an empty prefix.
  if (shell->addresses && std::string_view(uri).starts_with(shell->addressPrefix)) {
    answerLater(*shell, request);
    return;
  }
  auto path = resourcePathFor(uri);
  // `body` can only be non-null when `path` has a value, so `path` may be dereferenced after the
  // null check.
  g_autoptr(GBytes) body = path ? lookupPage(bundleOf(shell->options.pages), *path) : nullptr;
  if (body == nullptr) {
    respondNotFound(request, shell->contentPolicy);
    return;
  }
  respond(request, 200, contentTypeFor(*path), shell->contentPolicy, body);
}

}  // namespace

std::string serveOnce(Shell& shell, std::shared_ptr<const Bytes> bytes) {
  return shell.servedOnce.keep(std::move(bytes));
}

// A second call replaces the first prefix and lookup. Nothing locks these fields, so call it on
// the main thread, where onAppRequest reads them.
void serveAddresses(Shell& shell, std::string prefix, AddressLookup lookup) {
  shell.addressPrefix = std::move(prefix);
  shell.addresses = std::move(lookup);
}

void installPages(Shell& shell) {
  // The policy is fixed for the session: the bundle cannot change while the program runs.
  g_autoptr(GBytes) index =
      lookupPage(bundleOf(shell.options.pages), std::string(kPagesRoot) + "/index.html");
  if (index != nullptr) {
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(index, &size));
    shell.contentPolicy = contentSecurityPolicy(std::string_view(data, size));
  } else {
    // Without an index document the policy carries no script hashes, so inline scripts are
    // refused.
    shell.contentPolicy = contentSecurityPolicy("");
  }
  // installAutomation uses this context, so it must be called after this function.
  shell.context = webkit_web_context_new();
  // One page that loads nothing twice: no cache of pages or resources to keep in memory.
  webkit_web_context_set_cache_model(shell.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // WebKit keeps the plain pointer to the shell, which must therefore outlive any request made
  // through this context.
  webkit_web_context_register_uri_scheme(shell.context, "app", onAppRequest, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.context);
  // Secure so that the page counts as a secure context; CORS-enabled for module scripts.
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
}

}  // namespace mqdz::shell
