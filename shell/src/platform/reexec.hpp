#pragma once
// Starting the program again in the same process (the same process id): every descriptor above
// 2 is closed on the way, then the process image is replaced. The desktop's restart after an
// update uses it once the application has been taken down.
#include <filesystem>
#include <string>
#include <vector>

namespace morvat {

// Runs `program` with `arguments` (argv[0] becomes the program's path). When that fails, logs
// an ERROR and runs `fallback` with the same arguments. Returns only when both failed, with the
// reason.
std::string replace_process(const std::filesystem::path& program, const std::filesystem::path& fallback,
                            const std::vector<std::string>& arguments);

}  // namespace morvat
