// REST targets: what a request path names.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>

#include "DSTestSupport.h"
#include "core/datasnap/DSHTTPService.h"
#include "core/datasnap/DSRestDispatcher.h"
#include "core/datasnap/DSRestPath.h"
#include "core/datasnap/DSServer.h"
#include "core/methods/ServerConnectionDM.h"

namespace vantrel {
namespace {

using asio::ip::tcp;
constexpr auto kPatience = std::chrono::seconds(20);
const std::string kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(DSRestPathTest, Targets) {
  using K = TDSRestTarget::TKind;
  struct TCase {
    const char* Verb;
    const char* Target;
    K Kind;
    const char* Class;
    const char* Method;
    std::vector<std::string> Segments;
  } cases[] = {
      {"GET", "/datasnap/rest/TdtmdlServerMethods/GetServerName", K::Rest, "TdtmdlServerMethods", "GetServerName", {}},
      {"GET", "/DataSnap/REST/C/M/a%20b/%2F//x/", K::Rest, "C", "M", {"a b", "/", "", "x"}},
      {"GET", "/datasnap/rest/C/M/a+b?json=true&x=1", K::Rest, "C", "M", {"a+b"}},
      {"POST", "/datasnap/rest/C/M", K::Rest, "C", "updateM", {}},
      {"PUT", "/datasnap/rest/C/M/1", K::Rest, "C", "acceptM", {"1"}},
      {"DELETE", "/datasnap/rest/C/M", K::Rest, "C", "cancelM", {}},
      {"POST", "/datasnap/rest/C/%22M%22", K::Rest, "C", "M", {}},
      {"PUT", "/datasnap/rest/C/'M'/%zz", K::Rest, "C", "M", {"%zz"}},
      {"POST", "/datasnap/rest/DSAdmin/M", K::Rest, "DSAdmin", "M", {}},
      {"GET", "/datasnap/tunnel", K::Tunnel, "", "", {}},
      {"GET", "/datasnap/json", K::UnknownContext, "", "", {}},
      {"GET", "/datasnap", K::Outside, "", "", {}},
      {"GET", "/index.html", K::Outside, "", "", {}},
      {"GET", "", K::Outside, "", "", {}},
  };
  for (const auto& c : cases) {
    TDSRestTarget t = DSParseRestTarget(c.Verb, c.Target);
    EXPECT_EQ(t.Kind, c.Kind) << c.Target;
    EXPECT_EQ(t.ClassName, c.Class) << c.Target;
    EXPECT_EQ(t.MethodName, c.Method) << c.Target;
    EXPECT_EQ(t.Segments, c.Segments) << c.Target;
  }
  EXPECT_EQ(DSParseRestTarget("GET", "/datasnap/rest/C/M?JSON=true&sid=1.2.3").Query,
            (std::map<std::string, std::string>{{"json", "true"}, {"sid", "1.2.3"}}));
}

}  // namespace
}  // namespace vantrel
