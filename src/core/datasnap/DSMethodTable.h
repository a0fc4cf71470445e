#pragma once
// The method table the server engine dispatches: each method of the served class with its typed
// parameters and a handler. The hosting binds handlers by method name; the engine finds a method
// by "Class.Method" without regard to letter case and calls its handler on the worker thread of
// the client's connection, with that connection's instance of the served class.
//
// Binding a method:
//   table.Bind("GetJobProgress", [](TDSMethodInstance* self, TDSParams& p) {
//     std::string crc = p.Text(1);          // in and var values by position
//     p.SetText(1, newCrc);                 // var value handed back
//     p.SetResult(TDSValue::FromStream(bytes));
//   });
// A handler fails by throwing; the client receives the exception's message.
//
// A call that waits for something outside (an operator's answer) holds no thread while it waits: its
// handler starts the wait and returns after TDSParams::Defer; the engine goes on serving other
// connections and answers the call once the wait is over (TDSLater::Finish), after running the rest
// of the call on a thread of the connection:
//   auto later = std::make_shared<TDSLater>();
//   StartAsking([later](std::exception_ptr error) { later->Finish(error); });
//   p.Defer(later);  // the call fails with the error, if any
// The connection's further requests wait for the answer, so its replies stay in order.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/datasnap/DSPeer.h"
#include "core/datasnap/DSValue.h"

namespace vantrel {

struct TDSParamInfo {
  std::string Name;
  TDSParamType Type;
  TDSParamDirection Direction;
};

struct TDSMethodInfo {
  std::string Name;
  // Declared parameters in order; a function result is the last entry, named "ReturnParameter"
  // with direction Return.
  std::vector<TDSParamInfo> Params;
  bool HasResult() const { return !Params.empty() && Params.back().Direction == TDSParamDirection::Return; }
  // Parameters passed in by a caller (in and var), in order.
  size_t InputCount() const;
};

class TDSMethodInstance;
class TDSParams;
using TDSMethodHandler = std::function<void(TDSMethodInstance* self, TDSParams& params)>;

// The wait of a deferred call (see above). Thread-safe.
class TDSLater {
 public:
  // The wait is over; error (when not null) is what the call fails with. Once; any thread.
  void Finish(std::exception_ptr error = nullptr);
  // f runs once the wait is over: at once when it is, else on the thread that calls Finish. Once.
  void Then(std::function<void()> f);
  // Throws the error Finish was given, if any.
  void Rethrow() const;

 private:
  mutable std::mutex FLock;
  bool FDone = false;
  std::exception_ptr FError;
  std::function<void()> FThen;
};

// Parameter values of one call, by position (the result is the last position).
class TDSParams {
 public:
  explicit TDSParams(const TDSMethodInfo& info);
  const TDSMethodInfo& Info() const { return *FInfo; }
  size_t Count() const { return FValues.size(); }
  TDSValue& Value(size_t i);
  const TDSValue& Value(size_t i) const;
  // Typed access; a NULL reads as "" / false / 0 / empty stream.
  std::string Text(size_t i) const { return Value(i).AsText(); }
  bool Boolean(size_t i) const { return Value(i).AsBoolean(); }
  int32_t Int32(size_t i) const { return Value(i).AsInt32(); }
  const TBytes& Stream(size_t i) const { return Value(i).AsStream(); }
  void SetText(size_t i, std::string s) { Value(i) = TDSValue::FromText(std::move(s)); }
  void SetResult(TDSValue v);

  // The call is answered once later's wait is over, after then (when given) has run with the
  // connection's instance; then may set the values handed back, throw, or defer again. A handler
  // that defers returns normally.
  void Defer(std::shared_ptr<TDSLater> later, TDSMethodHandler then = {});
  // The wait of a deferred call; null when the call is answered now.
  const std::shared_ptr<TDSLater>& Later() const { return FLater; }
  // What runs when the wait is over (it throws the wait's error first): a wrapper of a handler that
  // must see the end of the call wraps it after the handler has returned.
  TDSMethodHandler& Rest() { return FRest; }

 private:
  friend void DSResume(std::unique_ptr<TDSMethodInstance>& instance, TDSParams& params);
  const TDSMethodInfo* FInfo;
  std::vector<TDSValue> FValues;
  std::shared_ptr<TDSLater> FLater;
  TDSMethodHandler FRest;
};

// The per-connection instance of the served class.
class TDSMethodInstance {
 public:
  virtual ~TDSMethodInstance() = default;
  // Whether ending this instance now would take something from its client that the client still
  // holds (the served class decides what). A connection or session whose instance is pinned is never
  // closed to make room for another client. Called from any thread, never during one of its calls.
  virtual bool Pinned() const { return false; }
  // Who the client's calls said it is (the served class decides), for connection notifications and
  // for finding a client's connections (TDSServer::CloseClient); empty when unknown. Called from any
  // thread, also while one of its calls runs.
  virtual std::string ClientId() const { return {}; }
  // Who the instance serves: called once by the engine right after it created the instance for a
  // connection or session, before its first call.
  virtual void SetPeer(const TDSPeer&) {}
};

using TDSInstanceFactory = std::function<std::unique_ptr<TDSMethodInstance>()>;

struct TDSMethod {
  TDSMethodInfo Info;
  TDSMethodHandler Handler;
};

class TDSMethodTable {
 public:
  // The served class's name; its methods are declared by the list (a handler-less method fails
  // when called until it is bound).
  TDSMethodTable(std::string className, const std::vector<TDSMethodInfo>& methods);
  const std::string& ClassName() const { return FClassName; }

  // Binds a handler to a declared method; throws Exception for an unknown name.
  void Bind(std::string_view methodName, TDSMethodHandler handler);
  // Declares and binds a method that is not in the list.
  void Add(TDSMethodInfo info, TDSMethodHandler handler);
  void SetInstanceFactory(TDSInstanceFactory f) { FFactory = std::move(f); }
  // A new instance that serves peer (SetPeer called).
  std::unique_ptr<TDSMethodInstance> CreateInstance(const TDSPeer& peer) const;

  // By "Class.Method" (case-insensitive, quoted parts and a "CALL " prefix allowed), or by the
  // method name alone (FindMethod). nullptr when not found.
  const TDSMethod* Find(std::string_view commandText) const;
  const TDSMethod* FindMethod(std::string_view methodName) const;
  const std::vector<TDSMethod>& Methods() const { return FMethods; }

 private:
  std::string FClassName;
  std::vector<TDSMethod> FMethods;
  TDSInstanceFactory FFactory;
};

// Runs a method: the handler with the connection's instance, created for peer on first use. When it
// returns with params.Later() set, the call waits (see DSResume).
void DSInvoke(const TDSMethod& m, std::unique_ptr<TDSMethodInstance>& instance, const TDSMethodTable& table,
              const TDSPeer& peer, TDSParams& params);
// Runs the rest of a deferred call whose wait is over, with the connection's instance; throws what the
// call fails with. The call may defer again (params.Later() set).
void DSResume(std::unique_ptr<TDSMethodInstance>& instance, TDSParams& params);

}  // namespace vantrel
