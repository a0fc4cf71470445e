#include "core/servercore/JobEvents.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

std::string HourMinute(const TLocalTime& t) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", t.Hour % 100, t.Minute % 100);
  return buf;
}

nlohmann::json TimeOrNull(const TLocalTime* t) { return t ? nlohmann::json(JobTimeText(*t)) : nlohmann::json(); }

}  // namespace

TJobEvents::TJobEvents(TJobEventsRoles roles)
    : FRoles(std::move(roles)),
      FTracker(*FRoles.Clock,
               [running = FRoles.Running] {
                 return running ? running->Get(ServerIni::JobStillSeconds) : ServerIni::JobStillSeconds.Default;
               }),
      FHistory(FRoles.HistoryPath),
      FWorker(*FRoles.Clock) {}

TJobEvents::~TJobEvents() = default;

void TJobEvents::AddListener(TListener listener) {
  std::lock_guard<std::mutex> g(FLock);
  FListeners.push_back(std::move(listener));
}

void TJobEvents::Look(bool found, const std::string& crc) {
  if (std::optional<TJobEvent> e = FTracker.Look(found, crc)) Tell(*e);
}

void TJobEvents::Tell(const TJobEvent& e) {
  if (FRoles.Activity) {
    std::vector<TActivityFact> facts{{"start", JobTimeText(e.Start)}};
    if (e.Kind == TJobEventKind::Ended) facts.push_back({"end", JobTimeText(e.End)});
    if (e.Kind != TJobEventKind::Started) facts.push_back({"duration", ClockText(e.DurationMs)});
    if (e.StillMs > 0) facts.push_back({"still", ClockText(e.StillMs)});
    FRoles.Activity->Add((std::string("job-") + JobEventName(e.Kind)).c_str(), facts);
  }
  if (FRoles.Log) FRoles.Log(DiagnosticsLine(e));
  std::vector<TListener> listeners;
  {
    std::lock_guard<std::mutex> g(FLock);
    listeners = FListeners;
  }
  for (const TListener& l : listeners) l(e);
  if (e.Kind == TJobEventKind::Ended) {
    TJobRecord job{e.Start, e.End, e.DurationMs, e.StillMs};
    FWorker.Add([this, job] { FHistory.Add(job); });
  }
  const std::string url = FRoles.Running ? FRoles.Running->Get(ServerIni::JobEventsURL) : std::string();
  if (url.empty() || !FRoles.Http) return;
  const std::string server = FRoles.ServerName ? FRoles.ServerName() : std::string();
  FWorker.Add([this, url, body = EventJson(e, server)] { Deliver(url, body); });
}

THttpPostResult TJobEvents::Deliver(const std::string& url, const std::string& body) {
  THttpPostResult r;
  int64_t pause = FirstRetryPauseMs;
  for (int attempt = 0; attempt <= Retries; ++attempt) {
    if (attempt > 0) {
      if (!FWorker.Pause(pause)) return r;
      pause *= 2;
    }
    try {
      r = FRoles.Http->Post(url, body, PostTimeoutMs, FWorker.Stopping());
    } catch (const std::exception& e) {
      r = {0, e.what()};
    }
    if (r.Delivered()) {
      FFailureTold = false;
      return r;
    }
    if (FWorker.Stopping()) return r;
  }
  if (!FFailureTold.exchange(true) && FRoles.Log) {
    const std::string why = r.Error.empty() ? "answer " + std::to_string(r.Status) : r.Error;
    FRoles.Log("Job events cannot be sent to " + url + ": " + why);
  }
  return r;
}

void TJobEvents::SendTest(const std::string& url, std::function<void(bool, const std::string&)> done) {
  TJobEvent e;
  e.At = FRoles.Clock->LocalTime();
  e.Start = e.At;
  const std::string server = FRoles.ServerName ? FRoles.ServerName() : std::string();
  nlohmann::json j = nlohmann::json::parse(EventJson(e, server));
  j["event"] = "test";
  j["title"] = "Test from " + (server.empty() ? std::string("the server") : server);
  j["message"] = "Job events from this server will arrive like this one.";
  FWorker.Add([this, url, body = j.dump(), done = std::move(done)] {
    if (!FRoles.Http) {
      if (done) done(false, "No HTTP client");
      return;
    }
    THttpPostResult r = Deliver(url, body);
    if (!done) return;
    if (r.Delivered()) done(true, "Delivered (answer " + std::to_string(r.Status) + ")");
    else done(false, "Not delivered: " + (r.Error.empty() ? "answer " + std::to_string(r.Status) : r.Error));
  });
}

