#pragma once

// Service and package addresses: parsing, and the rule that keeps traffic encrypted.
// Pure functions, any thread.

#include <string>
#include <string_view>

#include "base/expected.h"

namespace mqdz::client {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // as written in the address; an IPv6 address keeps its brackets
  std::string path;    // percent-decoded, without query and fragment; may be empty
};

// Parses an absolute address. Fails with the URL parser's message.
Expected<UrlParts> parseUrl(const std::string& url);

// 127.0.0.0/8, ::1 or "localhost" (any letter case).
bool isLoopbackHost(std::string_view host);

// HTTPS anywhere; plain HTTP only to a loopback host, so that tests can use a local service
// while nothing real ever goes out unencrypted. Fails with a short Chinese text.
Status checkTransportAllowed(const UrlParts& url);

}  // namespace mqdz::client
