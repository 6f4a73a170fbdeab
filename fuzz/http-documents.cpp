// The five documents over http:// as pondle-sim and pondle-check fetch them (HttpDocuments): a server on
// 127.0.0.1 answers each GET with bytes from the input, whatever they are (any status line, headers, framing,
// a body cut short or far too long). The fetch ends in bounded time with the documents, each held to the size
// bound, or with an error line naming the GET.
//
// Input: the base URL's path after the host, then one raw answer for each of the five documents, all separated by
// lines "==".
#include "data/Documents.h"
#include "headless/HttpDocuments.h"
#include <arpa/inet.h>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Accepts one connection at a time and answers it with the next scripted bytes, then closes it.
class ScriptedServer {
public:
  ScriptedServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 8) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      std::abort();
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach(); // lives as long as the fuzzing process
  }
  int Port() const { return port_; }
  void Script(std::deque<std::string> answers) {
    std::lock_guard lock(mutex_);
    answers_ = std::move(answers);
  }

private:
  void Serve() {
    for (;;) {
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      timeval wait{1, 0};
      setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      // the request's head, then the answer whatever it asked
      std::string head;
      char buffer[2048];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, std::size_t(n));
      }
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        if (!answers_.empty()) {
          answer = std::move(answers_.front());
          answers_.pop_front();
        }
      }
      for (std::size_t sent = 0; sent < answer.size();) {
        ssize_t n = send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += std::size_t(n);
      }
      shutdown(connection, SHUT_RDWR);
      close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::deque<std::string> answers_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScriptedServer server;
  std::string text(reinterpret_cast<const char*>(data), size);
  std::deque<std::string> parts;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find("\n==\n", start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos || parts.size() == 6) break;
    start = end + 4;
  }
  std::string path = parts.front().substr(0, 200);
  parts.pop_front();
  // A body far past the bound, built here so that the input stays small: "BIG" in an answer stands for 5 MiB.
  for (std::string& answer : parts)
    if (std::size_t big = answer.find("BIG"); big != std::string::npos)
      answer.replace(big, 3, std::string(pondle::MaxDocumentBytes + (1 << 20), 'x'));
  server.Script(parts);

  std::map<std::string, std::string> texts;
  std::string error;
  auto fetch = pondle::headless::HttpDocuments("http://127.0.0.1:" + std::to_string(server.Port()) + path, 1.0);
  bool ok = fetch(texts, error);
  if (ok) {
    if (texts.size() > 5) std::abort();
    for (const auto& [key, body] : texts)
      if (body.size() > pondle::MaxDocumentBytes + 1) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
