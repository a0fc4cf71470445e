#include "core/datasnap/DSMethodTable.h"

#include "core/base/Text.h"
#include "core/datasnap/DSErrors.h"

namespace vantrel {

size_t TDSMethodInfo::InputCount() const {
  size_t n = 0;
  for (const auto& p : Params)
    if (p.Direction == TDSParamDirection::In || p.Direction == TDSParamDirection::InOut) ++n;
  return n;
}

TDSParams::TDSParams(const TDSMethodInfo& info) : FInfo(&info), FValues(info.Params.size()) {}

TDSValue& TDSParams::Value(size_t i) {
  if (i >= FValues.size()) throw TDBXError("Parameter index out of range", TDBXError::BadCall);
  return FValues[i];
}

const TDSValue& TDSParams::Value(size_t i) const {
  if (i >= FValues.size()) throw TDBXError("Parameter index out of range", TDBXError::BadCall);
  return FValues[i];
}

void TDSParams::SetResult(TDSValue v) {
  if (!FInfo->HasResult()) throw TDBXError("Method has no result", TDBXError::BadCall);
  FValues.back() = std::move(v);
}

void TDSLater::Finish(std::exception_ptr error) {
  std::function<void()> then;
  {
    std::lock_guard<std::mutex> g(FLock);
    if (FDone) return;
    FDone = true;
    FError = std::move(error);
    then = std::move(FThen);
  }
  if (then) then();
}

void TDSLater::Then(std::function<void()> f) {
  {
    std::lock_guard<std::mutex> g(FLock);
    if (!FDone) {
      FThen = std::move(f);
      return;
    }
  }
  f();
}

void TDSLater::Rethrow() const {
  std::exception_ptr error;
  {
    std::lock_guard<std::mutex> g(FLock);
    error = FError;
  }
  if (error) std::rethrow_exception(error);
}

void TDSParams::Defer(std::shared_ptr<TDSLater> later, TDSMethodHandler then) {
  FRest = [later, then = std::move(then)](TDSMethodInstance* self, TDSParams& p) {
    later->Rethrow();
    if (then) then(self, p);
  };
  FLater = std::move(later);
}

TDSMethodTable::TDSMethodTable(std::string className, const std::vector<TDSMethodInfo>& methods)
    : FClassName(std::move(className)) {
  for (const auto& m : methods) FMethods.push_back(TDSMethod{m, nullptr});
}

void TDSMethodTable::Bind(std::string_view methodName, TDSMethodHandler handler) {
  for (auto& m : FMethods)
    if (m.Info.Name == methodName) {
      m.Handler = std::move(handler);
      return;
    }
  throw Exception("Unknown remote method " + std::string(methodName));
}

void TDSMethodTable::Add(TDSMethodInfo info, TDSMethodHandler handler) {
  FMethods.push_back(TDSMethod{std::move(info), std::move(handler)});
}

std::unique_ptr<TDSMethodInstance> TDSMethodTable::CreateInstance(const TDSPeer& peer) const {
  std::unique_ptr<TDSMethodInstance> instance = FFactory ? FFactory() : std::make_unique<TDSMethodInstance>();
  instance->SetPeer(peer);
  return instance;
}

namespace {
std::string_view Unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}
}  // namespace

const TDSMethod* TDSMethodTable::FindMethod(std::string_view methodName) const {
  methodName = Unquote(methodName);
  for (const auto& m : FMethods)
    if (SameText(m.Info.Name, methodName)) return &m;
  return nullptr;
}

const TDSMethod* TDSMethodTable::Find(std::string_view text) const {
  std::string t = Trim(text);
  if (t.size() > 5 && SameText(std::string_view(t).substr(0, 5), "CALL ")) t = Trim(std::string_view(t).substr(5));
  std::string_view s = t;
  size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) return nullptr;
  if (!SameText(Unquote(s.substr(0, dot)), FClassName)) return nullptr;
  return FindMethod(s.substr(dot + 1));
}

void DSInvoke(const TDSMethod& m, std::unique_ptr<TDSMethodInstance>& instance, const TDSMethodTable& table,
              const TDSPeer& peer, TDSParams& params) {
  if (!m.Handler) throw Exception(m.Info.Name + " is not available");
  if (!instance) instance = table.CreateInstance(peer);
  m.Handler(instance.get(), params);
}

void DSResume(std::unique_ptr<TDSMethodInstance>& instance, TDSParams& params) {
  TDSMethodHandler rest = std::move(params.FRest);
  params.FRest = nullptr;
  params.FLater.reset();
  if (!instance) throw Exception("The connection has ended");
  if (rest) rest(instance.get(), params);
}

}  // namespace vantrel
