// The command set is written in three places that nothing else ties together: the window
// grants (permissions.cpp), the command table (commands/registry.cpp) and the page's contract
// (apps/desktop/src/platform/ipc-contract.ts, read here as a file). They must name the same
// commands, except the commands whose bodies are not built yet: those are granted and in the
// contract, but registered by nobody. The issue that builds one removes it from kNotBuiltYet.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "commands/registry.hpp"
#include "desktop/permissions.hpp"
#include "dispatcher.hpp"

namespace morvat {
namespace {

using Names = std::set<std::string>;

const Names kNotBuiltYet = {};

// The member names of `interface IpcCommands { ... }`: the lines indented by exactly two
// spaces that start with a name and a colon (a member's continuation lines are deeper).
Names contract_commands(const std::string& text) {
  const auto start = text.find("export interface IpcCommands {");
  EXPECT_NE(start, std::string::npos) << "ipc-contract.ts has no IpcCommands interface";
  if (start == std::string::npos) return {};
  const auto end = text.find("\n}", start);
  std::istringstream body(text.substr(start, end - start));
  Names names;
  std::string line;
  static const std::regex member(R"(^  ([a-z_][a-z0-9_]*)\??:)");
  std::smatch m;
  while (std::getline(body, line)) {
    if (std::regex_search(line, m, member)) {
      EXPECT_TRUE(names.insert(m[1]).second) << "named twice in the contract: " << m[1];
    }
  }
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

Names minus(const Names& a, const Names& b) {
  Names out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
  return out;
}

std::string list(const Names& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "(none)" : out;
}

TEST(CommandSet, GrantsTableAndPageContractNameTheSameCommands) {
  const std::string path = std::string(MORVAT_SOURCE_DIR) + "/apps/desktop/src/platform/ipc-contract.ts";
  const std::string text = read_file(path);
  ASSERT_FALSE(text.empty()) << path << " could not be read";
  const Names contract = contract_commands(text);
  ASSERT_FALSE(contract.empty());

  Names grants;
  for (auto name : permission_commands()) {
    EXPECT_TRUE(grants.insert(std::string(name)).second) << "granted twice: " << name;
  }
  Names table;
  for (const auto& name : command_table().names()) table.insert(name);

  EXPECT_EQ(grants, contract) << "granted, not in the page's contract: " << list(minus(grants, contract))
                              << "\nin the page's contract, not granted: " << list(minus(contract, grants));
  const Names expected_table = minus(grants, kNotBuiltYet);
  EXPECT_EQ(table, expected_table)
      << "registered, not granted (or still listed as not built yet): " << list(minus(table, expected_table))
      << "\ngranted, not registered: " << list(minus(expected_table, table));
  EXPECT_EQ(minus(kNotBuiltYet, grants), Names{}) << "listed as not built yet, but not granted";
}

}  // namespace
}  // namespace morvat
