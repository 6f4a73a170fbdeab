#pragma once
#include "Metrics.h"
#include "Storage.h"
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace pondle::server {

// A fixed number of database connections shared by the request threads. A request that finds none free
// waits up to the pool's wait and then fails with StorageError (the client sees 503), so a slow database
// cannot pile up every thread of the server.
template <class Connection> class ConnectionPool {
public:
  using Factory = std::function<std::unique_ptr<Connection>()>;

  ConnectionPool(std::size_t size, std::chrono::milliseconds wait, Factory factory)
      : wait_(wait), factory_(std::move(factory)), missing_(size) {}

  // While a hold lives, the connection its thread leased first from this pool stays with that thread,
  // and the thread's later leases from the pool reuse it: a request that makes several storage calls
  // waits for a free connection once, not once a call (each wait is a turn in a queue, and each hand-over
  // leaves the connection idle until the waiter runs). A thread holds one pool at a time.
  class Hold {
  public:
    explicit Hold(ConnectionPool& pool) : pool_(pool), outer_(held_) { held_ = this; }
    ~Hold() {
      held_ = outer_;
      if (connection_) pool_.Return(std::move(connection_), false);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    friend class ConnectionPool;
    ConnectionPool& pool_;
    Hold* outer_;
    std::unique_ptr<Connection> connection_;
  };

  // Hands a connection back to the pool (or to the thread's hold) when it goes out of scope; a broken
  // one is dropped and replaced by a fresh connection on a later lease.
  class Lease {
  public:
    Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection, Hold* hold = nullptr)
        : pool_(pool), connection_(std::move(connection)), hold_(hold) {}
    ~Lease() {
      if (hold_ && !broken_ && !hold_->connection_)
        hold_->connection_ = std::move(connection_);
      else
        pool_.Return(std::move(connection_), broken_);
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() { return *connection_; }
    Connection* operator->() { return connection_.get(); }
    void MarkBroken() { broken_ = true; }

  private:
    ConnectionPool& pool_;
    std::unique_ptr<Connection> connection_;
    Hold* hold_;
    bool broken_ = false;
  };

  Lease Acquire() {
    Hold* hold = held_ && &held_->pool_ == this ? held_ : nullptr;
    if (hold && hold->connection_) return Lease(*this, std::move(hold->connection_), hold);
    std::unique_lock lock(mutex_);
    auto asked = std::chrono::steady_clock::now();
    bool got = ready_.wait_for(lock, wait_, [&] { return !idle_.empty() || missing_ > 0; });
    PoolMetrics::Process().wait.Observe(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    if (!got) {
      PoolMetrics::Process().timeouts.fetch_add(1, std::memory_order_relaxed);
      throw StorageError("no storage connection free");
    }
    if (!idle_.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection), hold);
    }
    --missing_;
    lock.unlock();
    try {
      return Lease(*this, factory_(), hold);
    } catch (...) {
      std::lock_guard again(mutex_);
      ++missing_;
      ready_.notify_one();
      throw;
    }
  }

  // Closes every idle connection (later leases open fresh ones): a fault that closed one, such as the
  // database restarting, has most likely closed them all.
  void DropIdle() {
    std::vector<std::unique_ptr<Connection>> dropped;
    {
      std::lock_guard lock(mutex_);
      missing_ += idle_.size();
      dropped.swap(idle_);
      ready_.notify_all();
    }
  }

private:
  void Return(std::unique_ptr<Connection> connection, bool broken) {
    std::lock_guard lock(mutex_);
    if (broken) PoolMetrics::Process().broken.fetch_add(1, std::memory_order_relaxed);
    if (broken || !connection)
      ++missing_;
    else
      idle_.push_back(std::move(connection));
    ready_.notify_one();
  }

  std::chrono::milliseconds wait_;
  Factory factory_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t missing_; // connections not yet opened (or dropped as broken)
  static thread_local Hold* held_;
};

template <class Connection>
thread_local typename ConnectionPool<Connection>::Hold* ConnectionPool<Connection>::held_ = nullptr;

} // namespace pondle::server
