// The stopwatch of every timing the system reports. It only measures: nothing waits on it.
#pragma once

#include <chrono>
#include <cstdio>
#include <ostream>

class TIMER {
  public:
    void start() {
        running_ = true;
        startedAt_ = std::chrono::steady_clock::now();
    }
    // Adds the time since start; a timer that is not running is left as it is.
    void stop() {
        if (!running_) return;
        running_ = false;
        auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - startedAt_);
        add(0, elapsed.count());
    }
    bool running() const { return running_; }
    long seconds() const { return seconds_; }
    long microseconds() const { return microseconds_; }

    // Seconds and microseconds add separately, then carry or borrow one second.
    TIMER &operator+=(const TIMER &other) {
        add(other.seconds_, other.microseconds_);
        return *this;
    }
    TIMER &operator-=(const TIMER &other) {
        add(-other.seconds_, -other.microseconds_);
        return *this;
    }
    friend TIMER operator+(TIMER a, const TIMER &b) { return a += b; }
    friend TIMER operator-(TIMER a, const TIMER &b) { return a -= b; }

    static TIMER of(long seconds, long microseconds) {
        TIMER t;
        t.add(seconds, microseconds);
        return t;
    }

    friend std::ostream &operator<<(std::ostream &out, const TIMER &t) {
        if (t.seconds_ < 0 || t.microseconds_ < 0) return out << "TIMING ERROR.";
        char fraction[24];
        std::snprintf(fraction, sizeof fraction, "%06ld", t.microseconds_);
        return out << t.seconds_ << '.' << fraction;
    }

  private:
    void add(long seconds, long microseconds) {
        seconds_ += seconds + microseconds / 1000000;
        microseconds_ += microseconds % 1000000;
        if (microseconds_ >= 1000000) {
            microseconds_ -= 1000000;
            ++seconds_;
        } else if (microseconds_ < 0) {
            microseconds_ += 1000000;
            --seconds_;
        }
    }

    long seconds_ = 0, microseconds_ = 0;
    bool running_ = false;
    std::chrono::steady_clock::time_point startedAt_;
};
