#include <gtest/gtest.h>

#include <set>

#include "core/cds/CdsPacket.h"
#include "core/cds/CdsXml.h"
#include "core/cds/CustomCommandsPacket.h"
#include "unit/cds/CdsTestData.h"

namespace vantrel {
namespace {

using namespace cds;
using test::Hex;
using test::Name;
using test::WorkedExample;

const std::string kXmlHead =
    "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
    "<FIELD attrname=\"ID\" fieldtype=\"i4\" readonly=\"true\" SUBTYPE=\"Autoinc\"/>"
    "<FIELD attrname=\"ButtonText\" fieldtype=\"string\" WIDTH=\"20\"/>"
    "<FIELD attrname=\"Command\" fieldtype=\"string\" WIDTH=\"30\"/>"
    "<FIELD attrname=\"RequiresInput\" fieldtype=\"boolean\"/>"
    "<FIELD attrname=\"DefaultInput\" fieldtype=\"string\" WIDTH=\"30\"/>"
    "<FIELD attrname=\"Sequence\" fieldtype=\"i4\"/>"
    "<FIELD attrname=\"ConfirmCommand\" fieldtype=\"boolean\"/></FIELDS>";

// The field descriptors of the seven fields, byte by byte.
std::string Descriptors() {
  const std::string width = Name("WIDTH") + Hex("02 00 02 00");
  return Name("ID") + Hex("04 00 01 00 02 00 01 00") + Name("SUBTYPE") + Hex("02 00 49 00 08 00") +
         std::string("Autoinc", 7) + Hex("00") +                                         //
         Name("ButtonText") + Hex("01 00 49 00 00 00 01 00") + width + Hex("14 00") +    //
         Name("Command") + Hex("01 00 49 00 00 00 01 00") + width + Hex("1E 00") +       //
         Name("RequiresInput") + Hex("02 00 03 00 00 00 00 00") +                        //
         Name("DefaultInput") + Hex("01 00 49 00 00 00 01 00") + width + Hex("1E 00") +  //
         Name("Sequence") + Hex("04 00 01 00 00 00 00 00") +                             //
         Name("ConfirmCommand") + Hex("02 00 03 00 00 00 00 00");
}

std::string Header(int rows) {
  return Hex("96 19 E0 BD 01 00 00 00 18 00 00 00 07 00") + std::string(1, char(rows)) +
         Hex("00 00 00 03 00 00 00 EA 00");
}

std::string AutoInc(int next) {
  return Hex("01 00") + Name("AUTOINCVALUE") + Hex("04 00 01 00") + std::string(1, char(next)) + Hex("00 00 00");
}

TEST(CustomCommandsPacket, WritesTheWorkedExampleAndTheEmptyStoreByteForByte) {
  const std::string example = Header(2) + Descriptors() + AutoInc(3) +  //
                              Hex("00 00 01 01 00 00 00") + Name("Start") + Name("M3") +
                              Hex("00 00 01 00 00 00 01 00") + Hex("00 00 00 02 00 00 00") + Name("Go To Z") +
                              Name("G0 Z") + Hex("01 00") + Name("10") + Hex("02 00 00 00 00 00");
  ASSERT_EQ(example.size(), 289u);
  EXPECT_EQ(WriteCustomCommands(WorkedExample()), example);
  EXPECT_EQ(CustomCommandsToXml(WorkedExample()),
            kXmlHead +
                "<PARAMS AUTOINCVALUE=\"3\"/></METADATA><ROWDATA>"
                "<ROW ID=\"1\" ButtonText=\"Start\" Command=\"M3\" RequiresInput=\"FALSE\" Sequence=\"1\" "
                "ConfirmCommand=\"TRUE\"/>"
                "<ROW ID=\"2\" ButtonText=\"Go To Z\" Command=\"G0 Z\" RequiresInput=\"TRUE\" DefaultInput=\"10\" "
                "Sequence=\"2\" ConfirmCommand=\"FALSE\"/>"
                "</ROWDATA></DATAPACKET>");
  EXPECT_EQ(ReadCustomCommands(example), WorkedExample());

  const std::string empty = Header(0) + Descriptors() + AutoInc(1);
  ASSERT_EQ(empty.size(), 234u);
  EXPECT_EQ(WriteCustomCommands({}), empty);
  EXPECT_EQ(CustomCommandsToXml({}),
            kXmlHead + "<PARAMS AUTOINCVALUE=\"1\"/></METADATA><ROWDATA></ROWDATA></DATAPACKET>");
  EXPECT_EQ(ReadCustomCommands(empty), TCustomCommandList{});
}

TEST(CustomCommandsPacket, EdgeValuesSurviveTheRoundTripAndAreEscapedInXml) {
  TCustomCommandList l;
  l.NextID = 100;
  l.Rows = {
      {7, std::string(20, 'B'), std::string(30, 'C'), true, std::string(30, 'D'), 3, false},
      {8, "Say \"hi\" & 'bye'", "a<b>c", true, "x\r\ny\tz", 1, true},
      {99, "  padded  ", "Z2", false, "", -5, false},
      {9, "Caf\xC3\xA9 \xE2\x82\xAC", "\xC3\xBC", false, "", 2, true},  // Café €, ü
  };
  EXPECT_EQ(ReadCustomCommands(WriteCustomCommands(l)), l);
  std::string xml = CustomCommandsToXml(l);
  EXPECT_NE(
      xml.find(
          "<ROW ID=\"8\" ButtonText=\"Say &quot;hi&quot; &amp; &apos;bye&apos;\" Command=\"a&lt;b&gt;c\" "
          "RequiresInput=\"TRUE\" DefaultInput=\"x&#013;&#010;y&#009;z\" Sequence=\"1\" ConfirmCommand=\"TRUE\"/>"),
      std::string::npos)
      << xml;
  EXPECT_NE(xml.find("ButtonText=\"Caf&#233; &#8364;\" Command=\"&#252;\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("ButtonText=\"  padded  \" Command=\"Z2\" RequiresInput=\"FALSE\" Sequence=\"-5\""),
            std::string::npos);
}

TEST(CustomCommandsPacket, WidthsAreEnforced) {
  TCustomCommandList l;
  l.Rows = {{1, std::string(21, 'B'), "C", false, "", 1, false}};
  EXPECT_THROW(WriteCustomCommands(l), EDBClient);
  l.Rows = {{1, "B", std::string(31, 'C'), false, "", 1, false}};
  EXPECT_THROW(WriteCustomCommands(l), EDBClient);
  l.Rows = {{1, "B", "C", true, std::string(31, 'D'), 1, false}};
  EXPECT_THROW(WriteCustomCommands(l), EDBClient);

  EXPECT_EQ(FitToWidth(std::string(25, 'x'), 20), std::string(20, 'x'));
  EXPECT_EQ(FitToWidth("\xE6\x97\xA5\xE6\x9C\xAC \xC3\xA9", 20), "?? \xC3\xA9");  // outside the code page
  EXPECT_EQ(FitToWidth(std::string(19, 'x') + "\xC3\xA9\xC3\xA9", 20), std::string(19, 'x') + "\xC3\xA9");
}

// A packet the way other writers may leave it: fields reordered plus an unknown one, provider
// properties, an unmerged change log with original and deleted images, NULL and NUL-padded texts.
TEST(CustomCommandsPacket, ReadingToleratesForeignPackets) {
  auto i32 = [](int v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto array = [](const char* name, uint16_t size, std::string data, uint32_t count) {
    return TCdsProp{name, size, uint16_t(dsfldUINT | kArray), count, std::move(data)};
  };
  TCdsPacket pk;
  pk.Fields = {{"Sequence", 4, dsfldINT, 0, {}},
               {"Extra", 8, dsfldFLOAT, 0, {}},
               {"buttontext", 1, dsfldZSTRING | kVarying, faUnNamed, {TCdsProp::UInt16("WIDTH", 20)}},
               {"ID",
                4,
                dsfldINT,
                faReadonly | faUnNamed,
                {TCdsProp::Text("SUBTYPE", "Autoinc"), TCdsProp::Text("ORIGIN", "x")}},
               {"Command", 2, dsfldZSTRING | kVarying, 0, {TCdsProp::UInt16("WIDTH", 300)}},
               {"DefaultInput", 1, dsfldZSTRING | kVarying, 0, {}},
               {"RequiresInput", 2, dsfldBOOL, 0, {}}};
  pk.Props = {array("CHANGE_LOG", 4, i32(1) + i32(0) + i32(8) + i32(3) + i32(0) + i32(4), 6),
              array("DEFAULT_ORDER", 2, std::string("\x01\x00", 2), 1),
              array("PRIMARY_KEY", 2, std::string("\x04\x00", 2), 1), TCdsProp::Int32("LCID", 1033),
              TCdsProp::Int32("AUTOINCVALUE", 40)};
  const std::string dbl(8, '\0');
  auto rec = [&](uint8_t status, int seq, const char* text, int id, const char* cmd, TCdsValue def, bool req) {
    TCdsRecord r{status, {}};
    r.Values = {{kBlankValue, i32(seq)},
                {kBlankValue, dbl},
                {kBlankValue, text},
                {kBlankValue, i32(id)},
                {kBlankValue, cmd},
                def,
                {kBlankValue, std::string(req ? "\x05\x00" : "\0\0", 2)}};
    return r;
  };
  pk.Records = {
      rec(dsRecOrg, 1, "Old", 5, "X", {kBlankNull, {}}, false),
      rec(dsRecModified, 2, "New", 5, "Y", {kBlankValue, std::string("\0", 1)}, true),
      rec(0, 1, "Keep", 3, "Z2", {kBlankNotChanged, {}}, false),
      rec(dsRecNew | dsRecDeleted, 3, "Gone", 12, "Q", {kBlankNull, {}}, false),
      rec(dsRecNew, 4, std::string("Pad\0\0", 5).c_str(), 39, "C1", {kBlankValue, std::string("7\0", 2)}, true)};
  pk.Records[4].Values[2].Bytes = std::string("Pad\0\0", 5);

  TCustomCommandList l = ReadCustomCommands(EncodePacket(pk));
  ASSERT_EQ(l.Rows.size(), 3u);
  EXPECT_EQ(l.Rows[0], (TCustomCommand{5, "New", "Y", true, "", 2, false}));
  EXPECT_EQ(l.Rows[1], (TCustomCommand{3, "Keep", "Z2", false, "", 1, false}));
  EXPECT_EQ(l.Rows[2], (TCustomCommand{39, "Pad", "C1", true, "7", 4, false}));
  EXPECT_EQ(l.NextID, 40);

  // Without AUTOINCVALUE the IDs continue after the highest; a too small one is not trusted.
  pk.Props.pop_back();
  EXPECT_EQ(ReadCustomCommands(EncodePacket(pk)).NextID, 40);
  pk.Props.push_back(TCdsProp::Int32("AUTOINCVALUE", 2));
  EXPECT_EQ(ReadCustomCommands(EncodePacket(pk)).NextID, 40);
}

}  // namespace
}  // namespace vantrel
