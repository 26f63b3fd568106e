/** @file rate_limit.cpp  Per-client token buckets. */
#include "rate_limit.h"

#include <algorithm>
#include <cmath>

RateLimiter::RateLimiter(int perMinute, int burst, size_t maxClients)
    : perSecond_(perMinute / 60.0), burst_(burst),
      maxClients_(std::max<size_t>(maxClients, 1)), shared_{double(burst), Clock::time_point{}}
{
}

void RateLimiter::refill(Bucket& bucket, Clock::time_point now) const
{
    if (now > bucket.updated) {
        const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
        bucket.tokens = std::min(burst_, bucket.tokens + seconds * perSecond_);
    }
    bucket.updated = std::max(bucket.updated, now);
}

void RateLimiter::forgetIdle(Clock::time_point now)
{
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        refill(it->second, now);
        if (it->second.tokens >= burst_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

bool RateLimiter::take(const std::string& client, Clock::time_point now, int* retryAfterSeconds)
{
    std::lock_guard lock(mutex_);
    auto it = buckets_.find(client);
    Bucket* bucket = nullptr;
    if (it != buckets_.end()) {
        bucket = &it->second;
    } else {
        if (buckets_.size() >= maxClients_) forgetIdle(now);
        if (buckets_.size() >= maxClients_) {
            bucket = &shared_;
        } else {
            bucket = &buckets_.emplace(client, Bucket{burst_, now}).first->second;
        }
    }
    refill(*bucket, now);
    if (bucket->tokens >= 1.0) {
        bucket->tokens -= 1.0;
        return true;
    }
    const double wait = (1.0 - bucket->tokens) / perSecond_;
    *retryAfterSeconds = std::max(1, static_cast<int>(std::ceil(wait)));
    return false;
}

size_t RateLimiter::clientsHeld() const
{
    std::lock_guard lock(mutex_);
    return buckets_.size();
}
