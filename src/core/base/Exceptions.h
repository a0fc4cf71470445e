#pragma once
// Errors are exceptions that carry a message text. ClassName() gives the name shown by the
// application error handlers ("<class> <message>").
#include <stdexcept>
#include <string>

namespace vantrel {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
  virtual std::string ClassName() const { return "Exception"; }
  std::string Message() const { return what(); }
};

#define VANTREL_EXCEPTION_CLASS(Name, Base)                  \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    std::string ClassName() const override { return #Name; } \
  };

VANTREL_EXCEPTION_CLASS(EIniFileException, Exception)
VANTREL_EXCEPTION_CLASS(EOSError, Exception)
VANTREL_EXCEPTION_CLASS(EAccessViolation, Exception)
VANTREL_EXCEPTION_CLASS(EStringListError, Exception)
VANTREL_EXCEPTION_CLASS(EStyleNotFound, Exception)
VANTREL_EXCEPTION_CLASS(EInOutError, Exception)
VANTREL_EXCEPTION_CLASS(EResNotFound, Exception)

// Class name and message of any exception, for error handlers that catch std::exception.
std::string ExceptionClassName(const std::exception& e);

}  // namespace vantrel
