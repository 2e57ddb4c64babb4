// Local HTTP and HTTPS servers for tests (library target `vtestserver`).
//
// A testsrv::Server listens on 127.0.0.1 at an ephemeral port as soon as it is constructed,
// serves files from a folder and answers scripted routes, and records every request it gets
// so that tests can check on the server side what a client sent. Nothing here ever reaches
// beyond 127.0.0.1.
//
//   testsrv::Server server({.root = std::string(VIDRELLA_FIXTURES_DIR) + "/inet"});
//   server.Route("/slow", [](const testsrv::Request&) {
//     testsrv::Reply r = testsrv::Reply::Text("late");
//     r.delayMs = 3000;
//     return r;
//   });
//   std::string url = server.BaseUrl() + "/page.html";   // "http://127.0.0.1:41234/page.html"
//   ... client work ...
//   EXPECT_EQ(server.LastRequest().Agent(), "my agent");
//
// HTTPS: Server({.tls = true}) makes a self-signed certificate for 127.0.0.1 at run time
// (once per process). Clients do not trust it unless told to: TrustCertificate(server) sets
// VIDRELLA_TEST_CA_FILE for this process (and the children it starts afterwards).
//
// Web hosts of the programs are configuration values: PointHosts writes a hosts file with the
// given keys and sets VIDRELLA_HOSTS, so that every inet::Host lookup of this process (and of
// the children it starts afterwards) sees the test server.
//
// Standalone program for process tests: `vidrella_testserver --root DIR [--port N] [--tls]`
// prints "port N" (and "ca FILE" with --tls) on its first lines of standard output, then
// serves until SIGTERM or SIGINT. Its path is StandaloneProgramPath().
//
// Handlers run on server threads (at most 16 requests are answered at once): share state with
// the test through std::atomic or a mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testsrv {

// One request as the server received it.
struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // decoded path without the query
  std::string query;   // the raw text after "?", "" when none
  std::string target;  // the request line's target as sent, escapes and query included
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;

  // Value of the first header of that name (case-insensitive); "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  std::string Agent() const { return Header("User-Agent"); }
  // Decoded value of a query parameter; "" when absent.
  std::string Param(std::string_view name) const;
};

// A scripted answer. The plain fields make a normal answer; the others shape the transfer.
struct Reply {
  int status = 200;
  std::string contentType = "text/html";
  std::vector<std::pair<std::string, std::string>> headers{};  // extra answer headers
  std::string body{};

  // Waits this long before anything of the answer is sent (client time-out tests).
  int delayMs = 0;
  // Non-empty: the body is sent with chunked transfer encoding, one chunk per element
  // (`body` is ignored), with chunkDelayMs before every chunk after the first.
  std::vector<std::string> chunks{};
  int chunkDelayMs = 0;
  // >= 0: the body is this many bytes of PatternBytes, generated while sending (large bodies
  // without holding them in memory; `body` is ignored).
  int64_t generatedBytes = -1;
  // Set: the body, shared instead of copied for every answer (large fixed bodies).
  std::shared_ptr<const std::string> sharedBody{};
  // >= 0: Content-Length announces the whole body, but the connection is closed after this
  // many body bytes.
  int64_t closeAfterBytes = -1;
  // >= 0: after this many body bytes the server pauses stallMs before sending the rest.
  int64_t stallAfterBytes = -1;
  int stallMs = 0;
  // "gzip" or "deflate": the body goes out compressed so, with its Content-Encoding, whatever
  // the client asked for (as servers and proxies do).
  std::string compression{};

