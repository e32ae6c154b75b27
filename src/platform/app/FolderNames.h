#pragma once
// The names in an open folder that a test accepts, read through a descriptor of their own so
// that the folder's stays as it is; none where the folder cannot be listed.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> namesInFolder(int folder,
                                       const std::function<bool(std::string_view)> &wanted);
