/** @file rate_limit.h  Per-client token buckets: each client gets `burst` requests at
 *  once and `perMinute` more a minute. The addresses are held in memory only, and at most
 *  `maxClients` of them: idle ones are forgotten first, and when all are busy the newcomers
 *  share one bucket, so that a flood from many addresses cannot grow the table. */
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(int perMinute, int burst, size_t maxClients = 100000);

    /** Takes one request from the client's bucket. When it is empty returns false and sets
     *  *retryAfterSeconds to the whole seconds until the next request is allowed. */
    bool take(const std::string& client, Clock::time_point now, int* retryAfterSeconds);

    size_t clientsHeld() const;

  private:
    struct Bucket {
        double tokens;
        Clock::time_point updated;
    };
    void refill(Bucket& bucket, Clock::time_point now) const;
    void forgetIdle(Clock::time_point now);

    double perSecond_;
    double burst_;
    size_t maxClients_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    Bucket shared_;
};
