/** @file connection_pool.h  A bounded set of database connections shared by the server's
 *  threads. Connections are made when first needed; one that broke is dropped and a new
 *  one made in its place. */
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

template <class Connection> class ConnectionPool {
  public:
    using Factory = std::function<std::unique_ptr<Connection>()>;

    ConnectionPool(size_t size, Factory make) : size_(size < 1 ? 1 : size), make_(std::move(make))
    {
    }

    /** A connection held by one thread until the lease ends. */
    class Lease {
      public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
            : pool_(&pool), connection_(std::move(connection))
        {
        }
        Lease(Lease&& other) noexcept
            : pool_(std::exchange(other.pool_, nullptr)), connection_(std::move(other.connection_))
        {
        }
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease()
        {
            if (pool_ != nullptr) pool_->giveBack(std::move(connection_));
        }
        Connection* operator->() const { return connection_.get(); }
        Connection& operator*() const { return *connection_; }
        /** The connection is broken: close it instead of giving it back. */
        void discard() { connection_.reset(); }

      private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> connection_;
    };

    /** Waits for a free connection, making one when fewer than `size` exist. Whatever the
     *  factory throws passes through. */
    Lease acquire()
    {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [&] { return !idle_.empty() || made_ < size_; });
        if (!idle_.empty()) {
            std::unique_ptr<Connection> connection = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(connection));
        }
        ++made_;
        lock.unlock();
        try {
            return Lease(*this, make_());
        } catch (...) {
            lock.lock();
            --made_;
            freed_.notify_one();
            throw;
        }
    }

  private:
    void giveBack(std::unique_ptr<Connection> connection)
    {
        std::lock_guard lock(mutex_);
        if (connection)
            idle_.push_back(std::move(connection));
        else
            --made_;
        freed_.notify_one();
    }

    size_t size_;
    Factory make_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Connection>> idle_;
    size_t made_ = 0;
};
