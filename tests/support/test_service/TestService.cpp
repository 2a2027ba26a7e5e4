/*
 * Runs a small HTTPS server on the loopback address for tests. One thread accepts sockets into a
 * queue, and a fixed pool of workers takes them out; a worker does the TLS handshake, reads a
 * single request, records it, asks ServiceState for the reply and plays that reply out,
 * misbehaviour included. One mutex guards the queue, the set of sockets being served and the
 * change to stopping, while the recorded requests have their own. Stopping sets the flag first,
 * then shuts sockets down to wake blocked threads, joins them, and closes what is left.
 */
#include "tests/support/test_service/TestService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <deque>
#include <set>
#include <stdexcept>
#include <thread>

#include "tests/support/TestEnvironment.h"
#include "tests/support/test_service/ServiceState.h"
#include "tests/support/test_service/TestCertificates.h"

namespace orv::test {
namespace {

// A worker stays with its connection until the end, so 16 stalled replies occupy the whole pool
// and further connections wait in the queue.
constexpr int kMaxThreads = 16;
// Checked before each read, so the buffer can exceed this by up to one 16384-byte chunk.
constexpr size_t kMaxHeaderBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;
constexpr int kSocketTimeoutSeconds = 10;
constexpr auto kStallLimit = std::chrono::seconds(60);

struct ContextFree {
  void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
using ContextPtr = std::unique_ptr<SSL_CTX, ContextFree>;

ContextPtr MakeContext(const TestCertificates::Pair& pair) {
  ContextPtr context(SSL_CTX_new(TLS_server_method()));
  if (!context) throw std::runtime_error("SSL_CTX_new failed");
  SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
  BIO* cert_bio =
      BIO_new_mem_buf(pair.certificate.data(), static_cast<int>(pair.certificate.size()));
  X509* cert = PEM_read_bio_X509(cert_bio, nullptr, nullptr, nullptr);
  BIO_free(cert_bio);
  BIO* key_bio = BIO_new_mem_buf(pair.key.data(), static_cast<int>(pair.key.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(key_bio, nullptr, nullptr, nullptr);
  BIO_free(key_bio);
  const bool ok = cert != nullptr && key != nullptr &&
                  SSL_CTX_use_certificate(context.get(), cert) == 1 &&
                  SSL_CTX_use_PrivateKey(context.get(), key) == 1;
  // The context holds its own references to both objects, so these are released whether or not
  // loading worked, and before the throw.
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("the test certificate cannot be used");
  return context;
}

// A broken pipe ends a write with an error instead of the process.
void BlockBrokenPipeSignal() {
  // The signal mask belongs to the calling thread, so the acceptor and the workers each set it for
  // themselves.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast matters where char is signed: std::tolower is undefined for negative values other
  // than EOF.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

const char* Reason(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    case 413:
      return "Payload Too Large";
    case 400:
      return "Bad Request";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// The head of a reply; a negative Length announces none (the body ends
// when the connection closes).
std::string Head(int status, std::string_view content_type, int64_t length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) +
                     "\r\nContent-Type: " + std::string(content_type);
  // Zero is still announced, which tells the client not to wait for a body.
  if (length >= 0) head += "\r\nContent-Length: " + std::to_string(length);
  return head + "\r\nConnection: close\r\n\r\n";
}

// What a trickling reply announces: far more than it will ever send.
constexpr int64_t kTrickleLength = 1000000;

// One TLS connection of the service.
class Connection {
 public:
  // SSL_set_fd does not take ownership of the socket; Serve closes it after this object is gone. A
  // failed SSL_new shows up as Accept returning false.
  Connection(SSL_CTX* context, int fd) : fd_(fd), ssl_(SSL_new(context)) {
    if (ssl_ != nullptr) SSL_set_fd(ssl_, fd_);
  }
  ~Connection() {
    if (ssl_ != nullptr) SSL_free(ssl_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Accept() { return ssl_ != nullptr && SSL_accept(ssl_) == 1; }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      // SSL_write takes an int length, so large bodies go out in pieces of at most 1 MiB.
      const int n =
          SSL_write(ssl_, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Appends what arrives to Buffer; false when the peer is gone or silent.
  bool ReadMore(std::string& buffer) {
    std::array<char, 16384> chunk;
    const int n = SSL_read(ssl_, chunk.data(), static_cast<int>(chunk.size()));
    // A closed connection, a TLS error and an expired receive timeout all end here alike.
    if (n <= 0) return false;
    buffer.append(chunk.data(), static_cast<size_t>(n));
    return true;
  }

  // Reads one request; false when none complete arrived. Status is set for a
  // request the service refuses outright.
  bool ReadRequest(ServiceRequest& request, int& refusal) {
    std::string buffer;
    size_t header_end = std::string::npos;
    // The search covers the whole buffer after each read, so a blank line split between two reads
    // is still found.
    while ((header_end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeaderBytes || !ReadMore(buffer)) return false;
    }
    // The views below point into buffer, so it must stay unchanged while the headers are parsed;
    // later body bytes go to request.body instead.
    const std::string_view head(buffer.data(), header_end);
    const size_t line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const size_t first = request_line.find(' ');
    // With no blank at all, first + 1 wraps round to zero; this search then finds nothing either,
    // and the check below refuses the request.
    const size_t second = request_line.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
      refusal = 400;
      return true;
    }
    request.method = std::string(request_line.substr(0, first));
    // For "GET /a?o=x HTTP/1.1" the blanks are at 3 and 10, so the target is "/a?o=x"; the
    // question mark at 2 splits it into path "/a" and query "o=x".
    const std::string_view target = request_line.substr(first + 1, second - first - 1);
    const size_t question = target.find('?');
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos)
      request.query = std::string(target.substr(question + 1));

    // Stays zero without a Content-Length header, and strtoull also gives zero for text that is no
    // number; the body is then empty.
    size_t length = 0;
    bool expect_continue = false;
    // A request line with no headers after it puts the position at the end, which skips the loop.
    size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
      size_t end = head.find("\r\n", at);
      if (end == std::string_view::npos) end = head.size();
      const std::string_view line = head.substr(at, end - at);
      const size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        const std::string name = Lower(Trim(line.substr(0, colon)));
        const std::string_view value = Trim(line.substr(colon + 1));
        // When a header is repeated, the last one wins.
        if (name == "content-length")
          length = std::strtoull(std::string(value).c_str(), nullptr, 10);
        if (name == "content-type") request.content_type = std::string(value);
        if (name == "expect" && Lower(value) == "100-continue") expect_continue = true;
      }
      at = end + 2;
    }
    // Decided from the announced length, before more of the body is read and before a waiting
    // client is told to continue.
    if (length > kMaxBodyBytes) {
      refusal = 413;
      return true;
    }
    // A client that sent this header may hold its body back until it sees the interim reply, so it
    // must go out before the read loop below.
    if (expect_continue && !Write("HTTP/1.1 100 Continue\r\n\r\n")) return false;
    // The last header read may already have brought part of the body, or all of it.
    request.body = buffer.substr(header_end + 4);
    while (request.body.size() < length) {
      if (!ReadMore(request.body)) return false;
    }
    // Drops bytes beyond the announced length; the connection serves one request, so nothing else
    // would use them.
    request.body.resize(length);
    request.params = ParseFormFields(request.query);
    request.fields = ParseMultipart(request.content_type, request.body);
    return true;
  }

  // Sends nothing until the client hangs up, Stopping turns true or the stall
  // limit passes.
  void WaitForHangUp(const std::atomic<bool>& stopping) {
    const auto deadline = std::chrono::steady_clock::now() + kStallLimit;
    while (!stopping && std::chrono::steady_clock::now() < deadline) {
      pollfd watch{fd_, POLLIN, 0};
      // Polling in slices of 200 ms lets the loop look at the stop flag and the deadline even if
      // the client stays silent.
      const int ready = ::poll(&watch, 1, 200);
      if (ready < 0 && errno != EINTR) return;
      if (ready > 0) {
        std::string ignored;
        // Readable can mean data or a hang-up: data is thrown away and the wait goes on, a failed
        // read ends it.
        if (!ReadMore(ignored)) return;
      }
    }
  }

  // Sends the TLS close notice without waiting for the client's. It marks a reply as complete,
  // which matters most when no length was announced.
  void Shutdown() { SSL_shutdown(ssl_); }

 private:
  int fd_;
  SSL* ssl_;
};

}  // namespace

// Tells a parameter sent with an empty value from one that is missing; Param answers an empty
// string for both.
bool ServiceRequest::HasParam(std::string_view name) const {
  return std::any_of(params.begin(), params.end(),
                     [name](const auto& p) { return p.first == name; });
}

std::string ServiceRequest::Param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return {};
}

std::string ServiceRequest::Field(std::string_view name) const {
  for (const auto& [key, value] : fields) {
    if (key == name) return value;
  }
  return {};
}

// The state shared by the acceptor, the workers and the test's own thread. The threads hold a
// plain pointer to it, so they must be joined before it is destroyed.
struct TestService::Impl {
  ServiceState state;
  // Indexed by the numeric value of ServiceCertificate.
  std::array<ContextPtr, 3> contexts;
  // Atomic because the test may switch certificates while workers are reading it.
  std::atomic<int> certificate{static_cast<int>(ServiceCertificate::Trusted)};
  std::string ca_file;

