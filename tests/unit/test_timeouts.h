#pragma once

#include <chrono>

namespace test_support {

// For every request that is meant to succeed or fail on its own: far above
// anything a busy machine adds on loopback, so no such case runs it out.
inline constexpr std::chrono::milliseconds kLongTimeout{30'000};

// Only for the cases about a timeout, whose server never answers or stalls
// for good: load cannot change how they end, only when. Their expected
// texts name it, so a timeout that is not the one asked for shows.
inline constexpr std::chrono::milliseconds kShortTimeout{300};

}  // namespace test_support
