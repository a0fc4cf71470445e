// Byte-exact exchanges of the TCP protocol, driven through one session without sockets.
#include <gtest/gtest.h>

#include "DSTestSupport.h"
#include "core/datasnap/DSTcpSession.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

struct TSessionHarness {
  TSessionHarness() {
    State->Picture = {1, 2, 3, 4, 5};
    State->PictureCrc = "A1B2C3D4";
    auto engine = std::make_shared<TDSEngine>(test::MakeTestTable(State));
    engine->OnConnect = [this](const TDSConnectionEvent&) { Events += "C"; };
    engine->OnDisconnect = [this](const TDSConnectionEvent&) { Events += "D"; };
    Session = std::make_unique<TDSTcpSession>(engine, TDSConnectionEvent{});
  }
  // Sends bytes, returns the reply bytes; Open tells whether the connection stays open.
  std::string Send(const std::string& bytes) {
    std::string out;
    Open = Session->Receive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), out);
    return out;
  }
  // Handshake, connect and the metadata request, as every platform client starts.
  void Start() {
    Send("\x05\x05\x05\x05\x05"s);
    Send(R"({"method":"connect","params":[{"DriverName":"DataSnap","Port":"330"}]})");
    Send(R"({"method":"execute","params":[{"fields":[-1,false,"Dbx.MetaData","GetDatabase"]}]})");
  }

  std::shared_ptr<test::TTestState> State = std::make_shared<test::TTestState>();
  std::unique_ptr<TDSTcpSession> Session;
  std::string Events;
  bool Open = true;
};

class DSProtocolTest : public ::testing::Test, public TSessionHarness {};

TEST_F(DSProtocolTest, HandshakeConnectAndMetadataReply) {
  EXPECT_EQ(Send("\x05\x05\x05\x05\x05"s), "\x06\x00\x00\x00\x00"s);
  EXPECT_EQ(Send(R"({"method":"connect","params":[{"DriverName":"DataSnap","HostName":"x","Odd":"1"}]})"),
            R"({"result":[0,"DataSnap",2]})");
  EXPECT_EQ(Events, "C");
  const std::string cols =
      R"(["QuoteChar",26,0,0,0,16,0,0],["ProcedureQuoteChar",26,0,0,0,16,0,0],["MaxCommands",6,0,0,0,0,0,0],)"
      R"(["SupportsTransactions",4,0,0,0,0,0,0],["SupportsNestedTransactions",4,0,0,0,0,0,0],)"
      R"(["SupportsRowSetSize",4,0,0,0,0,0,0],["ProductVersion",26,0,0,0,128,0,0],)"
      R"(["ProductName",26,0,0,0,128,0,0],["QuotePrefix",26,0,0,0,16,0,0],["QuoteSuffix",26,0,0,0,16,0,0],)"
      R"(["SupportsLowerCaseIdentifiers",4,0,0,0,0,0,0],["SupportsUpperCaseIdentifiers",4,0,0,0,0,0,0],)"
      R"(["SupportsSPReturnCode",4,0,0,0,0,0,0],["SupportsParameterMetadata",4,0,0,0,0,0,0],)"
      R"(["SupportsCatalogFunctions",4,0,0,0,0,0,0])";
  const std::string row =
      "\x21\x22\x21\x22\x64\x7F\xFF\xFF\xFF\x20\x20\x20\x24"
      "2008"
      "\x28"
      "DataSnap"
      "\x21\x22\x21\x22\x20\x20\x20\x20\xC0"s;
  EXPECT_EQ(Send(R"({"method":"execute","params":[{"fields":[-1,false,"Dbx.MetaData","GetDatabase"]}]})"),
            R"({"result":[{"rows":[0]},{"data":[1,`]},{"table":[{"fields":[0,false,1,0,true]},{"columns":[15,)" + cols +
                R"(]}]}]}{"data":[-35,)" + row + "]}");
  EXPECT_TRUE(Open);
}

TEST_F(DSProtocolTest, LegacyClientWithoutHandshake) {
  EXPECT_EQ(Send(R"( {"method":"connect","params":[{}]})"), R"({"result":[0,"DataSnap",2]})");
}

