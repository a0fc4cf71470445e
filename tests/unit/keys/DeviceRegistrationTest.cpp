#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "unit/TempDir.h"
#include "core/base/DeviceCode.h"
#include "core/base/Exceptions.h"
#include "core/base/IniFile.h"
#include "core/serverbase/VantrelQXUtils.h"
#include "core/keys/DeviceRegistration.h"
#include "core/serverbase/SettingsSchema.h"
#include "sim/SimPlatform.h"

namespace vantrel {
namespace {

const std::string Guid = "0a5e7c3b-91d2-4f6e-b8a4-c2d1e0f9a7b3";

class DeviceRegistrationTest : public ::testing::Test {
 protected:
  DeviceRegistrationTest() {
    FRegistration.SetSendApproval([this] { FUi.Send([this] { FRegistration.ApprovalPrompt(); }); });
    FRegistration.SetErrorHandler([this](const std::exception& e) { FErrors.push_back(e.what()); });
  }

  std::string SettingsFile() { return GetSettingsFileName(FFacts); }
  std::string FileText() {
    std::ifstream in(SettingsFile(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string Register(const std::string& id) {
    try {
      FRegistration.RegisterDevice(id);
      return "ok";
    } catch (const Exception& e) {
      return e.what();
    }
  }

  test::TTempDir FDir;
  TSimSystemFacts FFacts{FDir.Str()};
  TSimPrompts FPrompts;
  TApprovedDevices FDevices;
  TDeviceRegistration FRegistration{FDevices, FPrompts, FFacts};
  std::vector<std::string> FErrors;  // written on the UI thread, read after Send returned
  TThreadUiDispatcher FUi;
};

TEST_F(DeviceRegistrationTest, YesApprovesNoRevokes) {
  {
    TIniFile ini(SettingsFile());
    WriteValue(ini, ServerIni::Port, 330);
  }
  FPrompts.QueueAnswer(TPromptAnswer::Yes);
  EXPECT_EQ(Register(Guid), "ok");
  EXPECT_EQ(FRegistration.ClientID(), Guid);
  EXPECT_EQ(FileText(), "[Settings]\r\nV2IP=330\r\n\r\n[Devices]\r\n" + Guid + "=" + Guid + "\r\n");
  EXPECT_NO_THROW(FDevices.CheckDevice(Guid));
  std::string upper = Guid;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NO_THROW(FDevices.CheckDevice(upper));

  // Asking again prompts again; No takes the approval away (the key matches without regard to case).
  FPrompts.QueueAnswer(TPromptAnswer::No);
  EXPECT_EQ(Register(upper), "Not approved");
  EXPECT_EQ(FileText(), "[Settings]\r\nV2IP=330\r\n\r\n[Devices]\r\n");
  EXPECT_THROW(FDevices.CheckDevice(Guid), Exception);
  try {
    FDevices.CheckDevice(Guid);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Device not authorised");
  }
  // Closing the box counts as No.
  FPrompts.QueueAnswer(TPromptAnswer::Cancel);
  EXPECT_EQ(Register("second device"), "Not approved");
  EXPECT_EQ(FPrompts.Questions().size(), 3u);
  EXPECT_EQ(FPrompts.Questions()[0],
            "A device with ID '" + Guid +
                "'\rhas requested approval to communicate with your vantrel.\rCode shown on the device: " +
                DeviceCode(Guid) + "\r\rDo you approve?");
  EXPECT_TRUE(FErrors.empty());
}

TEST_F(DeviceRegistrationTest, LoadReadsKeyNamesInFileOrder) {
  std::ofstream(SettingsFile(), std::ios::binary) << "[Devices]\r\nb=b\r\n; note\r\nA=A\r\n[Other]\r\nc=c\r\n";
  FDevices.Load(SettingsFile());
  EXPECT_EQ(FDevices.Items(), (std::vector<std::string>{"b", "A"}));
  EXPECT_TRUE(FDevices.IsApproved("a"));
  EXPECT_FALSE(FDevices.IsApproved("c"));
}

TEST_F(DeviceRegistrationTest, UnsafeIdsAreRefusedBeforeAnyPrompt) {
  std::ofstream(SettingsFile(), std::ios::binary) << "[Settings]\r\nV2IP=330\r\n[Devices]\r\nabc=abc\r\n";
  FDevices.Load(SettingsFile());
  const std::string before = FileText();
  FPrompts.SetDefault(TPromptAnswer::Yes);
  const std::string unsafe[] = {
      "x\r\n[Settings]\r\nV2IP=1", "abc=def",     "[Settings]", ";abc", " abc", "abc ", "", "a\tb",
      std::string("abc\0x", 5),    "line\nbreak", "del\x7f"};
  for (const auto& id : unsafe) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Register(id), "Invalid device ID");
    EXPECT_FALSE(FDevices.IsApproved(id));
  }
  EXPECT_TRUE(FPrompts.Questions().empty());
  EXPECT_EQ(FileText(), before);
  // Printable IDs of any form are fine.
  for (const std::string id : {"Phone [2]", "a;b", "Wolfgang's Tablet", "\xC3\xA9t\xC3\xA9"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Register(id), "ok");
    EXPECT_TRUE(FDevices.IsApproved(id));
  }
}

// The forms real clients send pass; an ID is at most 64 characters, and characters that hide,
// reorder or break the text around them (controls, format and direction marks) are refused.
TEST_F(DeviceRegistrationTest, IdsAreShortPrintableText) {
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},    // the monitor's and the pendant's form
      {"0f8fad5b-d9cb-469f-a165-70867728950e", true},    // lower case
      {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", true},  // with braces
      {"{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {std::string(100 * 1024, 'a'), false},
      {[] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "\xC3\xA9";  // 64 characters, 128 bytes
         return s;
       }(),
       true},
      {[] {
         std::string s;
         for (int i = 0; i < 64; ++i) s += "\xF0\x9F\x94\xA7";  // 64 characters, 256 bytes
         return s;
       }(),
       true},
      {std::string(63, 'a') + "\xC3\xA9\xC3\xA9", false},
      {"next\xC2\x85line", false},       // C1 control
      {"soft\xC2\xADhyphen", false},     // format: soft hyphen
      {"zero\xE2\x80\x8Bwidth", false},  // format: zero width space
      {"\xE2\x80\x8E"
       "left-to-right mark",
       false},                                     // direction mark
      {"\xE2\x80\xAEreversed", false},             // direction override
      {"\xE2\x81\xA6isolate\xE2\x81\xA9", false},  // direction isolate
      {"arabic\xD8\x9Cmark", false},               // Arabic letter mark
      {"\xEF\xBB\xBF"
       "bom",
       false},  // byte order mark
      {"line\xE2\x80\xA8separator", false},
      {"tag\xF3\xA0\x81\x81", false},  // tag character
      {"cut \xC3", false},             // not UTF-8
      {"\xC0\xAF", false},             // overlong
      {"Tablette d'atelier \xC3\xA9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidDeviceId(c.id), c.valid) << c.id.substr(0, 80);
  FPrompts.SetDefault(TPromptAnswer::Yes);
  EXPECT_EQ(Register(std::string(65, 'a')), "Invalid device ID");
  EXPECT_EQ(Register("\xE2\x80\xAEreversed"), "Invalid device ID");
  EXPECT_TRUE(FPrompts.Questions().empty());
}

TEST_F(DeviceRegistrationTest, WriteErrorGoesToTheHandlerAndKeepsTheList) {
  TIniFile(SettingsFile()).WriteString(ServerIni::DevicesSection, "old", "old");
  FDevices.Load(SettingsFile());
  // A folder where the settings file should be: reads find nothing, writes fail.
  std::filesystem::remove(SettingsFile());
  std::filesystem::create_directory(SettingsFile());
  FPrompts.QueueAnswer(TPromptAnswer::Yes);
  EXPECT_EQ(Register(Guid), "Not approved");
  ASSERT_EQ(FErrors.size(), 1u);
  EXPECT_EQ(FErrors[0], "Unable to write to " + SettingsFile());
  EXPECT_EQ(FDevices.Items(), std::vector<std::string>{"old"});
}

TEST_F(DeviceRegistrationTest, RegistrationsPromptOneAfterAnother) {
  // The approval step runs on the registering thread itself here, so only the registration lock
  // keeps two prompts (and their ClientID) apart.
  std::atomic<int> active{0}, maxActive{0};
  std::mutex lock;
  std::condition_variable cv;
  bool secondStarted = false;
  FRegistration.SetSendApproval([&] { FRegistration.ApprovalPrompt(); });
  FPrompts.SetOnQuestion([&](const std::string& q) {
    int now = ++active;
    maxActive = std::max(maxActive.load(), now);
    if (q.find("'first'") != std::string::npos) {
      std::unique_lock<std::mutex> g(lock);
      cv.wait(g, [&] { return secondStarted; });
      for (int i = 0; i < 1000; ++i) std::this_thread::yield();  // let the second one try to get in
    }
    --active;
  });
  FPrompts.QueueAnswer(TPromptAnswer::Yes);
  FPrompts.QueueAnswer(TPromptAnswer::No);
  std::string r1, r2;
  std::thread a([&] { r1 = Register("first"); });
  while (FPrompts.Questions().empty()) std::this_thread::yield();
  std::thread b([&] {
    {
      std::lock_guard<std::mutex> g(lock);
      secondStarted = true;
    }
    cv.notify_all();
    r2 = Register("second");
  });
  a.join();
  b.join();
  EXPECT_EQ(maxActive.load(), 1);
  ASSERT_EQ(FPrompts.Questions().size(), 2u);
  EXPECT_NE(FPrompts.Questions()[0].find("'first'"), std::string::npos);
  EXPECT_NE(FPrompts.Questions()[1].find("'second'"), std::string::npos);
  EXPECT_EQ(r1, "ok");
  EXPECT_EQ(r2, "Not approved");
  EXPECT_EQ(FDevices.Items(), std::vector<std::string>{"first"});
}

// A waiting request holds a thread: while the operator is away, one request per device ID and one
// per address may wait, kMaxWaiting in all; others are refused at once, and a request that got its
// answer leaves room.
TEST_F(DeviceRegistrationTest, FewRequestsWaitTheRestAreRefusedAtOnce) {
  FPrompts.SetHoldQuestions(true);
  std::vector<std::thread> waiting;
  auto wait = [&](std::string id, std::string address) {
    const size_t before = FRegistration.Waiting();
    waiting.emplace_back([this, id, address] { EXPECT_THROW(FRegistration.RegisterDevice(id, address), Exception); });
    while (FRegistration.Waiting() != before + 1) std::this_thread::yield();
  };
  auto refused = [&](const std::string& id, const std::string& address) {
    try {
      FRegistration.RegisterDevice(id, address);
    } catch (const Exception& e) {
      return std::string(e.what());
    }
    return std::string("not refused");
  };
  wait(Guid, "10.0.0.1");
  const struct {
    std::string id, address, error;
  } cases[] = {
      {Guid, "10.0.0.2", "An approval for this device is already waiting"},
      {"0A5E7C3B-91D2-4F6E-B8A4-C2D1E0F9A7B3", "", "An approval for this device is already waiting"},
      {"other", "10.0.0.1", "An approval from this address is already waiting"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.id, c.address), c.error) << c.id << " " << c.address;
  wait("second", "");  // an unknown address is no address
  for (size_t i = FRegistration.Waiting(); i < TDeviceRegistration::kMaxWaiting; ++i)
    wait("device " + std::to_string(i), "10.0.1." + std::to_string(i));
  EXPECT_EQ(refused("one more", "10.0.2.1"), "Too many approvals are already waiting");
  // The first question opens on the registration's own thread, the others wait behind it.
  while (FPrompts.OpenQuestions() == 0) std::this_thread::yield();
  EXPECT_EQ(FPrompts.OpenQuestions(), 1);
  FPrompts.SetHoldQuestions(false);
  FPrompts.CloseOpenQuestions();
  for (auto& t : waiting) t.join();
  EXPECT_EQ(FRegistration.Waiting(), 0u);
  EXPECT_EQ(refused("one more", "10.0.0.1"), "Not approved");  // asked and answered No
}

}  // namespace
}  // namespace vantrel
