#pragma once

#include <cstddef>
#include <cstdint>

// Every fuzz target defines this one function: it feeds one input to a reader of outside input
// and returns 0. A reader may refuse the input with an error; it must never crash, hang, leak
// an exception or touch memory it does not own.
int fuzzOne(const std::uint8_t* data, std::size_t size);
