#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "core/shell/StyleCatalog.h"

using namespace vantrel;

TEST(StyleCatalog, StylesAreSortedAndFoundWithoutCase) {
  auto names = TStyleCatalog::StyleNames();
  ASSERT_EQ(names.size(), 33u);
  EXPECT_EQ(names.front(), "Amakrits");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](auto& a, auto& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return std::tolower(x) < std::tolower(y); });
  }));
  ASSERT_TRUE(TStyleCatalog::Find("cobalt xemedia"));
  EXPECT_EQ(TStyleCatalog::Find("cobalt xemedia")->Name, "Cobalt XEMedia");
  EXPECT_TRUE(TStyleCatalog::Find("WINDOWS")->SystemLook);
  EXPECT_FALSE(TStyleCatalog::Find("Neon"));
}
