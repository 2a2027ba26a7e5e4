/*
 * Plays the sync service for tests: it answers requests from accounts, documents and blobs kept in
 * memory, and can spoil an answer on demand. Answer takes lock_, asks TakeHostile whether to spoil
 * this request, lets Normal and Operate build the ordinary reply, then overwrites parts of it
 * according to the mode. The private helpers rely on the caller's lock and take none themselves.
 * New passwords are queued during the request and handed to the registered handler after the lock
 * is released. Clients page through documents by codes built from a running stamp.
 */
#include "tests/support/test_service/ServiceState.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <random>

#include "tests/support/TestEnvironment.h"

namespace orv::test {
namespace {

constexpr std::string_view kXmlType = "text/xml; charset=utf-8";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Works in one pass, so the ampersands of the entities it adds are not escaped again. Quotes are
// covered too, which makes the result fit attribute values as well as element text.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Element(std::string_view tag, std::string_view text) {
  return "<" + std::string(tag) + ">" + Escape(text) + "</" + std::string(tag) + ">";
}

std::string Document(std::string_view content) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><q7api>" + std::string(content) + "</q7api>";
}

// The tag is a parameter because the operations differ: login and account creation report their
// message in err_msg, the others in err.
std::string Failure(std::string_view result, std::string_view tag, std::string_view text) {
  return Element("result", result) + Element(tag, text);
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Comparing sizes first avoids building two upper-case copies for texts that cannot match.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Upper(a) == Upper(b);
}

bool IsNickname(std::string_view text) {
  if (text.size() < 3 || text.size() > 30) return false;
  // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can be.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool IsEmail(std::string_view text) {
  const size_t at = text.find('@');
  if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
    return false;
  const size_t dot = text.find('.', at);
  if (dot == std::string_view::npos || dot == at + 1 || dot + 1 >= text.size()) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0 || c == '<' || c == '>';
  });
}

std::string NewPassword() {
  // Leaves out l, o, I, O, 0 and 1, which are easily mistaken for one another when read.
  static constexpr std::string_view kChars =
      "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device device;
  // The distribution includes both ends, hence the size less one.
  std::uniform_int_distribution<size_t> pick(0, kChars.size() - 1);
  std::string password;
  for (int i = 0; i < 10; ++i) password += kChars[pick(device)];
  return password;
}

// The document without its XML declaration.
std::string DocumentBody(std::string_view xml) {
  while (!xml.empty() && std::isspace(static_cast<unsigned char>(xml.front())))
    xml.remove_prefix(1);
  // An XML declaration is allowed only at the very start of a document, and this text is about to
  // be placed inside a data element. If the declaration is never closed, nothing is left.
  if (xml.starts_with("<?")) {
    const size_t end = xml.find("?>");
    xml.remove_prefix(end == std::string_view::npos ? xml.size() : end + 2);
  }
  return std::string(xml);
}

// The code and kn are escaped as text, but the stored document goes in as markup, so it must be
// well formed for the whole reply to be.
std::string Item(std::string_view code, std::string_view kn, std::string_view xml) {
  return "<i>" + Element("code", code) + Element("kn", kn) + "<data>" + DocumentBody(xml) +
         "</data></i>";
}

std::string Boundary(std::string_view content_type) {
  const size_t at = content_type.find("boundary=");
  if (at == std::string_view::npos) return {};
  // 9 is the length of "boundary=". From `boundary="ab1"; x=y` the cut at the semicolon leaves
  // "ab1" in quotes, and the quotes are then removed.
  std::string_view boundary = content_type.substr(at + 9);
  const size_t end = boundary.find(';');
  if (end != std::string_view::npos) boundary = boundary.substr(0, end);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
    boundary = boundary.substr(1, boundary.size() - 2);
  }
  return std::string(boundary);
}

}  // namespace

