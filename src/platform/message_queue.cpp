/** @file message_queue.cpp  The message queue of the device layer. */
#include "platform/message_queue.h"

namespace device {

void MessageQueue::post(const Message& message)
{
    // Only the last entry is compared, so a stylus down or up queued between two moves keeps both,
    // in order.
    if (message.message == kMsgStylusMove && !messages_.empty() &&
        messages_.back().message == kMsgStylusMove && messages_.back().window == message.window) {
        messages_.back() = message;
        return;
    }
    messages_.push_back(message);
}

bool MessageQueue::take(Message* message, WindowHandle window)
{
    if (message == nullptr) return false;
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (window == nullptr || it->window == window) {
            *message = *it;
            // Erasing destroys the entry and invalidates the iterator, so the copy comes first and
            // the loop ends here.
            messages_.erase(it);
            return true;
        }
    }
    return false;
}

uint32_t stylusParam(int x, int y)
{
    // Clamping precedes the narrowing to 16 bits, where an x of -1 would turn into 65535 instead
    // of 0.
    const int cx = x < 0 ? 0 : (x > 239 ? 239 : x);
    const int cy = y < 0 ? 0 : (y > 319 ? 319 : y);
    return makeStylusParam(static_cast<uint16_t>(cx), static_cast<uint16_t>(cy));
}

} // namespace device
