#include "core/pendant/PendantJogKeys.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/datasnap/DSMethodTable.h"
#include "core/keys/KeyCommands.h"
#include "core/remote/ServerMethodsDM.h"

namespace vantrel {

struct TPendantJogKeys::TState {
  struct TJob {
    TJogAxis Axis;
    std::string Device;
    uint64_t Hold;
  };
  std::shared_ptr<const TDSMethodTable> Table;
  TKeyCommands& Keys;
  TPressResult OnResult;
  std::unique_ptr<TDSMethodInstance> Instance;
  uint64_t Connection = 0;
  std::mutex Lock;
  std::condition_variable Wake;
  std::optional<TJob> Pending;  // guarded by Lock
  uint64_t Generation = 0;      // guarded by Lock; every press and release moves it on
  bool Quit = false;            // guarded by Lock
  bool Busy = false;            // guarded by Lock; a press is on its way

  TState(std::shared_ptr<const TDSMethodTable> t, TKeyCommands& k, const TDSPeer& peer, TPressResult r)
      : Table(std::move(t)), Keys(k), OnResult(std::move(r)), Instance(Table->CreateInstance(peer)) {
    if (auto* m = dynamic_cast<TdtmdlServerMethods*>(Instance.get())) Connection = m->ConnectionID();
  }

  void Run() {
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
      Wake.wait(lock, [&] { return Quit || Pending; });
      if (!Pending) break;  // quitting with nothing to do
      TJob job = std::move(*Pending);
      Pending.reset();
      uint64_t generation = Generation;
      Busy = true;
      lock.unlock();
      std::string error;
      try {
        const TDSMethod* m = Table->FindMethod(JogAxisInfo(job.Axis).MethodName);
        TDSParams params(m->Info);
        params.Value(0) = TDSValue::FromText(job.Device);
        DSInvoke(*m, Instance, *Table, {}, params);  // the instance exists from the start
      } catch (const std::exception& e) {
        error = e.what();
      }
      lock.lock();
      if (error.empty() && (Generation != generation || Quit)) {
        lock.unlock();
        Keys.ReleaseConnectionKeys(Connection);  // let go while the press was on its way
        lock.lock();
      }
      if (!Quit && OnResult) {
        lock.unlock();
        OnResult(job.Hold, job.Axis, error);
        lock.lock();
      }
      Busy = false;
      if (Quit && !Pending) break;
    }
    lock.unlock();
    Instance.reset();  // releases whatever the connection still holds
  }
};

TPendantJogKeys::TPendantJogKeys(std::shared_ptr<const TDSMethodTable> table, TKeyCommands& keys, const TDSPeer& peer,
                                 TPressResult onResult)
    : FState(std::make_shared<TState>(std::move(table), keys, peer, std::move(onResult))) {
  FWorker = std::thread([state = FState] { state->Run(); });
}

TPendantJogKeys::~TPendantJogKeys() {
  bool busy;
  {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Quit = true;
    FState->Pending.reset();
    ++FState->Generation;
    busy = FState->Busy;
    // Before the worker can see Quit: its instance, whose end lets the server's exit go on to
    // destroy the key commands, outlives this release.
    FState->Keys.EndConnectionKeys(FState->Connection);
  }
  FState->Wake.notify_all();
  if (busy) FWorker.detach();  // a press waiting behind another command; it releases and ends by itself
  else FWorker.join();
}

void TPendantJogKeys::Press(TJogAxis axis, const std::string& deviceId, uint64_t hold) {
  {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Pending = TState::TJob{axis, deviceId, hold};
    ++FState->Generation;
  }
  FState->Wake.notify_all();
}

void TPendantJogKeys::Renew(const std::string& deviceId) { FState->Keys.NoteCall(FState->Connection, deviceId); }

void TPendantJogKeys::Release() {
  {
    std::lock_guard<std::mutex> g(FState->Lock);
    FState->Pending.reset();
    ++FState->Generation;
  }
  FState->Keys.ReleaseConnectionKeys(FState->Connection);
}

}  // namespace vantrel
