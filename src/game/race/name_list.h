#pragma once
// Display names the bots race under.
#include <string>
#include <vector>

namespace game {

// The bot display names, in their fixed order. Built once, lives for the whole process.
const std::vector<std::string>& NameList();

}  // namespace game
