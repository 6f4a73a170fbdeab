#pragma once
#include "Address.h"
#include "Api.h"
#include "Settings.h"
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondle::server {

// The transport's reading of a request's head, apart from its sockets: the target as path and query, the client
// address, and the limits it enforces before a body is read. Whatever the head holds, the outcome is a Request's
// fields or a refusal.
//
// The target: the path %XX-decoded (a broken escape stays as it is), the query's names and values likewise with
// '+' as a space; the first of a repeated name counts.
void ParseTarget(std::string_view target, Request& request);

// What the head asks of the transport once it is read.
struct HeadCheck {
  // A refusal (then the connection closes without reading the body), or none.
  std::optional<int> status;
  std::string error;
  std::int64_t bodyLimit = 0;  // the most bytes the body may have
  bool expectContinue = false; // the client waits for 100 Continue before it sends the body
};

// Fills `request`'s method, path, query, client address, authorization and origin from `head`, and says whether
// the body may be read: framed by one length or by chunks only (Transfer-Encoding exactly "chunked"), not
// compressed, not a form, within the body limit of its path.
HeadCheck ReadHead(const boost::beast::http::request_header<>& head, const std::string& peer,
                   const std::vector<AddressRange>& trusted, const Settings& settings,
                   std::optional<std::uint64_t> contentLength, Request& request);

} // namespace pondle::server
