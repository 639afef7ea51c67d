#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Cuts the byte stream from the line into command lines. LF, CR and CR LF all end a line (the
// console sends LF alone, a terminal program CR); empty lines are dropped. A line longer than any
// command is dropped whole, so a stream of junk cannot grow the buffer without end.
class LineSplitter {
public:
    static constexpr std::size_t maxLineLength = 256;

    std::vector<std::string> feed(std::string_view bytes);
    void reset();

private:
    std::string partial;
    bool overlong = false;
};
