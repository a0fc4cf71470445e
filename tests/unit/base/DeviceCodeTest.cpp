#include "core/base/DeviceCode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace vantrel {
namespace {

// The table the pendant page's derivation is checked against too (tests/browser).
TEST(DeviceCodeTest, GivesTheCodesOfTheSharedTable) {
  std::ifstream table(VANTREL_DEVICE_CODES_TABLE);
  ASSERT_TRUE(table) << VANTREL_DEVICE_CODES_TABLE;
  int rows = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.rfind('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    EXPECT_EQ(DeviceCode(line.substr(0, tab)), line.substr(tab + 1)) << line;
    ++rows;
  }
  EXPECT_GE(rows, 8);
}

TEST(DeviceCodeTest, FourUnambiguousCharactersIgnoringLetterCase) {
  for (const char* id : {"", "3F2504E0-4F89-41D3-9A0C-0305E82C3301", "REFUSED-DEVICE-1", "Gerät 7"}) {
    const std::string code = DeviceCode(id);
    EXPECT_EQ(code.size(), kDeviceCodeLength) << id;
    EXPECT_EQ(code.find_first_not_of(kDeviceCodeAlphabet), std::string::npos) << id;
    EXPECT_EQ(code.find_first_of("ILOU"), std::string::npos) << id;
  }
  EXPECT_EQ(DeviceCode("Workshop Tablet"), DeviceCode("wORKSHOP tABLET"));
  EXPECT_NE(DeviceCode("DEVICE-1"), DeviceCode("DEVICE-2"));
}

}  // namespace
}  // namespace vantrel
