#pragma once

// What the test service knows and how it answers one request; the network
// side lives in TestService.cpp.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_service/TestService.h"

namespace orv::test {

// How the connection answers.
struct ServiceReply {
  enum class Action { Send, Stall, StallMidBody, Close, Trickle, Stream };
  Action action = Action::Send;
  int delay_ms = 0;
  // Trickle: the pause between bytes. Stream: the bytes of filler sent and
  // whether their length is announced.
  int interval_ms = 0;
  int64_t stream_bytes = 0;
  bool announce_length = true;
  int status = 200;
  std::string content_type = "text/xml; charset=utf-8";
  std::string body;
};

// Decodes a form field: "+" is a blank, "%XX" a byte.
std::string FormDecode(std::string_view text);
// The fields of a query or form body, decoded, in order.
ServiceFields ParseFormFields(std::string_view text);
// The fields of a multipart/form-data body; empty when it does not parse.
ServiceFields ParseMultipart(std::string_view content_type, std::string_view body);

class ServiceState {
 public:
  ServiceReply Answer(const ServiceRequest& request);

  std::string AddAccount(ServiceAccount account);
  std::optional<ServiceAccount> FindAccount(std::string_view key) const;
  std::vector<ServiceAccount> Accounts() const;
  void SetOnPasswordIssued(std::function<void(const ServiceAccount&)> handler);
  void SetNextClientId(int64_t id);
  void SetStampStart(uint64_t stamp);
  void SetSyncPageSize(int count);
  std::string PutDocument(const std::string& key, const std::string& path, const std::string& xml);
  std::map<std::string, ServiceDocument> Documents(const std::string& key) const;
  void SetAnnouncement(std::string text, std::optional<int64_t> size);
  void AddBlob(const std::string& id, std::string bytes);
  void SetHostile(std::string_view target, Hostile mode, int times);
  void ClearHostile();

 private:
  struct HostileEntry {
    std::string target;
    Hostile mode;
    int times;
  };
  // Name of the request for hostile modes: the operation, "blob_get",
  // "send_logs" or the path.
  static std::string TargetOf(const ServiceRequest& request);
  std::optional<Hostile> TakeHostile(const std::string& target);
  ServiceReply Normal(const ServiceRequest& request, const std::optional<Hostile>& script);
  std::string Operate(const ServiceRequest& request, const std::optional<Hostile>& script);
  ServiceAccount* FindByLogin(std::string_view login);
  ServiceAccount* FindByKey(std::string_view key);
  std::string NextClientId(const ServiceRequest& request);
  std::string StoreLocked(const std::string& key, const std::string& path, const std::string& xml);
  std::string NextCode(const std::string& key, const std::string& path);
  void Issue(const ServiceAccount& account);

  std::string Login(const ServiceRequest& request);
  std::string NewAccount(const ServiceRequest& request);
  std::string Recover(const ServiceRequest& request);
  std::string Password(ServiceAccount& account, const ServiceRequest& request);
  std::string Account(ServiceAccount& account, const ServiceRequest& request);
  std::string SyncUpdate(ServiceAccount& account, const ServiceRequest& request,
                         const std::optional<Hostile>& script);
  std::string SyncCommit(ServiceAccount& account, const ServiceRequest& request);
  std::string ScriptItems(const std::string& key, const Hostile& script, bool& more);

  mutable std::mutex lock_;
  std::vector<ServiceAccount> accounts_;
  int64_t next_account_ = 1;
  int64_t next_client_id_ = 1;
  uint64_t stamp_ = 10000000000000000000ULL;
  int page_size_ = 50;
  int script_pass_ = 0;
  // kn -> document
  std::map<std::string, ServiceDocument> documents_;
  std::string announcement_;
  std::optional<int64_t> announcement_size_;
  std::map<std::string, std::string> blobs_;
  std::vector<HostileEntry> hostile_;
  std::function<void(const ServiceAccount&)> on_password_;
  std::vector<ServiceAccount> pending_issued_;
};

}  // namespace orv::test