std::string TJobEvents::EventJson(const TJobEvent& e, const std::string& server) {
  const std::string on = server.empty() ? std::string() : " on " + server;
  std::string title, message;
  switch (e.Kind) {
    case TJobEventKind::Started:
      title = "Job started" + on;
      message = "A job started at " + HourMinute(e.Start) + ".";
      break;
    case TJobEventKind::Still:
      title = "Job still" + on;
      message =
          "The job that started at " + HourMinute(e.Start) + " has not moved for " + DurationText(e.StillMs) + ".";
      break;
    case TJobEventKind::Moving:
      title = "Job moving again" + on;
      message = "The job that started at " + HourMinute(e.Start) + " is moving again.";
      break;
    case TJobEventKind::Ended:
      title = "Job ended" + on;
      message = "The job that started at " + HourMinute(e.Start) + " ended at " + HourMinute(e.End) + " after " +
                DurationText(e.DurationMs) + ".";
      break;
  }
  nlohmann::json j;
  j["event"] = JobEventName(e.Kind);
  j["state"] = JobStateName(e.State);
  j["start"] = JobTimeText(e.Start);
  j["end"] = TimeOrNull(e.Kind == TJobEventKind::Ended ? &e.End : nullptr);
  j["duration"] = e.DurationMs / 1000;
  j["still"] = e.StillMs / 1000;
  j["server"] = server;
  j["title"] = title;
  j["message"] = message;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string TJobEvents::StateJson() { return StateJson(FTracker.Snapshot()); }

std::string TJobEvents::StateJson(const TJobSnapshot& s) {
  nlohmann::json j;
  j["state"] = JobStateName(s.State);
  j["since"] = JobTimeText(s.Since);
  j["for"] = s.ForMs / 1000;
  j["start"] = TimeOrNull(s.Start ? &*s.Start : nullptr);
  j["elapsed"] = s.ElapsedMs / 1000;
  j["lastStart"] = TimeOrNull(s.Last ? &s.Last->Start : nullptr);
  j["lastEnd"] = TimeOrNull(s.Last ? &s.Last->End : nullptr);
  j["lastDuration"] = s.Last ? nlohmann::json(s.Last->DurationMs / 1000) : nlohmann::json();
  j["lastStill"] = s.Last ? nlohmann::json(s.Last->StillMs / 1000) : nlohmann::json();
  return j.dump();
}

std::string TJobEvents::PendantMessage() {
  const TJobSnapshot s = FTracker.Snapshot();
  std::vector<TJobRecord> jobs = FHistory.Jobs();
  if (s.Last && (jobs.empty() || JobTimeText(jobs.back().Start) != JobTimeText(s.Last->Start))) jobs.push_back(*s.Last);
  nlohmann::json list = nlohmann::json::array();
  for (auto it = jobs.rbegin(); it != jobs.rend() && list.size() < PendantJobs; ++it)
    list.push_back({{"start", JobTimeText(it->Start)},
                    {"end", JobTimeText(it->End)},
                    {"duration", it->DurationMs / 1000},
                    {"still", it->StillMs / 1000}});
  return "{\"job\":" + StateJson(s) + ",\"jobs\":" + list.dump() + "}";
}

std::string TJobEvents::DiagnosticsLine(const TJobEvent& e) {
  switch (e.Kind) {
    case TJobEventKind::Started: return "Job started";
    case TJobEventKind::Still: return "Job still for " + DurationText(e.StillMs);
    case TJobEventKind::Moving: return "Job moving again";
    case TJobEventKind::Ended:
      return "Job ended after " + DurationText(e.DurationMs) +
             (e.StillMs > 0 ? " (still for " + DurationText(e.StillMs) + ")" : std::string());
  }
  return {};
}

}  // namespace vantrel