  static Reply Text(std::string body, std::string contentType = "text/html");
  static Reply Redirect(std::string location, int status = 302);
  static Reply Status(int status, std::string body = "");
  static Reply Generated(int64_t bytes, std::string contentType = "application/octet-stream");
  // An error answer with `status` and a short page: Status under a name Xlib's Status macro
  // leaves alone, for tests that include Xlib.
  static Reply Error(int status, std::string body);
  // Headers that announce `bytes` bytes of page; `after` of them come, then nothing for `stallMs`.
  static Reply Stalling(int64_t bytes, int64_t after, int stallMs = 600000);
  // `body` sent only after `delayMs`: by default a request taken and never answered while a
  // client waits.
  static Reply Late(std::string body, int delayMs = 600000);
  // `body` compressed with "gzip" or "deflate".
  static Reply Compressed(std::string body, std::string compression, std::string contentType = "text/html");
};

using Handler = std::function<Reply(const Request&)>;

// A handler that gives `reply` to every request (for tables of routes).
Handler ReplyWith(Reply reply);

struct Options {
  std::string root{};  // folder served for paths without a route; "" = none (404)
  bool tls = false;  // HTTPS with the run-time certificate
  int port = 0;      // 0 = an ephemeral port
};

class Server {
 public:
  // Starts listening at once; Running() tells whether that worked.
  explicit Server(Options options = {});
  ~Server();  // stops; waiting handlers (delays, stalls) end early
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  bool Running() const;
  int Port() const;
  std::string HostPort() const;  // "127.0.0.1:PORT"
  std::string BaseUrl() const;   // "http://127.0.0.1:PORT" or "https://...", no trailing "/"
  std::u16string BaseUrlU() const;
  std::string Url(std::string_view path) const { return BaseUrl() + std::string(path); }
  std::u16string UrlU(std::string_view path) const;

  // Serves files of `dir` for paths that have no route (replaces Options::root).
  void ServeFolder(const std::string& dir);
  // Answers requests of exactly this path (any method, any query) with the handler; a later
  // registration of the same path replaces the earlier one. Routes win over files.
  void Route(const std::string& path, Handler handler);
  void RouteReply(const std::string& path, Reply reply);  // the same answer every time

  // The recorded requests, oldest first (recorded when the request arrives, before the answer).
  std::vector<Request> Requests() const;
  Request LastRequest() const;  // empty Request when none
  size_t RequestCount(std::string_view path = {}) const;  // all, or those of one path
  // Waits up to timeoutMs until at least n requests arrived; false on time-out.
  bool WaitForRequests(size_t n, int timeoutMs) const;
  void ClearRequests();

  // PEM file of the certificate clients may trust (tls servers only, else "").
  std::string CaFile() const;

  void Stop();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Byte i of every generated body, and n of them from `offset`, for checking large downloads.
char PatternByte(uint64_t i);
std::string PatternBytes(uint64_t offset, size_t n);

// A port on 127.0.0.1 that takes connections and never answers: a request to it waits for as
// long as its client lets it.
class SilentPort {
 public:
  SilentPort();
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;
  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 that is bound but never listens: connecting to it is refused at once.
// Held until destruction, so that no other server can take it meanwhile.
class RefusedPort {
 public:
  RefusedPort();
  ~RefusedPort();
  RefusedPort(const RefusedPort&) = delete;
  RefusedPort& operator=(const RefusedPort&) = delete;
  int Port() const { return port_; }
  std::string Url(std::string_view path = "/") const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 that takes each connection, reads what the client sends and then resets
// the connection (SO_LINGER 0) without a byte of answer.
class ResetPort {
 public:
  ResetPort();
  ~ResetPort();
  ResetPort(const ResetPort&) = delete;
  ResetPort& operator=(const ResetPort&) = delete;
  int Port() const { return port_; }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  int Connections() const { return connections_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// Lets HTTPS clients of this process trust the server's certificate (VIDRELLA_TEST_CA_FILE).
void TrustCertificate(const Server& server);
// Writes `file` as a hosts file ([Hosts] key=value per entry) and sets VIDRELLA_HOSTS to it.
// Values are what the programs expect for a host, e.g. server.HostPort().
bool PointHosts(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries);

// Path of the standalone server program.
std::string StandaloneProgramPath();

}  // namespace testsrv
