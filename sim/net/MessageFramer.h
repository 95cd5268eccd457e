// Cuts a byte stream into program messages. A line feed ends a message (a
// carriage return just before it is dropped), and so does the END of a
// VXI-11 write. A message longer than the bound is not kept: its bytes are
// skipped up to its end and the overflow is reported once, so memory stays
// bounded whatever a client sends.
#pragma once

#include <string>
#include <string_view>

namespace kvxsim {

class MessageFramer {
public:
    explicit MessageFramer(size_t maxMessage) : maxMessage_(maxMessage) {}

    // Calls onMessage(std::string_view) for each complete, non-empty message
    // and onOverflow() for each message over the bound. Stops and returns
    // false as soon as onMessage returns false.
    template <class OnMessage, class OnOverflow>
    bool Feed(std::string_view bytes, OnMessage&& onMessage, OnOverflow&& onOverflow) {
        while (!bytes.empty()) {
            size_t lf = bytes.find('\n');
            std::string_view piece = bytes.substr(0, lf);
            bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
            if (!skipping_) {
                if (piece.size() > maxMessage_ - partial_.size()) {
                    partial_.clear();
                    skipping_ = true;
                    onOverflow();
                } else if (lf != std::string_view::npos && partial_.empty()) {
                    // The common case: the whole message arrived in one piece.
                    if (!Deliver(piece, onMessage))
                        return false;
                    continue;
                } else {
                    partial_.append(piece);
                }
            }
            if (lf != std::string_view::npos && !End(onMessage))
                return false;
        }
        return true;
    }

    // Ends the message in progress (a VXI-11 write with END).
    template <class OnMessage> bool End(OnMessage&& onMessage) {
        bool wasSkipping = skipping_;
        skipping_ = false;
        std::string message;
        message.swap(partial_);
        return wasSkipping || Deliver(message, onMessage);
    }

    // True while a message has begun and not ended.
    bool Partial() const { return !partial_.empty() || skipping_; }

    // Forgets the message in progress (device clear).
    void Clear() {
        partial_.clear();
        skipping_ = false;
    }

private:
    template <class OnMessage> static bool Deliver(std::string_view message, OnMessage& onMessage) {
        if (!message.empty() && message.back() == '\r')
            message.remove_suffix(1);
        return message.empty() || onMessage(message);
    }

    size_t maxMessage_;
    std::string partial_;
    bool skipping_ = false;
};

} // namespace kvxsim