  int listen_fd = -1;
  std::thread acceptor;
  std::vector<std::thread> workers;
  std::mutex lock;
  // Both conditions are waited on with lock: this one by idle workers, stop_signal by replies that
  // are pausing.
  std::condition_variable queue_ready;
  std::condition_variable stop_signal;
  std::deque<int> queue;
  // Sockets now being served, kept so that Stop can shut them down and wake the workers blocked on
  // them.
  std::set<int> active;
  std::atomic<bool> stopping{false};
  bool stopped = false;

  mutable std::mutex records_lock;
  mutable std::condition_variable records_changed;
  std::vector<ServiceRequest> records;

  void Listen(int port, int& bound_port);
  void AcceptLoop();
  void WorkLoop();
  void Serve(int fd);
  bool Register(int fd);
  void Unregister(int fd);
  void Record(const ServiceRequest& request);
  void Delay(int ms);
  void SendFiller(Connection& connection, const ServiceReply& reply);
  void Stop();
};

void TestService::Impl::Listen(int port, int& bound_port) {
  listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  ::setsockopt(listen_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd, 64) != 0) {
    ::close(listen_fd);
    listen_fd = -1;
    throw std::runtime_error("the test service cannot listen on 127.0.0.1");
  }
  // With port 0 the system picks a free port at bind, so the real number is read back for BaseUrl.
  socklen_t size = sizeof address;
  ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &size);
  bound_port = ntohs(address.sin_port);
}

void TestService::Impl::AcceptLoop() {
  BlockBrokenPipeSignal();
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Stop sets the flag before it shuts the listener down, so an accept woken by Stop is
      // recognised here.
      if (stopping) return;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // Out of descriptors: the pause avoids a busy loop until some connection has been closed.
      if (errno == EMFILE || errno == ENFILE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      return;
    }
    std::lock_guard guard(lock);
    // Stop may have begun after accept returned; no worker would take this socket any more, so it
    // is closed here.
    if (stopping) {
      ::close(fd);
      return;
    }
    queue.push_back(fd);
    queue_ready.notify_one();
  }
}

