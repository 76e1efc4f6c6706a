#pragma once
// Drawings the end-to-end tests hand to the executables, written by the host's database library.

#include <cstddef>
#include <string>
#include <vector>

// A drawing with one block per name, each of that many lines and (unless its name begins with '*')
// referenced in model space. Fails the test when it cannot be saved.
std::string tsTestWriteDrawingWithBlocks(const std::string& path, const std::vector<std::string>& blocks,
                                         int linesPerBlock = 1);

// How often the text holds the part.
std::size_t tsTestCountOf(const std::string& text, const std::string& part);