TEST_F(DSProtocolTest, PrepareAndExecuteGetJobProgressWorkedExample) {
  Start();
  // reader_close arrives glued to the next request.
  EXPECT_EQ(Send(R"({"method":"reader_close","params":[1,0]}{"method":"prepare","params":[-1,false,)"
                 R"("DataSnap.ServerMethod","tdtmdlservermethods.getjobprogress"]})"),
            R"({"result":[{"handle":[1]},{"fields":[0,false]},{"parameters":[3,[26,0,1,0,0,"UUID",0,0,0],)"
            R"([26,0,3,0,0,"CRC",0,0,0],[33,40,4,0,0,"ReturnParameter",0,0,0]]}]})");
  const std::string clientRow = "\x10\x00\x24"s + kUuid + "\x20\xC0"s;
  ASSERT_EQ(clientRow.size(), 41u);
  EXPECT_EQ(Send(R"({"method":"execute","params":[{"handle":[1]},{"data":[41,)" + clientRow + "]}]}"),
            R"({"result":[{"rows":[0]},{"data":[18,)"
            "\xC0\x28"
            "A1B2C3D4"
            "\x10\x00\x05\x01\x02\x03\x04\x05"s +
                "]}]}");
  // Handing the checksum back: an empty stream, the same checksum.
  const std::string again = "\x10\x00\x24"s + kUuid +
                            "\x28"
                            "A1B2C3D4"
                            "\xC0"s;
  EXPECT_EQ(Send(R"({"method":"execute","params":[{"handle":[1]},{"data":[49,)" + again + "]}]}"),
            R"({"result":[{"rows":[0]},{"data":[11,)"
            "\xC0\x28"
            "A1B2C3D4"
            "\x20"s +
                "]}]}");
  EXPECT_EQ(Send(R"({"method":"command_close","params":[1]})"), "");
  EXPECT_EQ(Send(R"({"method":"disconnect","params":[0]})"), "");
  EXPECT_FALSE(Open);
  EXPECT_TRUE(Session->ClientDisconnected());
  Session->End(TDSEndReason::ClientClosed);
  EXPECT_EQ(Events, "CD");
}

TEST_F(DSProtocolTest, SplitAtEveryByteGivesTheSameReplies) {
  const std::string stream =
      "\x05\x05\x05\x05\x05"s + R"({"method":"connect","params":[{"a":"\"}{["}]})" +
      R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TdtmdlServerMethods.EchoStream"]})" +
      R"({"method":"execute","params":[{"handle":[0]},{"data":[9,)"
      "\x10\x00\x05}]\"{[\xC0"s +
      "]}]}";
  std::string whole = Send(stream);
  TSessionHarness other;
  std::string split;
  for (char c : stream) split += other.Send(std::string(1, c));
  EXPECT_EQ(split, whole);
  EXPECT_NE(whole.find("\x10\x00\x05}]\"{["s), std::string::npos) << whole;
}

TEST_F(DSProtocolTest, ErrorObjectsKeepTheStreamInSync) {
  Start();
  Send(
      R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TdtmdlServerMethods.ExecuteCustomCommand"]})");
  EXPECT_EQ(Send(R"({"method":"execute","params":[{"handle":[1]},{"data":[6,)"
                 "\x22\xE9\x22\x22\x61\x62"s +
                 "]}]}"),
            R"({"error":{"name":"Exception","code":5,"message":"Remote error: Device not authorised: )"
            "\xE9"
            R"(\"/ab"})");
  EXPECT_EQ(
      Send(R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TdtmdlServerMethods.Nope"]})"),
      R"({"error":{"name":"TDBXError","code":105,"message":"Remote error: TdtmdlServerMethods.Nope method not found in the server method list"})");
  Send(R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TdtmdlServerMethods.GetServerVersion"]})");
  EXPECT_EQ(Send(R"({"method":"execute","params":[{"handle":[2]}]})"), R"({"result":[{"rows":[0]},{"data":[2,)"
                                                                       "\x61\x01"s +
                                                                           "]}]}");
  EXPECT_TRUE(Open);
}

