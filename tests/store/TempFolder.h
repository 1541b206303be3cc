// A fresh folder for a test of the favourites file and its places.
#pragma once

#include <filesystem>
#include <string>

// A new, empty folder in the system's temp folder, its name starting with prefix; empty when none
// can be made.
std::filesystem::path makeTempFolder(const std::string& prefix);
