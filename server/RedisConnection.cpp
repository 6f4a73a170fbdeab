/*
 * Wraps a hiredis context so that a failed connect, a missing answer and an error answer all
 * surface as RedisError. The constructor connects, sets the same time limit for later commands
 * and, given a password, logs in through Command. Each reply frees itself through its own deleter,
 * apart from the connection.
 */
#include "RedisConnection.h"
#include <cstdlib>
#include <hiredis/hiredis.h>

namespace pondle::server {

RedisConnection::RedisConnection(const std::string& host, int port, std::int64_t timeoutMs) {
  // 2500 ms becomes 2 s and 500000 microseconds.
  timeval timeout{time_t(timeoutMs / 1000), suseconds_t(timeoutMs % 1000 * 1000)};
  context_ = redisConnectWithTimeout(host.c_str(), port, timeout);
  if (!context_ || context_->err) {
    std::string why = context_ ? context_->errstr : "out of memory";
    redisFree(context_);
    context_ = nullptr;
    throw RedisError("redis: cannot connect to " + host + ":" + std::to_string(port) + ": " + why);
  }
  redisSetTimeout(context_, timeout);
  if (const char* password = std::getenv("PONDLE_REDIS_PASSWORD"); password && *password) Command({"AUTH", password});
}

RedisConnection::~RedisConnection() { redisFree(context_); }

RedisReply RedisConnection::Command(const std::vector<std::string>& args) {
  // These point into args, and the explicit lengths let an argument hold spaces or zero bytes.
  std::vector<const char*> argv;
  std::vector<std::size_t> lengths;
  for (const std::string& a : args) {
    argv.push_back(a.data());
    lengths.push_back(a.size());
  }
  RedisReply reply(static_cast<redisReply*>(redisCommandArgv(context_, int(argv.size()), argv.data(), lengths.data())),
                   freeReplyObject);
  // No reply at all means the exchange itself failed, so the reason is in the context.
  if (!reply) throw RedisError(std::string("redis: ") + context_->errstr);
  if (reply->type == REDIS_REPLY_ERROR) throw RedisError("redis: " + std::string(reply->str, reply->len));
  return reply;
}

std::pair<std::string, int> RedisHostAndPort(const std::string& url) {
  std::string rest = url.rfind("redis://", 0) == 0 ? url.substr(8) : url;
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos || colon == 0) throw StorageError("--ranks takes redis://HOST:PORT");
  char* end = nullptr;
  long port = std::strtol(rest.c_str() + colon + 1, &end, 10);
  // "cache:6379" gives 6379; "cache:" parses as 0 and "cache:63x" stops at the x, so both are
  // refused.
  if (*end || port < 1 || port > 65535) throw StorageError("--ranks takes redis://HOST:PORT");
  return {rest.substr(0, colon), int(port)};
}

} // namespace pondle::server
