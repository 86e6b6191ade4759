#pragma once

#include <QString>

namespace controls {

// A number with the word it counts in the Russian form that number takes:
// `one` after 1, 21, 101, ... ("1 родитель"), `few` after 2 to 4, 22 to 24,
// ... ("3 родителя"), `many` after 0, 5 to 20, 25 to 30, ... ("11
// родителей"). The words are UTF-8.
QString russianCount(int n, const char* one, const char* few, const char* many);

} // namespace controls
