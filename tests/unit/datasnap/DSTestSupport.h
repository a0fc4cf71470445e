#pragma once
// A method table for the remote-method tests: the contract's methods with small test bodies plus a
// few echo methods for every parameter kind, and a gate that holds a call until the test opens it.
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "core/datasnap/DSEngine.h"
#include "core/datasnap/DSErrors.h"
#include "core/datasnap/DSMethodTable.h"
#include "core/methods/ServerMethodsContract.h"

namespace vantrel::test {

struct TTestState {
  std::mutex Lock;
  TBytes Picture;              // what GetJobProgress hands out
  std::string PictureCrc;      // its checksum
  std::promise<void> Entered;  // Block: set when the call has started
  std::promise<void> Release;  // Block: the call returns when this is set
  std::shared_future<void> ReleaseFuture = Release.get_future().share();
  int Instances = 0;
  std::shared_ptr<TDSLater> Later;  // Later: the wait of the last such call
};

struct TTestInstance : TDSMethodInstance {
  explicit TTestInstance(TTestState& s) : State(s) {
    std::lock_guard<std::mutex> g(s.Lock);
    Id = ++s.Instances;
  }
  bool Pinned() const override { return Holding; }
  std::string ClientId() const override { return "instance-" + std::to_string(Id); }
  void SetPeer(const TDSPeer& peer) override {
    Peer = peer;
    ++PeerSets;
  }
  TTestState& State;
  TDSPeer Peer;
  int PeerSets = 0;
  int Id;
  int Calls = 0;
  std::atomic<bool> Holding{false};  // "Hold" presses a pretend key
};

inline std::shared_ptr<TDSMethodTable> MakeTestTable(const std::shared_ptr<TTestState>& state) {
  using D = TDSParamDirection;
  using T = TDSParamType;
  auto t = std::make_shared<TDSMethodTable>(kServerMethodsClassName, ServerMethodsContract());
  t->SetInstanceFactory([state] { return std::make_unique<TTestInstance>(*state); });
  t->Bind("GetServerVersion", [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromInt32(1)); });
  t->Bind("GetServerName", [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromText("SHOP-PC")); });
  t->Bind("KeepAlive", [](TDSMethodInstance* self, TDSParams&) { ++static_cast<TTestInstance*>(self)->Calls; });
  t->Bind("ToggleKeypad",
          [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromBoolean(p.Text(0) == "open")); });
  t->Bind("RegisterDevice", [](TDSMethodInstance*, TDSParams& p) {
    if (p.Text(0) != "ok") throw Exception("Not approved");
  });
  t->Bind("ExecuteCustomCommand", [](TDSMethodInstance*, TDSParams& p) {
    throw Exception("Device not authorised: " + p.Text(0) + "/" + p.Text(1));
  });
  t->Bind("ExtractDesktopMonitor", [](TDSMethodInstance*, TDSParams& p) {
    if (!p.Boolean(0)) throw Exception("Mac");
  });
  t->Bind("GetJobProgress", [state](TDSMethodInstance*, TDSParams& p) {
    std::lock_guard<std::mutex> g(state->Lock);
    if (p.Text(0) != "0f8fad5b-d9cb-469f-a165-70867728950e") throw Exception("Device not authorised");
    if (!p.Text(1).empty() && p.Text(1) == state->PictureCrc) {
      p.SetResult(TDSValue::FromStream({}));
      return;
    }
    p.SetText(1, state->PictureCrc);
    p.SetResult(TDSValue::FromStream(state->Picture));
  });
  // Echo methods: every kind in, var and out.
  t->Add({"EchoInt", {{"Value", T::Int32, D::In}, {"ReturnParameter", T::Int32, D::Return}}},
         [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromInt32(p.Int32(0))); });
  t->Add({"EchoStream", {{"Value", T::Stream, D::In}, {"ReturnParameter", T::Stream, D::Return}}},
         [](TDSMethodInstance*, TDSParams& p) { p.SetResult(p.Value(0)); });
  t->Add({"Swap", {{"A", T::Text, D::InOut}, {"B", T::Boolean, D::InOut}, {"C", T::Text, D::Out}}},
         [](TDSMethodInstance*, TDSParams& p) {
           p.SetText(2, p.Text(0));
           p.SetText(0, p.Boolean(1) ? "yes" : "no");
           p.Value(1) = TDSValue::FromBoolean(!p.Boolean(1));
         });
  t->Add({"InstanceId", {{"ReturnParameter", T::Int32, D::Return}}}, [](TDSMethodInstance* self, TDSParams& p) {
    p.SetResult(TDSValue::FromInt32(static_cast<TTestInstance*>(self)->Id));
  });
  // "<kind> <address> <times told>|<user agent>"
  t->Add({"Peer", {{"ReturnParameter", T::Text, D::Return}}}, [](TDSMethodInstance* self, TDSParams& p) {
    const auto* i = static_cast<TTestInstance*>(self);
    p.SetResult(TDSValue::FromText(std::string(DSClientKindText(i->Peer.Kind)) + " " + i->Peer.Address + " " +
                                   std::to_string(i->PeerSets) + "|" + i->Peer.UserAgent));
  });
  t->Add({"Hold", {}}, [](TDSMethodInstance* self, TDSParams&) { static_cast<TTestInstance*>(self)->Holding = true; });
  t->Add({"Block", {{"ReturnParameter", T::Text, D::Return}}}, [state](TDSMethodInstance*, TDSParams& p) {
    state->Entered.set_value();
    state->ReleaseFuture.wait();
    p.SetResult(TDSValue::FromText("released"));
  });
  // Answered once the test finishes state->Later.
  t->Add({"Later", {{"ReturnParameter", T::Text, D::Return}}}, [state](TDSMethodInstance*, TDSParams& p) {
    auto later = std::make_shared<TDSLater>();
    {
      std::lock_guard<std::mutex> g(state->Lock);
      state->Later = later;
    }
    p.Defer(later, [](TDSMethodInstance*, TDSParams& p) { p.SetResult(TDSValue::FromText("answered")); });
  });
  return t;
}

}  // namespace vantrel::test
