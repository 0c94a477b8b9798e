#pragma once

// Buffers that texts are written into again and again, kept from call to call: an ordinary text
// then costs no allocation of its own. One that a large text grew is given back once that text is
// done, so that the memory does not stay with the largest text ever seen.

#include <cstddef>
#include <string>

// Above the pretty text of an answer of today's size (about 1 MB for 500 stations and 800
// cameras), which is then written without an allocation, answer after answer.
inline constexpr std::size_t kKeptBufferBytes = std::size_t(2) << 20;

// Gives back the memory of `buffer` when it holds more than kKeptBufferBytes.
template <class Buffer>
void releaseIfLarge(Buffer& buffer) {
    if (buffer.capacity() * sizeof(typename Buffer::value_type) > kKeptBufferBytes)
        Buffer().swap(buffer);
}

// The text in `buffer`: a copy, or, when the text grew the buffer beyond kKeptBufferBytes, the
// buffer itself, which is then left without memory.
[[nodiscard]] inline std::string copyOrTake(std::string& buffer) {
    if (buffer.capacity() <= kKeptBufferBytes)
        return buffer;
    std::string text;
    text.swap(buffer);
    return text;
}
