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

}  // namespace
}  // namespace vantrel
