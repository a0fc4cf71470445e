#pragma once
// What the monitor needs of a connection to the server: a module with a host and a port, whose
// connection opens on the first remote call and is closed by Close, and the four remote methods
// the monitor calls. The program binds it to the DataSnap client; tests use a fake.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

class IMonitorConnection {
 public:
  virtual ~IMonitorConnection() = default;
  virtual std::string Host() const = 0;
  virtual void SetHost(const std::string& host) = 0;
  virtual int Port() const = 0;
  virtual void SetPort(int port) = 0;
  // Closes the connection (and discards its client); the next call opens it again with the
  // current host and port.
  virtual void Close() = 0;
  // The longest wait for an answer of the server: openMs for each step of opening the connection,
  // callMs for each answer to a call; 0 waits without end. A wait that runs out drops the connection
  // and fails with EIdReadTimeout.
  virtual void SetAnswerTimeouts(int openMs, int callMs) = 0;

  // Remote methods. Failures are exceptions carrying the message text.
  // GetJobProgress replaces crc with the server's value and returns a copy of the stream's bytes
  // (empty when the server had nothing newer); a stream longer than kMaxPictureBytes fails with
  // EMonitorPictureTooLarge once that much has come.
  virtual std::vector<uint8_t> GetJobProgress(const std::string& uuid, std::string& crc) = 0;
  virtual std::string GetServerName() = 0;
  virtual void RegisterDevice(const std::string& uuid) = 0;
  // The job's state as JSON (JobStrip.h); a server of an older version lacks the method and fails.
  virtual std::string GetJobState(const std::string& uuid) = 0;
};

// Makes a new module: connection closed, empty host, the module's initial port.
using TMonitorConnectionFactory = std::function<std::unique_ptr<IMonitorConnection>()>;

// Re-pointing: close the connection, then set host and port.
void RePoint(IMonitorConnection& module, const std::string& host, int port);

// Re-points the module only when its host or port differs from the given ones.
void CheckConnection(IMonitorConnection& module, const std::string& host, int port);

// The shared module of the main window (ClientModule1): created with the window, replaced by
// Recreate after connection errors, released when the window closes. Main thread only.
class TSharedClientModule {
 public:
  explicit TSharedClientModule(TMonitorConnectionFactory factory);
  ~TSharedClientModule();
  TSharedClientModule(const TSharedClientModule&) = delete;
  TSharedClientModule& operator=(const TSharedClientModule&) = delete;

  // The module, or nullptr once released.
  IMonitorConnection* Get() const { return FModule.get(); }
  // Closes and releases the current module (errors ignored) and always makes a new one.
  void Recreate();
  // Takes the module away and releases it (closing its connection); errors ignored.
  void Release();
  const TMonitorConnectionFactory& Factory() const { return FFactory; }

 private:
  TMonitorConnectionFactory FFactory;
  std::unique_ptr<IMonitorConnection> FModule;
};

}  // namespace vantrel