TEST_F(DSProtocolTest, BadRequestsAreAnsweredWithErrors) {
  Start();
  Send(R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TdtmdlServerMethods.EchoInt"]})");
  struct TCase {
    const char* Name;
    std::string Request;
  } cases[] = {
      {"wrong parameter count", R"({"method":"execute","params":[{"handle":[1]},{"data":[5,)"
                                "\x61\x01\x61\x01\xC0]}]}"s},
      {"missing row", R"({"method":"execute","params":[{"handle":[1]}]})"},
      {"truncated row", R"({"method":"execute","params":[{"handle":[1]},{"data":[2,)"
                        "\x62\x01]}]}"s},
      {"wrong type", R"({"method":"execute","params":[{"handle":[1]},{"data":[3,)"
                     "\x22xy]}]}"s},
      {"unknown handle", R"({"method":"execute","params":[{"handle":[7]}]})"},
      {"unknown request", R"({"method":"shutdown","params":[]})"},
      {"missing params", R"({"method":"prepare"})"},
      {"more_blob without data", R"({"method":"more_blob","params":[1,0,0,1,true,0]})"},
  };
  for (const auto& c : cases) {
    std::string reply = Send(c.Request);
    EXPECT_EQ(reply.rfind(R"({"error":{"name":"TDBXError","code":)", 0), 0u) << c.Name << ": " << reply;
    EXPECT_TRUE(Open) << c.Name;
  }
  EXPECT_EQ(Send(R"({"method":"execute","params":[{"handle":[1]},{"data":[3,)"
                 "\x21\x05\xC0]}]}"s),
            R"({"result":[{"rows":[0]},{"data":[3,)"
            "\xC0\x21\x05"s +
                "]}]}");
}

TEST_F(DSProtocolTest, GarbageClosesTheConnectionWithAnError) {
  struct TCase {
    const char* Name;
    std::string Bytes;
  } cases[] = {
      {"not a message", "GET / HTTP/1.1\r\n\r\n"},
      {"bad handshake", "\x05\x05\x07\x05\x05"s},
      {"huge declared length", R"({"method":"execute","params":[{"data":[999999999999,)"},
      {"bad literal", R"({"method":nul})"},
      {"bad escape", R"({"method":"\uZZZZ"})"},
      {"too deep", "{" + std::string(100, '[')},
  };
  for (const auto& c : cases) {
    TSessionHarness t;
    std::string reply = t.Send(c.Bytes);
    EXPECT_FALSE(t.Open) << c.Name;
    EXPECT_EQ(reply.rfind(R"({"error":{"name":"TDBXError","code":2,)", 0), 0u) << c.Name << ": " << reply;
  }
}

TEST_F(DSProtocolTest, LargeStreamThroughMoreBlob) {
  Start();
  TBytes big(200 * 1024);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 256);
  State->Picture = big;
  Send(R"({"method":"prepare","params":[-1,false,"DataSnap.ServerMethod","TdtmdlServerMethods.GetJobProgress"]})");
  std::string reply = Send(R"({"method":"execute","params":[{"handle":[1]},{"data":[41,)"
                           "\x10\x00\x24"s +
                           kUuid + "\x20\xC0]}]}"s);
  const std::string head = R"({"result":[{"rows":[0]},{"data":[65548,)"
                           "\xC0\x28"
                           "A1B2C3D4"
                           "\x50\xFF\xFF"s;
  ASSERT_EQ(reply.substr(0, head.size()), head);
  std::string got = reply.substr(head.size(), 65535);
  EXPECT_EQ(reply.substr(head.size() + 65535), "]}]}");
  std::vector<std::string> counts;
  for (int guard = 0; guard < 10; ++guard) {
    std::string chunk = Send(R"({"method":"more_blob","params":[1,0,0,2,true,0]})");
    ASSERT_EQ(chunk.rfind(R"({"result":[{"data":[)", 0), 0u) << chunk.substr(0, 60);
    size_t comma = chunk.find(',', 20);
    int n = std::stoi(chunk.substr(20, comma - 20));
    counts.push_back(std::to_string(n));
    got += chunk.substr(comma + 1, size_t(std::abs(n)));
    EXPECT_EQ(chunk.substr(comma + 1 + size_t(std::abs(n))), "]}]}");
    if (n <= 0) break;
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"65535", "65535", "-8195"}));
  EXPECT_EQ(got, std::string(big.begin(), big.end()));
  // The cursor is gone once the last chunk was sent.
  EXPECT_NE(Send(R"({"method":"more_blob","params":[1,0,0,2,true,0]})").find("\"error\""), std::string::npos);
}

}  // namespace
}  // namespace vantrel
