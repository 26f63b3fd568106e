/** @file message_queue.h  The window messages a port has made from its events, waiting
 *  for the game's main loop, which takes one per pass. */
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <deque>

namespace device {

class MessageQueue {
  public:
    /** Appends a message. A stylus move that follows another stylus move of the same
     *  window replaces it: a mouse reports hundreds of moves a second and the game takes
     *  one message per pass, so only the newest position of a drag is worth keeping;
     *  messages of any other kind are never merged or dropped. */
    void post(const Message& message);
    /** Appends a message as it is, never merged. */
    void postExact(const Message& message) { messages_.push_back(message); }
    /** Takes the oldest message of `window` (of any window for null); false when none. */
    bool take(Message* message, WindowHandle window);
    void clear() { messages_.clear(); }
    size_t size() const { return messages_.size(); }

  private:
    std::deque<Message> messages_;
};

/** The stylus position parameter for a point in screen pixels, clamped to the
 *  240 x 320 screen (a point in the window's border maps to the nearest screen edge). */
uint32_t stylusParam(int x, int y);

} // namespace device