std::string FormDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A plus sign stands for a space in form encoding. A percent sign counts only with two hex
    // digits after it: "%4F" gives 4 * 16 + 15 = 79, the letter O, while "%4" or "%zz" is kept as
    // it is.
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Splits before decoding, so an encoded & or = stays part of its name or value. Order and
// duplicates are kept, and empty pairs are skipped: "a=1&&b" gives a with "1" and b with an empty
// value.
ServiceFields ParseFormFields(std::string_view text) {
  ServiceFields fields;
  while (!text.empty()) {
    const size_t end = text.find('&');
    const std::string_view pair = text.substr(0, end);
    if (!pair.empty()) {
      const size_t equals = pair.find('=');
      if (equals == std::string_view::npos) {
        fields.emplace_back(FormDecode(pair), std::string());
      } else {
        fields.emplace_back(FormDecode(pair.substr(0, equals)),
                            FormDecode(pair.substr(equals + 1)));
      }
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return fields;
}

// Each turn of the loop starts with at on a delimiter, steps over it and the line break, and takes
// the headers up to the blank line and the content up to the next delimiter. A part that is cut
// short ends the loop, and the parts already read are returned.
ServiceFields ParseMultipart(std::string_view content_type, std::string_view body) {
  ServiceFields fields;
  if (!content_type.starts_with("multipart/form-data")) return fields;
  const std::string boundary = Boundary(content_type);
  if (boundary.empty()) return fields;
  const std::string delimiter = "--" + boundary;
  size_t at = body.find(delimiter);
  while (at != std::string_view::npos) {
    at += delimiter.size();
    if (body.substr(at, 2) == "--") break;  // the closing delimiter
    if (body.substr(at, 2) == "\r\n") at += 2;
    const size_t headers_end = body.find("\r\n\r\n", at);
    if (headers_end == std::string_view::npos) break;
    const std::string_view headers = body.substr(at, headers_end - at);
    const size_t content_start = headers_end + 4;
    // The line break before a delimiter belongs to the delimiter, so searching for both together
    // keeps it out of the content.
    const size_t next = body.find("\r\n" + delimiter, content_start);
    if (next == std::string_view::npos) break;
    std::string name;
    const size_t name_at = headers.find("name=\"");
    if (name_at != std::string_view::npos) {
      const size_t name_end = headers.find('"', name_at + 6);
      name = std::string(headers.substr(name_at + 6, name_end - name_at - 6));
    }
    fields.emplace_back(name, std::string(body.substr(content_start, next - content_start)));
    // Skips the line break only, leaving at on the next delimiter as the loop expects.
    at = next + 2;
  }
  return fields;
}

// ---- state ----

std::string ServiceState::AddAccount(ServiceAccount account) {
  std::lock_guard lock(lock_);
  // An account that comes with a key already in use replaces the stored one; one without a key
  // gets the next number, and the caller learns it from the return value.
  if (account.key.empty()) account.key = "U" + std::to_string(next_account_++);
  if (ServiceAccount* existing = FindByKey(account.key)) {
    *existing = account;
  } else {
    accounts_.push_back(account);
  }
  return account.key;
}

std::optional<ServiceAccount> ServiceState::FindAccount(std::string_view key) const {
  std::lock_guard lock(lock_);
  for (const auto& account : accounts_) {
    if (account.key == key) return account;
  }
  return std::nullopt;
}

std::vector<ServiceAccount> ServiceState::Accounts() const {
  std::lock_guard lock(lock_);
  return accounts_;
}

void ServiceState::SetOnPasswordIssued(std::function<void(const ServiceAccount&)> handler) {
  std::lock_guard lock(lock_);
  on_password_ = std::move(handler);
}

void ServiceState::SetNextClientId(int64_t id) {
  std::lock_guard lock(lock_);
  next_client_id_ = id;
}

void ServiceState::SetStampStart(uint64_t stamp) {
  std::lock_guard lock(lock_);
  stamp_ = stamp;
}

void ServiceState::SetSyncPageSize(int count) {
  std::lock_guard lock(lock_);
  // A page of zero items would report more documents for ever without delivering one.
  page_size_ = std::max(1, count);
}

std::string ServiceState::PutDocument(const std::string& key, const std::string& path,
                                      const std::string& xml) {
  std::lock_guard lock(lock_);
  return StoreLocked(key, path, xml);
}

std::map<std::string, ServiceDocument> ServiceState::Documents(const std::string& key) const {
  std::lock_guard lock(lock_);
  std::map<std::string, ServiceDocument> result;
  // The # ends the key, so the documents of "U12" are not taken for those of "U1". The returned
  // map is keyed by the path alone.
  const std::string prefix = key + "#";
  for (const auto& [kn, document] : documents_) {
    if (kn.starts_with(prefix)) result[kn.substr(prefix.size())] = document;
  }
  return result;
}

void ServiceState::SetAnnouncement(std::string text, std::optional<int64_t> size) {
  std::lock_guard lock(lock_);
  announcement_ = std::move(text);
  announcement_size_ = size;
}

void ServiceState::AddBlob(const std::string& id, std::string bytes) {
  std::lock_guard lock(lock_);
  blobs_[id] = std::move(bytes);
}

void ServiceState::SetHostile(std::string_view target, Hostile mode, int times) {
  std::lock_guard lock(lock_);
  hostile_.push_back({std::string(target), std::move(mode), times});
}

void ServiceState::ClearHostile() {
  std::lock_guard lock(lock_);
  hostile_.clear();
}

// Gives the name that hostile entries are matched against: blob requests share one name whatever
// their id, calls to /c/ go by their operation, and anything else by its path.
std::string ServiceState::TargetOf(const ServiceRequest& request) {
  if (request.path.starts_with("/api/blob_get/")) return "blob_get";
  if (request.path == "/c/" || request.path == "/c") return request.Operation();
  return request.path;
}

// The first entry that fits decides, in the order they were added, even when it only lets the
// request pass. With pass_first 1 and times 2, the first request is answered normally, the next
// two are spoiled, and the entry is then gone. An entry whose times is zero or less at the start
// is not used up.
std::optional<Hostile> ServiceState::TakeHostile(const std::string& target) {
  for (auto it = hostile_.begin(); it != hostile_.end(); ++it) {
    if (it->target != target && it->target != TestService::kAnyRequest) continue;
    if (it->mode.pass_first > 0) {
      --it->mode.pass_first;
      return std::nullopt;
    }
    // Copied before the erase below, which destroys the entry.
    Hostile mode = it->mode;
    if (it->times > 0 && --it->times == 0) hostile_.erase(it);
    return mode;
  }
  return std::nullopt;
}

ServiceReply ServiceState::Answer(const ServiceRequest& request) {
  std::vector<ServiceAccount> issued;
  std::function<void(const ServiceAccount&)> on_password;
  ServiceReply reply;
  {
    std::lock_guard lock(lock_);
    const std::optional<Hostile> mode = TakeHostile(TargetOf(request));
    using Kind = Hostile::Kind;
    // Depends on the order of the enumerators: the kinds from DotDotPaths on are scripts, which
    // change the items of a sync update and leave the rest of the reply to Normal. A new kind has
    // to be placed on the right side of that line.
    const bool is_script = mode && mode->kind >= Kind::DotDotPaths;
    const bool refused = mode && mode->kind == Kind::Refuse;
    // Only Refuse keeps the request from being carried out. With the other kinds the operation
    // takes effect first, so under BadXml or Status a commit is stored although the client sees a
    // failure.
    if (!refused) reply = Normal(request, is_script ? mode : std::nullopt);
    if (mode && !is_script) {
      switch (mode->kind) {
        case Kind::BadXml:
          reply.status = 200;
          reply.content_type = kXmlType;
          reply.body = "<q7api><result>1</result><sync_update><i>";
          break;
        case Kind::Status:
        case Kind::Refuse:
          reply.status = mode->status;
          reply.content_type = "text/html; charset=utf-8";
          reply.body = "<html><body><h1>" + std::to_string(mode->status) + "</h1></body></html>";
          break;
        case Kind::Delay:
          reply.delay_ms = mode->delay_ms;
          break;
        case Kind::Stall:
          reply.action = ServiceReply::Action::Stall;
          break;
        case Kind::StallMidBody:
          reply.action = ServiceReply::Action::StallMidBody;
          break;
        case Kind::CloseWithoutReply:
          reply.action = ServiceReply::Action::Close;
          break;
        case Kind::ResultFailure:
          reply.status = 200;
          reply.content_type = kXmlType;
          reply.body = Document(Element("result", "0") + Element("err_msg", mode->text) +
                                Element("err", mode->text));
          break;
        case Kind::Trickle:
          reply.status = 200;
          reply.content_type = "application/octet-stream";
          reply.action = ServiceReply::Action::Trickle;
          reply.interval_ms = mode->delay_ms;
          break;
        case Kind::Huge:
          reply.status = 200;
          reply.content_type = "application/octet-stream";
          reply.action = ServiceReply::Action::Stream;
          reply.stream_bytes = mode->bytes;
          reply.announce_length = mode->announce;
          break;
        case Kind::Reply:
          reply.status = mode->status;
          reply.content_type = mode->content_type;
          reply.body = mode->text;
          break;
        default:
          break;
      }
    }
    // Taken while the lock is still held, so each queued account is handed out by one request
    // only, even when replies are built in parallel.
    issued.swap(pending_issued_);
    on_password = on_password_;
  }
  // Runs outside the lock, so a handler that calls back into this object does not find lock_
  // already held by its own thread.
  if (on_password) {
    for (const auto& account : issued) on_password(account);
  }
  return reply;
}

ServiceReply ServiceState::Normal(const ServiceRequest& request,
                                  const std::optional<Hostile>& script) {
  ServiceReply reply;
  if (request.path.starts_with("/api/blob_get/")) {
    // 14 is the length of "/api/blob_get/". The id ends at the first comma after decoding, and
    // what follows it is ignored.
    std::string id = FormDecode(request.path.substr(14));
    id = id.substr(0, id.find(','));
    const auto blob = blobs_.find(id);
    if (blob == blobs_.end()) {
      reply.status = 404;
      reply.content_type = "text/html; charset=utf-8";
      reply.body = "<html><body><h1>404</h1></body></html>";
    } else {
      reply.content_type = "application/octet-stream";
      reply.body = blob->second;
    }
    return reply;
  }
  if (request.path != "/c/" && request.path != "/c") {
    reply.status = 404;
    reply.content_type = "text/html; charset=utf-8";
    reply.body = "<html><body><h1>404</h1></body></html>";
    return reply;
  }
  // Answered before any check of user or password, and with a plain fragment instead of a q7api
  // document.
  if (request.Operation() == "send_logs") {
    reply.body = "<b>OK</b>";
    return reply;
  }
  reply.body = Document(Operate(request, script));
  return reply;
}

std::string ServiceState::Operate(const ServiceRequest& request,
                                  const std::optional<Hostile>& script) {
  const std::string operation = request.Operation();
  // These three run without a signed-in account; the operations further down need the account's
  // key in u and its password in p.
  if (operation == "q7_login") return Login(request);
  if (operation == "q7_new") return NewAccount(request);
  if (operation == "q7_recover") return Recover(request);
  // The pointer leads into accounts_ and would dangle after a push_back. NewAccount, which adds to
  // the vector, is therefore dispatched before it is taken, and the handlers given the account
  // must not add any.
  ServiceAccount* account = FindByKey(request.Param("u"));
  if (account == nullptr || account->password != request.Param("p")) {
    return Failure("0", "err", "Wrong user or password");
  }
  if (operation == "q7_password") return Password(*account, request);
  if (operation == "q7_account") return Account(*account, request);
  if (operation == "q7_sync_update") return SyncUpdate(*account, request, script);
  if (operation == "q7_sync_commit") return SyncCommit(*account, request);
  return Failure("0", "err", "Unknown operation");
}

ServiceAccount* ServiceState::FindByKey(std::string_view key) {
  for (auto& account : accounts_) {
    if (account.key == key) return &account;
  }
  return nullptr;
}

// Accepts the key exactly, or the handle or e-mail address in any letter case. The check for an
// empty login matters because an account with an empty handle or address would otherwise match it.
ServiceAccount* ServiceState::FindByLogin(std::string_view login) {
  if (login.empty()) return nullptr;
  for (auto& account : accounts_) {
    if (account.key == login || SameText(account.handle, login) || SameText(account.email, login)) {
      return &account;
    }
  }
  return nullptr;
}

std::string ServiceState::NextClientId(const ServiceRequest& request) {
  const std::string given = request.Param("cid");
  // A client that sends an id gets it back; one that sends nothing or "q" is given the next
  // number.
  if (!given.empty() && given != "q") return given;
  return std::to_string(next_client_id_++);
}

void ServiceState::Issue(const ServiceAccount& account) {
  pending_issued_.push_back(account);
}

std::string ServiceState::Login(const ServiceRequest& request) {
  ServiceAccount* account = FindByLogin(request.Param("u"));
  if (account == nullptr || account->password != request.Param("p")) {
    return Failure("0", "err_msg", "Unknown user name or wrong password");
  }
  return Element("result", "1") + Element("o", "q7_login") + Element("kn", account->key) +
         Element("client_id", NextClientId(request)) + Element("handle", account->handle) +
         Element("name", account->name) + Element("email", account->email) +
         Element("email2", account->email2) + Element("paypal", account->paypal);
}

std::string ServiceState::NewAccount(const ServiceRequest& request) {
  const std::string handle = request.Param("id");
  const std::string email = request.Param("email");
  // The address is looked up among keys and handles as well as addresses, and so is the nickname
  // below, so that a login name leads to one account. The address is checked first, so E1 is
  // reported when both are bad.
  if (!IsEmail(email) || FindByLogin(email) != nullptr) {
    return Failure("E1", "err_msg", "This e-mail address cannot be used");
  }
  if (!IsNickname(handle) || FindByLogin(handle) != nullptr) {
    return Failure("H1", "err_msg", "This nickname cannot be used");
  }
  ServiceAccount account;
  account.key = "U" + std::to_string(next_account_++);
  account.handle = handle;
  account.email = email;
  account.name = request.Param("name");
  account.password = NewPassword();
  accounts_.push_back(account);
  Issue(account);
  return Element("result", "1");
}

std::string ServiceState::Recover(const ServiceRequest& request) {
  const std::string email = request.Param("email");
  for (auto& account : accounts_) {
    if (!email.empty() && SameText(account.email, email)) {
      // The old password stops working at once; the new one reaches the test through the handler,
      // not through the reply.
      account.password = NewPassword();
      Issue(account);
      return Element("result", "1");
    }
  }
  return Failure("0", "err", "No account has this e-mail address");
}

std::string ServiceState::Password(ServiceAccount& account, const ServiceRequest& request) {
  const std::string password = request.Param("p2");
  if (password.empty()) return Failure("0", "err", "The new password is empty");
  account.password = password;
  return Element("result", "1");
}

std::string ServiceState::Account(ServiceAccount& account, const ServiceRequest& request) {
  const std::string email = request.Param("email");
  if (!IsEmail(email)) return Failure("0", "err", "This e-mail address cannot be used");
  account.email = email;
  account.email2 = request.Param("email2");
  account.name = request.Param("name");
  // Unlike the name and second address, which become empty when they are not sent, this one is
  // kept unless the request has the parameter.
  if (request.HasParam("paypal")) account.paypal = request.Param("paypal");
  return Element("result", "1") + Element("handle", account.handle) +
         Element("name", account.name) + Element("email", account.email) +
         Element("email2", account.email2);
}

std::string ServiceState::NextCode(const std::string& key, const std::string& path) {
  char stamp[32];
  // Twenty digits hold the largest 64-bit number, and the leading zeros make text order equal to
  // number order. For key "u7", stamp 5 and path "a.sync" the code is
  // "U7@200000000000000000005#a.sync".
  std::snprintf(stamp, sizeof stamp, "%020llu", static_cast<unsigned long long>(stamp_++));
  // A leading "2" keeps every code above a client's first cursor ("KEY@2000").
  return Upper(key) + "@2" + stamp + "#" + path;
}

std::string ServiceState::StoreLocked(const std::string& key, const std::string& path,
                                      const std::string& xml) {
  const std::string code = NextCode(key, path);
  // Storing a path again replaces its document and gives it a new code, so clients that already
  // had the old version receive it again.
  documents_[key + "#" + path] = {code, xml};
  return code;
}

std::string ServiceState::ScriptItems(const std::string& key, const Hostile& script, bool& more) {
  using Kind = Hostile::Kind;
  const std::string xml = "<doc><n>1</n></doc>";
  const std::string upper = Upper(key);
  // Lacks the leading 2 that NextCode adds, so the codes made from it sort below those of stored
  // documents for the same key.
  const std::string stamp = "00000000000000000001";
  std::string items;
  more = false;
  switch (script.kind) {
    case Kind::DotDotPaths: {
      std::string absolute = script.text;
      if (absolute.empty()) absolute = (TestHome() / "outside.sync").string();
      for (const std::string& path :
           {std::string("../outside.sync"), std::string("sub/../../outside.sync"),
            std::string("..\\..\\outside.sync"), absolute}) {
        items += Item(upper + "@" + stamp + "#" + path, key + "#" + path, xml);
      }
      break;
    }
    case Kind::EmptyKn:
      items = Item(upper + "@" + stamp + "#a.sync", "", xml);
      break;
    case Kind::CodeWithoutHash:
      items = Item(upper + "@" + stamp, key + "#a.sync", xml);
      break;
    case Kind::CodeEndingInHash:
      items = Item(upper + "@" + stamp + "#", key + "#", xml);
      break;
    // Repeats one item with one code and promises more each time, so a client that waits for the
    // end or for a new code gets neither.
    case Kind::EndlessMoreSame:
      items = Item(upper + "@" + stamp + "#a.sync", key + "#a.sync", xml);
      more = true;
      break;
    case Kind::EndlessMoreRising: {
      // Here every pass brings a new path and a fresh stamp, so the client's cursor does move on,
      // yet more stays set.
      const std::string path = "r" + std::to_string(script_pass_++) + ".sync";
      items = Item(NextCode(key, path), key + "#" + path, xml);
      more = true;
      break;
    }
    default:
      break;
  }
  return items;
}

std::string ServiceState::SyncUpdate(ServiceAccount& account, const ServiceRequest& request,
                                     const std::optional<Hostile>& script) {
  std::string reply = Element("result", "1") + Element("client_id", NextClientId(request));
  if (request.Param("version_xml") == "1" && !announcement_.empty()) {
    std::string win = "<win";
    if (announcement_size_) win += " size=\"" + std::to_string(*announcement_size_) + "\"";
    reply += "<version_xml>" + win + ">" + Escape(announcement_) + "</win></version_xml>";
  }
  bool more = false;
  std::string items;
  if (script) {
    items = ScriptItems(account.key, *script, more);
  } else {
    const std::string cursor = request.Param("code");
    std::vector<std::pair<std::string, std::string>> found;  // code -> kn
    const std::string prefix = account.key + "#";
    for (const auto& [kn, document] : documents_) {
      // Codes are compared as text, and an empty cursor selects all the account's documents.
      if (kn.starts_with(prefix) && document.code > cursor) found.emplace_back(document.code, kn);
    }
    // The map is ordered by path, but a page must follow code order: a client resumes from the
    // last code it got, and a lower one left for later would be missed. With three documents and a
    // page size of 2, the first reply has two items and more 1, the next has one item and more 0.
    std::sort(found.begin(), found.end());
    const size_t count = std::min(found.size(), static_cast<size_t>(page_size_));
    more = found.size() > count;
    for (size_t i = 0; i < count; ++i) {
      items += Item(found[i].first, found[i].second, documents_[found[i].second].xml);
    }
  }
  reply += Element("more", more ? "1" : "0");
  reply += "<sync_update>" + items + "</sync_update>";
  return reply;
}

std::string ServiceState::SyncCommit(ServiceAccount& account, const ServiceRequest& request) {
  // In a commit the code parameter carries the bare path; the full code is made here and returned.
  const std::string path = request.Param("code");
  std::string data;
  // Kept apart from the value, so an empty data field is accepted while a missing one is refused.
  // If the field is repeated, the last one counts.
  bool has_data = false;
  for (const auto& [name, value] : request.fields) {
    if (name == "data") {
      data = value;
      has_data = true;
    }
  }
  if (request.method != "POST" || path.empty() || !has_data) {
    return Failure("0", "err", "A commit needs a path and its data");
  }
  const std::string code = StoreLocked(account.key, path, data);
  return Element("result", "1") + "<syncdata>" + Element("code", code) + "</syncdata>";
}

}  // namespace orv::test
