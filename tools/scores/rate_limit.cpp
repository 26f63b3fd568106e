/** @file rate_limit.cpp  Per-client token buckets. */
#include "rate_limit.h"

#include <algorithm>
#include <cmath>

// Admits or refuses requests by client and remembers refused replays, each class under its own
// mutex. take and charge both find the client's bucket, refill it for the time passed and then
// subtract, so no timer has to fill buckets. The private helpers lock nothing themselves and rely
// on the caller holding the mutex.
RateLimiter::RateLimiter(int perMinute, int burst, size_t maxClients)
    : perSecond_(perMinute / 60.0), burst_(burst),
      maxClients_(std::max<size_t>(maxClients, 1)), shared_{double(burst), Clock::time_point{}}
{
}

void RateLimiter::refill(Bucket& bucket, Clock::time_point now) const
{
    // Callers read the clock before they get the lock, so times can arrive out of order. An
    // earlier one adds nothing and does not move `updated` back, or time would count twice.
    if (now > bucket.updated) {
        const double seconds = std::chrono::duration<double>(now - bucket.updated).count();
        bucket.tokens = std::min(burst_, bucket.tokens + seconds * perSecond_);
    }
    bucket.updated = std::max(bucket.updated, now);
}

void RateLimiter::forgetIdle(Clock::time_point now)
{
    // A full bucket equals a new one, so erasing it forgets no debt.
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        refill(it->second, now);
        if (it->second.tokens >= burst_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

RateLimiter::Bucket& RateLimiter::bucketOf(const std::string& client, Clock::time_point now)
{
    const auto it = buckets_.find(client);
    if (it != buckets_.end()) return it->second;
    if (buckets_.size() >= maxClients_) forgetIdle(now);
    if (buckets_.size() >= maxClients_) return shared_;
    return buckets_.emplace(client, Bucket{burst_, now}).first->second;
}

bool RateLimiter::take(const std::string& client, Clock::time_point now, int* retryAfterSeconds)
{
    std::lock_guard lock(mutex_);
    Bucket& bucket = bucketOf(client, now);
    refill(bucket, now);
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return true;
    }
    // With 30 a minute and 0.25 tokens left, 0.75 / 0.5 is 1.5, rounded up to 2 seconds.
    const double wait = (1.0 - bucket.tokens) / perSecond_;
    *retryAfterSeconds = std::max(1, static_cast<int>(std::ceil(wait)));
    return false;
}

void RateLimiter::charge(const std::string& client, double tokens, Clock::time_point now)
{
    if (tokens <= 0) return;
    std::lock_guard lock(mutex_);
    Bucket& bucket = bucketOf(client, now);
    refill(bucket, now);
    // With 30 a minute and a burst of 10 the floor is -30.
    const double floor = -std::max(burst_, perSecond_ * 60);
    bucket.tokens = std::max(floor, bucket.tokens - tokens);
}

size_t RateLimiter::clientsHeld() const
{
    std::lock_guard lock(mutex_);
    return buckets_.size();
}

RefusedReplays::RefusedReplays(size_t capacity) : capacity_(std::max<size_t>(capacity, 1)) {}

std::optional<RefusedReplays::Refusal> RefusedReplays::find(const Digest& replay)
{
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(replay);
    if (it == entries_.end()) return std::nullopt;
    // splice moves the node without invalidating iterators, so each `place` stays valid.
    order_.splice(order_.begin(), order_, it->second.place);
    return it->second.refusal;
}

void RefusedReplays::remember(const Digest& replay, Refusal refusal)
{
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(replay);
    if (it != entries_.end()) {
        it->second.refusal = std::move(refusal);
        order_.splice(order_.begin(), order_, it->second.place);
        return;
    }
    if (entries_.size() >= capacity_) {
        // The key is read from the list's tail, so the map entry goes first.
        entries_.erase(order_.back());
        order_.pop_back();
    }
    order_.push_front(replay);
    entries_.emplace(replay, Entry{std::move(refusal), order_.begin()});
}

size_t RefusedReplays::size() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}