void TestService::Impl::WorkLoop() {
  BlockBrokenPipeSignal();
  for (;;) {
    int fd = -1;
    {
      std::unique_lock guard(lock);
      queue_ready.wait(guard, [this] { return stopping || !queue.empty(); });
      // Stopping wins over queued connections; Stop closes those itself after the joins.
      if (stopping) return;
      fd = queue.front();
      queue.pop_front();
    }
    // Runs without the lock, so other workers can take connections meanwhile.
    Serve(fd);
  }
}

bool TestService::Impl::Register(int fd) {
  std::lock_guard guard(lock);
  // Tested under the same lock that Stop holds while setting the flag and walking the set, so a
  // socket is either seen by Stop or turned away here.
  if (stopping) return false;
  active.insert(fd);
  return true;
}

void TestService::Impl::Unregister(int fd) {
  std::lock_guard guard(lock);
  active.erase(fd);
}

void TestService::Impl::Record(const ServiceRequest& request) {
  std::lock_guard guard(records_lock);
  records.push_back(request);
  records_changed.notify_all();
}

void TestService::Impl::Delay(int ms) {
  std::unique_lock guard(lock);
  // A pause that Stop can cut short. The lock is released while waiting, so long delays do not
  // hold up the other threads.
  stop_signal.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

void TestService::Impl::Serve(int fd) {
  if (!Register(fd)) {
    ::close(fd);
    return;
  }
  // Bounds each blocking read or write, so a client that connects and says nothing cannot keep a
  // worker for good.
  timeval timeout{kSocketTimeoutSeconds, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  {
    // The certificate is chosen once per connection. The enclosing block makes sure the SSL object
    // is freed before the socket is closed below.
    Connection connection(contexts[static_cast<size_t>(certificate.load())].get(), fd);
    ServiceRequest request;
    int refusal = 0;
    if (connection.Accept() && connection.ReadRequest(request, refusal)) {
      if (refusal != 0) {
        // Refused requests are answered here directly; they are neither recorded nor passed to the
        // state.
        connection.Write(Head(refusal, "text/plain", 0));
        connection.Shutdown();
      } else {
        // Recorded before the answer is worked out, so a test can wait for a request whose reply
        // is delayed or stalled.
        Record(request);
        const ServiceReply reply = state.Answer(request);
        if (reply.delay_ms > 0) Delay(reply.delay_ms);
        const std::string head =
            Head(reply.status, reply.content_type, static_cast<int64_t>(reply.body.size()));
        using Action = ServiceReply::Action;
        switch (reply.action) {
          case Action::Send:
            // The close notice is sent only after a complete write, since SSL_shutdown must not
            // follow a fatal error on the connection.
            if (connection.Write(head + reply.body)) connection.Shutdown();
            break;
          case Action::Stall:
            connection.WaitForHangUp(stopping);
            break;
          case Action::StallMidBody:
            // The head announces the full length but half is sent, rounded down: a body of 101
            // bytes is announced as 101 and stops after 50.
            if (connection.Write(head + reply.body.substr(0, reply.body.size() / 2)))
              connection.WaitForHangUp(stopping);
            break;
          case Action::Close:
            // Leaving the block closes the socket with neither a reply nor a TLS close notice.
            break;
          case Action::Trickle:
            if (connection.Write(Head(reply.status, reply.content_type, kTrickleLength))) {
              // At a pause of 1000 ms the full length would take over eleven days, so in practice
              // the client hanging up or Stop ends this loop.
              for (int64_t sent = 0; sent < kTrickleLength && !stopping; ++sent) {
                if (!connection.Write("x")) break;
                Delay(reply.interval_ms);
              }
            }
            break;
          case Action::Stream:
            SendFiller(connection, reply);
            break;
        }
      }
    }
  }
  // Must come before the close: the system may reuse the number at once, and Stop could then shut
  // down a different connection.
  Unregister(fd);
  ::close(fd);
  // OpenSSL keeps its error queue per thread, and this thread goes on to other connections, so
  // errors from this one must not carry over.
  ERR_clear_error();
}

void TestService::Impl::SendFiller(Connection& connection, const ServiceReply& reply) {
  // A length of -1 makes Head leave out Content-Length, and the client then has to read until the
  // connection closes.
  const int64_t announced = reply.announce_length ? reply.stream_bytes : -1;
  if (!connection.Write(Head(reply.status, reply.content_type, announced))) return;
  const std::string chunk(64 * 1024, 'x');
  for (int64_t left = reply.stream_bytes; left > 0 && !stopping;) {
    // For example, 150000 bytes go out as 65536, 65536 and 18928.
    const auto size = static_cast<size_t>(std::min<int64_t>(left, chunk.size()));
    if (!connection.Write(std::string_view(chunk).substr(0, size))) return;
    left -= static_cast<int64_t>(size);
  }
  connection.Shutdown();
}

// Must not be called from a service thread, such as inside the password handler, because it would
// join itself. A second call returns at once, even while the first is still joining.
void TestService::Impl::Stop() {
  {
    std::lock_guard guard(lock);
    if (stopped) return;
    stopped = true;
    stopping = true;
    // Shutting down wakes the blocked accept but keeps the descriptor reserved; closing it now
    // could let its number be reused while the acceptor still holds it.
    if (listen_fd >= 0) ::shutdown(listen_fd, SHUT_RDWR);
    for (const int fd : active) ::shutdown(fd, SHUT_RDWR);
  }
  // The flag was set under the lock, so a thread about to wait either sees it or receives this
  // wake-up.
  queue_ready.notify_all();
  stop_signal.notify_all();
  if (acceptor.joinable()) acceptor.join();
  for (auto& worker : workers) {
    if (worker.joinable()) worker.join();
  }
  if (listen_fd >= 0) ::close(listen_fd);
  listen_fd = -1;
  // The threads that used the queue have been joined, so it needs no lock here.
  for (const int fd : queue) ::close(fd);
  queue.clear();
}

TestService::TestService() : TestService(TestServiceOptions{}) {}

TestService::TestService(TestServiceOptions options) : impl_(std::make_unique<Impl>()) {
  std::filesystem::path folder = options.certificate_folder;
  // An empty option falls back to the test's home folder, and if that is empty too, to the
  // system's temporary folder.
  if (folder.empty()) folder = TestHome();
  if (folder.empty()) folder = std::filesystem::temp_directory_path();
  const TestCertificates& certificates = GetTestCertificates(folder);
  impl_->ca_file = certificates.ca_file;
  impl_->contexts[static_cast<size_t>(ServiceCertificate::Trusted)] =
      MakeContext(certificates.trusted);
  impl_->contexts[static_cast<size_t>(ServiceCertificate::Unrelated)] =
      MakeContext(certificates.unrelated);
  impl_->contexts[static_cast<size_t>(ServiceCertificate::WrongName)] =
      MakeContext(certificates.wrong_name);
  // Contexts and listener must be ready before the threads start, since they use both at once. If
  // listening fails, the exception leaves with no thread running.
  impl_->Listen(options.port, port_);
  Impl* impl = impl_.get();
  impl_->acceptor = std::thread([impl] { impl->AcceptLoop(); });
  for (int i = 0; i < kMaxThreads; ++i) {
    impl_->workers.emplace_back([impl] { impl->WorkLoop(); });
  }
}

TestService::~TestService() {
  // Joins the threads before impl_ is destroyed; destroying a std::thread that is still joinable
  // would end the process.
  Stop();
}

std::string TestService::BaseUrl() const {
  // Uses the numeric address, which the trusted certificate lists as an IP name, so no name lookup
  // is involved.
  return "https://127.0.0.1:" + std::to_string(port_);
}

std::string TestService::CaFile() const {
  return impl_->ca_file;
}

void TestService::Stop() {
  impl_->Stop();
}

void TestService::UseCertificate(ServiceCertificate certificate) {
  // Takes effect for connections a worker begins to serve afterwards; those already under way keep
  // the certificate they started with.
  impl_->certificate = static_cast<int>(certificate);
}

std::vector<ServiceRequest> TestService::Requests() const {
  std::lock_guard guard(impl_->records_lock);
  // Answers a copy, so the caller can go through it while workers keep adding requests.
  return impl_->records;
}

size_t TestService::RequestCount() const {
  std::lock_guard guard(impl_->records_lock);
  return impl_->records.size();
}

bool TestService::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock guard(impl_->records_lock);
  // Counts requests recorded since the last ClearRequests, including those that arrived before
  // this call.
  return impl_->records_changed.wait_for(guard, timeout,
                                         [&] { return impl_->records.size() >= count; });
}

void TestService::ClearRequests() {
  std::lock_guard guard(impl_->records_lock);
  impl_->records.clear();
}

// This and the methods below pass their arguments on to the state object that the workers query,
// so they may run while requests are being answered.
std::string TestService::AddAccount(ServiceAccount account) {
  return impl_->state.AddAccount(std::move(account));
}

std::optional<ServiceAccount> TestService::FindAccount(std::string_view key) const {
  return impl_->state.FindAccount(key);
}

std::vector<ServiceAccount> TestService::Accounts() const {
  return impl_->state.Accounts();
}

void TestService::SetOnPasswordIssued(std::function<void(const ServiceAccount&)> handler) {
  impl_->state.SetOnPasswordIssued(std::move(handler));
}

void TestService::SetNextClientId(int64_t id) {
  impl_->state.SetNextClientId(id);
}

void TestService::SetStampStart(uint64_t stamp) {
  impl_->state.SetStampStart(stamp);
}

void TestService::SetSyncPageSize(int count) {
  impl_->state.SetSyncPageSize(count);
}

std::string TestService::PutDocument(const std::string& key, const std::string& path,
                                     const std::string& xml) {
  return impl_->state.PutDocument(key, path, xml);
}

std::map<std::string, ServiceDocument> TestService::Documents(const std::string& key) const {
  return impl_->state.Documents(key);
}

void TestService::SetAnnouncement(std::string text, std::optional<int64_t> size) {
  impl_->state.SetAnnouncement(std::move(text), size);
}

void TestService::AddBlob(const std::string& id, std::string bytes) {
  impl_->state.AddBlob(id, std::move(bytes));
}

void TestService::SetHostile(std::string_view target, Hostile mode, int times) {
  impl_->state.SetHostile(target, std::move(mode), times);
}

void TestService::ClearHostile() {
  impl_->state.ClearHostile();
}

}  // namespace orv::test
