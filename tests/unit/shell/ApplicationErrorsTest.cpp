#include <gtest/gtest.h>

#include <stdexcept>

#include "core/base/Exceptions.h"
#include "core/shell/ApplicationErrors.h"

using namespace vantrel;

TEST(ApplicationErrors, ExceptionTextAndBox) {
  EIniFileException ini("Unable to write to C:\\x.ini");
  EXPECT_EQ(ApplicationExceptionText(ini), "EIniFileException Unable to write to C:\\x.ini");
  EXPECT_TRUE(ApplicationExceptionShowsBox(ini, false));
  EXPECT_FALSE(ApplicationExceptionShowsBox(ini, true));  // closing: logged only
  EXPECT_FALSE(ApplicationExceptionShowsBox(EAccessViolation("Access violation"), false));
  EXPECT_FALSE(ApplicationExceptionShowsBox(EOSError("System Error. Code: 5."), false));
  std::runtime_error plain("boom");
  EXPECT_EQ(ApplicationExceptionText(plain), "Exception boom");
}
