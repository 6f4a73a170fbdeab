#pragma once
#include "Storage.h"
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct redisContext;
struct redisReply;

namespace pondle::server {

// Redis failed or timed out: the caller falls back to what it does without Redis.
struct RedisError : StorageError {
  using StorageError::StorageError;
};

using RedisReply = std::unique_ptr<redisReply, void (*)(void*)>;

// One connection to Redis, used by one request at a time. Connecting and every answer are bounded by
// `timeoutMs`; the password, if any, comes from PONDLE_REDIS_PASSWORD.
class RedisConnection {
public:
  RedisConnection(const std::string& host, int port, std::int64_t timeoutMs);
  ~RedisConnection();
  RedisConnection(const RedisConnection&) = delete;
  RedisConnection& operator=(const RedisConnection&) = delete;

  // Throws RedisError when Redis does not answer or answers with an error.
  RedisReply Command(const std::vector<std::string>& args);

private:
  redisContext* context_ = nullptr;
};

// The host and port of redis://HOST:PORT; throws StorageError for anything else.
std::pair<std::string, int> RedisHostAndPort(const std::string& url);

} // namespace pondle::server
