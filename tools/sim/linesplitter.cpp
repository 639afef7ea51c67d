/*
 * Collects bytes into partial until a CR or LF and hands back each finished non-empty line; a line
 * that went past maxLineLength is flagged overlong and discarded at its end.
 */
#include "linesplitter.h"

std::vector<std::string> LineSplitter::feed(std::string_view bytes)
{
    std::vector<std::string> lines;
    for (const char c : bytes) {
        if (c == '\n' || c == '\r') {
            if (!overlong && !partial.empty())
                lines.push_back(partial);
            partial.clear();
            overlong = false;
        } else if (partial.size() < maxLineLength) {
            partial += c;
        } else {
            overlong = true;
        }
    }
    return lines;
}

void LineSplitter::reset()
{
    partial.clear();
    overlong = false;
}
