#pragma once
#include "online/HttpTransport.h"
#include <string>

namespace pondle {

// The headers that name a finished game's upload before its body: the SHA-256 of the text as sent and the key of
// the game it records (replay::GameKey), so the server answers a text or a game it already has from the request's
// head. A text that is no replay gets only its digest: the server reads such a body and answers it as without them.
online::HttpTransport::Headers RunUploadHeaders(const std::string& replayText);

} // namespace pondle
