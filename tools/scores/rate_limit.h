/** @file rate_limit.h  Per-client token buckets: each client gets `burst` requests at
 *  once and `perMinute` more a minute. The addresses are held in memory only, and at most
 *  `maxClients` of them: idle ones are forgotten first, and when all are busy the newcomers
 *  share one bucket, so that a flood from many addresses cannot grow the table.
 *
 *  Beside them, the memory of refused replays: what was refused once is refused again
 *  at once, without being played. */
#pragma once

#include "crypto.h"

#include <chrono>
#include <cstddef>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(int perMinute, int burst, size_t maxClients = 100000);

    /** Takes one request from the client's bucket. When it is empty returns false and sets
     *  *retryAfterSeconds to the whole seconds until the next request is allowed. */
    bool take(const std::string& client, Clock::time_point now, int* retryAfterSeconds);

    /** Takes `tokens` more from the client's bucket, after the request was admitted (the
     *  cost of what it asked for). The bucket may go below zero, down to a minute's
     *  allowance (or `burst`, when that is larger): the client then waits that long. */
    void charge(const std::string& client, double tokens, Clock::time_point now);

    size_t clientsHeld() const;

  private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    void refill(Bucket& bucket, Clock::time_point now) const;
    void forgetIdle(Clock::time_point now);
    Bucket& bucketOf(const std::string& client, Clock::time_point now);

    double perSecond_;
    double burst_;
    size_t maxClients_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Bucket shared_;
};

/** The replays refused after they were played, by the SHA-256 of their bytes, with the
 *  answer they got: at most `capacity`, the least recently used forgotten first. */
class RefusedReplays {
  public:
    struct Refusal {
        int status = 400;
        std::string reason;
    };
    explicit RefusedReplays(size_t capacity = 4096);

    std::optional<Refusal> find(const Digest& replay);
    void remember(const Digest& replay, Refusal refusal);
    size_t size() const;

  private:
    using Order = std::list<Digest>;
    struct Entry {
        Refusal refusal;
        Order::iterator place;
    };
    size_t capacity_;
    mutable std::mutex mutex_;
    Order order_; ///< most recently used first
    std::map<Digest, Entry> entries_;
};
