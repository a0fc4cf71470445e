#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/cds/CdsPacket.h"
#include "core/cds/CdsXml.h"
#include "core/cds/CustomCommandsPacket.h"
#include "unit/cds/CdsTestData.h"

namespace vantrel {
namespace {

using namespace cds;
using test::WorkedExample;

TEST(CdsPacket, DamagedPacketsRaiseEDBClient) {
  const std::string good = WriteCustomCommands(WorkedExample());
  std::vector<std::string> bad = {"", "hello", good.substr(0, 23), good.substr(0, 100),
                                  good.substr(0, good.size() - 1)};
  std::string s = good;
  s[0] = 'X';
  bad.push_back(s);  // signature
  s = good;
  s[22] = char(0xEB);
  bad.push_back(s);  // data offset
  s = good;
  s[14] = 9;
  bad.push_back(s);  // more records than bytes
  for (const auto& b : bad) EXPECT_THROW(ReadCustomCommands(b), EDBClient) << b.size();
}

// Real packets: each decodes and re-encodes to the same bytes, and where an XML twin exists the
// XML written from the binary equals it byte for byte.
TEST(CdsPacket, RealPacketsRoundTripAndMatchTheirXmlTwins) {
  const char* names[] = {"13_FldText_Workers.cds",
                         "13_MyBase2_mybase2.cds",
                         "19_IndyDbSock_ServDb.cds",
                         "Products.cds",
                         "Products_dfm_empty.cds",
                         "cdsProf_autoinc.cds",
                         "country.cds",
                         "employee.cds",
                         "industry.cds",
                         "vendors.cds"};
  int seen = 0;
  for (std::string name : names) {
    std::string bin;
    if (!test::ReadSample(name, bin)) continue;
    ++seen;
    TCdsPacket pk = DecodePacket(bin);
    EXPECT_EQ(EncodePacket(pk), bin) << name;
    std::string xml;
    if (test::ReadSample(name.substr(0, name.size() - 4) + ".xml", xml)) EXPECT_EQ(PacketToXml(pk), xml) << name;
  }
  if (seen == 0) GTEST_SKIP() << "no real packets at " << test::SamplesFolder();

  std::string bin;
  if (test::ReadSample("Products.cds", bin)) {  // unmerged change log: current images only
    TCdsPacket pk = DecodePacket(bin);
    int code = pk.FieldIndex("Code");
    std::set<int> codes;
    int current = 0;
    for (const auto& r : pk.Records)
      if (r.IsCurrent()) {
        ++current;
        codes.insert((unsigned char)r.Values[code].Bytes[0]);
      }
    EXPECT_EQ(current, 8);
    EXPECT_EQ(codes, (std::set<int>{10, 11, 12, 13, 14, 15, 16, 17}));
    EXPECT_EQ(pk.FindProp("AUTOINCVALUE")->AsInteger(), 18);
  }
  if (test::ReadSample("19_IndyDbSock_ServDb.cds", bin)) {  // empty string as length 1 + NUL
    TCdsPacket pk = DecodePacket(bin);
    const TCdsValue& state = pk.Records.at(0).Values.at(pk.FieldIndex("State"));
    EXPECT_EQ(state.Blank, kBlankValue);
    EXPECT_EQ(state.Bytes, std::string(1, '\0'));
  }
}

}  // namespace
}  // namespace vantrel
