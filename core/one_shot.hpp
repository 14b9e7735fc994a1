#pragma once
// A one-shot channel: one value from one sender to one receiver, across threads.
//
// Invariants:
//  - the sender sends at most once; dropping it without a send closes the channel, and the
//    receiver then reads "closed";
//  - the receiver takes the value at most once; afterwards the channel reads as closed;
//  - a receiver that stopped listening (close(), or dropped) refuses a later send: the value
//    goes back to the sender's caller, who drops it wherever it is safe to;
//  - a wait never blocks longer than its time-out, and a stop request ends it early; a value
//    already there is taken even when the deadline has just passed.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <utility>
#include <variant>

namespace morvat {

struct OneShotClosed {};    // the sender was dropped without a value
struct OneShotTimedOut {};  // the time-out passed (or a stop was requested) first

template <typename T>
using OneShotEnd = std::variant<T, OneShotClosed, OneShotTimedOut>;

namespace one_shot_detail {
template <typename T>
struct Channel {
  std::mutex m;
  std::condition_variable_any cv;
  std::optional<T> value;        // guarded by m
  bool sender_closed = false;    // guarded by m
  bool receiver_closed = false;  // guarded by m
};
}  // namespace one_shot_detail

template <typename T>
class OneShotSender;
template <typename T>
class OneShotReceiver;
template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot();

template <typename T>
class OneShotSender {
 public:
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& o) noexcept {
    if (this != &o) {
      close();
      channel_ = std::move(o.channel_);
    }
    return *this;
  }
  OneShotSender(const OneShotSender&) = delete;
  OneShotSender& operator=(const OneShotSender&) = delete;
  ~OneShotSender() { close(); }

  // Delivers the value, or hands it back when the receiver has stopped listening.
  std::optional<T> send(T value) && {
    if (!channel_) return value;
    {
      std::lock_guard lk(channel_->m);
      channel_->sender_closed = true;
      if (channel_->receiver_closed) {
        channel_.reset();
        return value;
      }
      channel_->value = std::move(value);
    }
    channel_->cv.notify_all();
    channel_.reset();
    return std::nullopt;
  }

 private:
  template <typename U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_one_shot();
  explicit OneShotSender(std::shared_ptr<one_shot_detail::Channel<T>> c) : channel_(std::move(c)) {}

  void close() {
    if (!channel_) return;
    {
      std::lock_guard lk(channel_->m);
      channel_->sender_closed = true;
    }
    channel_->cv.notify_all();
    channel_.reset();
  }

  std::shared_ptr<one_shot_detail::Channel<T>> channel_;
};

template <typename T>
class OneShotReceiver {
 public:
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&&) = delete;
  OneShotReceiver(const OneShotReceiver&) = delete;
  ~OneShotReceiver() { close(); }

  // Waits at most `timeout`, or until `stop` is requested (read as a time-out).
  OneShotEnd<T> wait_for(std::chrono::steady_clock::duration timeout, std::stop_token stop = {}) {
    if (!channel_) return OneShotClosed{};
    std::unique_lock lk(channel_->m);
    channel_->cv.wait_for(lk, stop, timeout, [&] { return channel_->sender_closed; });
    // The channel before the timer: a value that is there wins.
    if (channel_->value) {
      T out = std::move(*channel_->value);
      channel_->value.reset();
      return out;
    }
    if (channel_->sender_closed) return OneShotClosed{};
    return OneShotTimedOut{};
  }

  // Stops listening: a later send is refused and hands its value back.
  void close() {
    if (!channel_) return;
    std::lock_guard lk(channel_->m);
    channel_->receiver_closed = true;
  }

 private:
  template <typename U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> make_one_shot();
  explicit OneShotReceiver(std::shared_ptr<one_shot_detail::Channel<T>> c) : channel_(std::move(c)) {}

  std::shared_ptr<one_shot_detail::Channel<T>> channel_;
};

template <typename T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_one_shot() {
  auto c = std::make_shared<one_shot_detail::Channel<T>>();
  return {OneShotSender<T>(c), OneShotReceiver<T>(c)};
}

}  // namespace morvat
