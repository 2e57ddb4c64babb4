#include "tests/support/test_server.h"

#include "tests/support/test_time.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/text/text.h"

namespace testsrv {

namespace {

using namespace std::chrono_literals;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 0x7f can be.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Looks up the text from the last dot of the whole path, in lower case: "/img/A.PNG" gives ".png"
// and so "image/png". A dot in a folder name, as in "/a.b/file", yields ".b/file", matches nothing
// and falls through to the default.
std::string ContentTypeFor(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html"},        {".htm", "text/html"},        {".txt", "text/plain"},
      {".json", "application/json"}, {".xml", "text/xml"},         {".js", "application/javascript"},
      {".css", "text/css"},          {".png", "image/png"},        {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},       {".gif", "image/gif"},        {".bmp", "image/bmp"},
      {".dat", "application/octet-stream"}};
  size_t dot = path.rfind('.');
  if (dot != std::string::npos) {
    auto it = types.find(Lower(path.substr(dot)));
    if (it != types.end()) return it->second;
  }
  return "application/octet-stream";
}

// The certificate is made once per process: key generation is the slow part.
struct Certificate {
  // Both pointers stay null until every step in TestCertificate has got through, so a null cert
  // tells callers that there is no certificate.
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  std::string pemFile;
  std::string folder;
  // The file has to go before the folder, because rmdir removes only empty folders. The OpenSSL
  // free functions accept null, so a certificate that was never made needs no special case.
  ~Certificate() {  // no certificate files left behind in the temporary folder
    if (!pemFile.empty()) ::unlink(pemFile.c_str());
    if (!folder.empty()) ::rmdir(folder.c_str());
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// Builds one extension from its OpenSSL configuration text and appends it. The certificate is
// passed as both issuer and subject because it signs itself. X509_add_ext stores a copy, which is
// why the extension is freed here in either case.
bool AddExtension(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// The first caller makes the certificate while concurrent callers wait in call_once. An early
// return counts as done too: there is no second try, and every later call gets the same empty
// Certificate.
const Certificate& TestCertificate() {
  static Certificate c;
  static std::once_flag once;
  std::call_once(once, [] {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (!key || !cert) return;
    // The version field counts from zero, so 2 means X.509 v3, the version that allows the
    // extensions added below.
    X509_set_version(cert, 2);
    // The mask keeps the time within 31 bits, so the serial number is not negative where long has
    // 32 bits.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::time(nullptr) & 0x7fffffff));
    // Valid from one day before now until 30 days after, so a client clock that is slightly behind
    // still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
    X509_set_pubkey(cert, key);
    // This pointer refers to the name inside the certificate, so the entry added next changes the
    // certificate directly.
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    // Issuer equal to subject is what makes it self-signed, so that a client can use the same PEM
    // file as its trust anchor.
    X509_set_issuer_name(cert, name);
    AddExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    // Clients match the host they connect to against these names, an address against the IP entry
    // and a host name against the DNS entry.
    AddExtension(cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // Signing comes last because the signature covers everything set above; a field changed
    // afterwards would invalidate it.
    if (X509_sign(cert, key, EVP_sha256()) <= 0) return;
    const char* tmp = std::getenv("TMPDIR");
    std::string dirTemplate = std::string(tmp && *tmp ? tmp : "/tmp") + "/vidrella-testcert-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with its own
    // terminating zero.
    std::vector<char> buf(dirTemplate.begin(), dirTemplate.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return;
    std::string file = std::string(buf.data()) + "/cert.pem";
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) return;
    PEM_write_X509(f, cert);
    std::fclose(f);
    // Published only at the end: a non-null cert therefore comes with its key and the path of the
    // PEM file.
    c.cert = cert;
    c.key = key;
    c.pemFile = file;
    c.folder = buf.data();
  });
  return c;
}

// Decodes in one pass, so decoded text is not decoded again: "a%2Bb+c" becomes "a+b c". A percent
// sign without two hex digits after it, such as a trailing "%4", is kept as it stands.
std::string PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else if (s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string Request::Header(std::string_view name) const {
  // Names are lowered only for the comparison; the recorded headers keep the spelling they arrived
  // with.
  std::string want = Lower(name);
  for (auto& [k, v] : headers)
    if (Lower(k) == want) return v;
  return {};
}

bool Request::HasHeader(std::string_view name) const {
  std::string want = Lower(name);
  for (auto& h : headers)
    if (Lower(h.first) == want) return true;
  return false;
}

// Splits at "&" and "=" before decoding, so an escaped separator inside a value survives: for
// "a=1&b=x%26y", "b" gives "x&y". The first match wins. A key without "=" gives "", the same as an
// absent one.
std::string Request::Param(std::string_view name) const {
  std::string_view q = query;
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    size_t eq = pair.find('=');
    if (PercentDecode(pair.substr(0, eq)) == name)
      return eq == std::string_view::npos ? std::string() : PercentDecode(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    q.remove_prefix(amp + 1);
  }
  return {};
}

Reply Reply::Text(std::string body, std::string contentType) {
  Reply r;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// Only notes the compression; State::Answer does the compressing when a request is served.
Reply Reply::Compressed(std::string body, std::string compression, std::string contentType) {
  Reply r = Text(std::move(body), std::move(contentType));
  r.compression = std::move(compression);
  return r;
}

namespace {

// `body` as a gzip stream or as a zlib ("deflate" in HTTP) stream.
std::string Compress(const std::string& body, bool gzip) {
  // For zlib, 15 is the largest window and adding 16 asks for a gzip wrapper, hence 31 for gzip
  // and 15 for a zlib stream.
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound covers the worst case for this input, so the single Z_FINISH call below can
  // complete the stream without a loop.
  std::string out(deflateBound(&z, body.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  // Anything but Z_STREAM_END means the stream is incomplete, and an empty string is given instead
  // of a partial one.
  return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace

Reply Reply::Redirect(std::string location, int status) {
  Reply r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  r.body = "moved";
  return r;
}

Reply Reply::Status(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply Reply::Generated(int64_t bytes, std::string contentType) {
  Reply r;
  r.generatedBytes = bytes;
  r.contentType = std::move(contentType);
  return r;
}

Reply Reply::Error(int status, std::string body) { return Status(status, std::move(body)); }

// The body is made of spaces. Stalling(1000, 100) announces 1000 bytes, sends 100, pauses, then
// sends the other 900 if the client and the server are still there.
Reply Reply::Stalling(int64_t bytes, int64_t after, int stallMs) {
  Reply r = Text(std::string(size_t(bytes), ' '));
  r.stallAfterBytes = after;
  r.stallMs = stallMs;
  return r;
}

Reply Reply::Late(std::string body, int delayMs) {
  Reply r = Text(std::move(body));
  r.delayMs = delayMs;
  return r;
}

// The handler copies the reply for each request, so one answer cannot alter the next. For large
// bodies use sharedBody, where only the pointer is copied.
Handler ReplyWith(Reply reply) {
  return [reply = std::move(reply)](const Request&) { return reply; };
}

// The step of 7 runs through all 26 letters before repeating, and i / 997 shifts the sequence
// every 997 bytes, so that misplaced blocks are likely to show. Byte 0 is 'a', byte 1 is 'h', and
// byte 997 is (6979 + 1) % 26 = 12, 'm'.
char PatternByte(uint64_t i) { return static_cast<char>('a' + (i * 7 + i / 997) % 26); }

std::string PatternBytes(uint64_t offset, size_t n) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = PatternByte(offset + k);
  return s;
}

// ---------------------------------------------------------------------------------------------

struct Server::State {
  Options options;
  std::unique_ptr<httplib::Server> http;
  std::thread thread;
  // Set by Stop and not cleared again, so a stopped Server stays stopped. Pauses, Answer and the
  // body providers all look at it.
  std::atomic<bool> stopping{false};
  // Stays 0 until binding has worked; Running relies on that.
  std::atomic<int> port{0};
  // Guards routes, root and requests. Hold it briefly and not while a handler runs, since handlers
  // may call back into the Server.
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::map<std::string, Handler> routes;
  std::string root;
  std::vector<Request> requests;

  // Sleeps up to ms, ending early when the server stops.
  void Pause(int ms) {
    // Sleeps in steps of 5 ms, so a stop is noticed quickly even in a pause of ten minutes. Zero
    // or less returns at once.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  }

  Reply FileReply(const std::string& path) {
    std::string dir;
    {
      // The folder is copied under the lock, so the file is read without holding up other requests
      // or ServeFolder.
      std::lock_guard lock(mutex);
      dir = root;
    }
    // Any ".." in the path is refused, even inside a file name such as "a..b", so that a request
    // cannot climb out of the folder.
    if (dir.empty() || path.find("..") != std::string::npos) return Reply::Status(404, "not found");
    std::ifstream in(dir + path, std::ios::binary);
    if (!in) return Reply::Status(404, "not found");
    std::ostringstream ss;
    ss << in.rdbuf();
    return Reply::Text(ss.str(), ContentTypeFor(path));
  }

  // Runs on a pool thread, possibly several at a time. The body providers set below are called
  // after this method has returned, so they must own what they use and not refer to its locals.
  void Answer(const httplib::Request& req, httplib::Response& res) {
    Request r;
    r.method = req.method;
    r.path = req.path;
    // The query is cut from the raw target, so its escapes remain for Request::Param to decode:
    // "/a?x=%20" gives "x=%20".
    size_t q = req.target.find('?');
    r.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
    r.target = req.target;
    // Copied before Accept-Encoding is erased below, so tests still see that header in the
    // recorded request.
    for (auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    r.body = req.body;
    // Answers go out as their route made them (Reply::compression says when compressed): the
    // server library would compress every text answer for a client that accepts it, and hold
    // back the pieces of a trickled one meanwhile. It decides from the request after the
    // handler, on a request it owns as non-const.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    // The handler is copied out and called after the lock is released. Called under it, a handler
    // that used Route or Requests would deadlock, and a slow one would block all other requests.
    Handler handler;
    {
      std::lock_guard lock(mutex);
      requests.push_back(r);
      auto it = routes.find(r.path);
      if (it != routes.end()) handler = it->second;
    }
    // Recording and waking come before the handler and any delay, so WaitForRequests can return
    // while the answer is still held back.
    arrived.notify_all();
    Reply reply = handler ? handler(r) : FileReply(r.path);
    if (reply.delayMs > 0) Pause(reply.delayMs);
    if (stopping) return;
    res.status = reply.status;
    for (auto& [k, v] : reply.headers) res.set_header(k, v);
    if (!reply.compression.empty()) {
      // Sent through the provider below, which the server library never compresses again.
      reply.body = Compress(reply.body, reply.compression == "gzip");
      res.set_header("Content-Encoding", reply.compression);
      // A shared body counts as shaped below, which leads the compressed bytes to the provider
      // instead of set_content.
      if (!reply.sharedBody && reply.generatedBytes < 0) reply.sharedBody = std::make_shared<const std::string>(reply.body);
    }

    // Chunks take precedence over the generated, shared, closing and stalling fields, which are
    // not looked at on this path.
    if (!reply.chunks.empty()) {
      auto chunks = std::make_shared<std::vector<std::string>>(std::move(reply.chunks));
      // The position is shared because the provider is called again for each piece, and its
      // captures must be copyable to fit in a std::function.
      auto index = std::make_shared<size_t>(0);
      int delay = reply.chunkDelayMs;
      res.set_chunked_content_provider(reply.contentType, [this, chunks, index, delay](size_t, httplib::DataSink& sink) {
        if (*index >= chunks->size()) {
          sink.done();
          return true;
        }
        if (*index > 0 && delay > 0) Pause(delay);
        // Returning false makes the library give up the transfer, so the client sees a body cut
        // short instead of a proper end.
        if (stopping) return false;
        const std::string& c = (*chunks)[(*index)++];
        // Empty elements are skipped because a chunk of length zero marks the end of a chunked
        // body.
        if (!c.empty() && !sink.write(c.data(), c.size())) return false;
        return true;
      });
      return;
    }

    bool generated = reply.generatedBytes >= 0;
    bool shaped = generated || reply.sharedBody || reply.closeAfterBytes >= 0 || reply.stallAfterBytes >= 0;
    if (!shaped) {
      res.set_content(reply.body, reply.contentType);
      return;
    }
    std::shared_ptr<const std::string> body =
        reply.sharedBody ? reply.sharedBody : std::make_shared<const std::string>(std::move(reply.body));
    // This becomes the Content-Length. It stays the full size even when closeAfter ends the
    // transfer early, which is how a client gets a truncated body.
    uint64_t total = generated ? static_cast<uint64_t>(reply.generatedBytes) : body->size();
    int64_t closeAfter = reply.closeAfterBytes;
    int64_t stallAfter = reply.stallAfterBytes;
    int stallMs = reply.stallMs;
    // Remembers across provider calls that the pause has been taken. Without it, the call at the
    // stall offset and each later one would pause again.
    auto stalled = std::make_shared<bool>(false);
    res.set_content_provider(
        total, reply.contentType,
        [this, body, generated, closeAfter, stallAfter, stallMs, stalled](size_t offset, size_t length,
                                                                          httplib::DataSink& sink) {
          if (stopping) return false;
          if (closeAfter >= 0 && offset >= static_cast<uint64_t>(closeAfter)) return false;
          if (stallAfter >= 0 && !*stalled && offset >= static_cast<uint64_t>(stallAfter)) {
            *stalled = true;
            Pause(stallMs);
            if (stopping) return false;
          }
          // Pieces of at most 256 KiB bound the memory for generated bodies and let the stopping
          // flag be checked between them.
          size_t n = std::min<size_t>(length, 256 * 1024);
          // Ends the piece exactly at the limit. With closeAfter 300000 and a larger body, the
          // pieces are 262144 and 37856 bytes, and the next call returns false. The check above
          // keeps the subtraction from wrapping.
          if (closeAfter >= 0) n = std::min<size_t>(n, static_cast<size_t>(closeAfter) - offset);
          // Cuts the piece so that the next call starts exactly at the stall offset, where the
          // pause is taken.
          if (stallAfter >= 0 && !*stalled && offset < static_cast<uint64_t>(stallAfter))
            n = std::min<size_t>(n, static_cast<size_t>(stallAfter) - offset);
          if (generated) {
            std::string part = PatternBytes(offset, n);
            return sink.write(part.data(), n);
          }
          return sink.write(body->data() + offset, n);
        });
  }
};

// Each failure returns early and leaves port at 0, so the object is still usable but Running() is
// false. Nothing is thrown for a port already in use.
Server::Server(Options options) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.options = options;
  s.root = options.root;
  if (options.tls) {
    const Certificate& c = TestCertificate();
    if (!c.cert) return;
    s.http = std::make_unique<httplib::SSLServer>(c.cert, c.key);
  } else {
    s.http = std::make_unique<httplib::Server>();
  }
  if (!s.http->is_valid()) return;
  // The library takes ownership of the pool. Paused answers each occupy one of its 16 threads, so
  // that many stalls at once keep further requests waiting.
  s.http->new_task_queue = [] { return new httplib::ThreadPool(16); };
  // An idle kept-alive connection also holds a pool thread; the short time-out, in seconds, frees
  // it soon.
  s.http->set_keep_alive_timeout(2);
  s.http->set_payload_max_length(64u << 20);
  // Refers to the State, not the Server. The State lives on the heap until Stop, called by the
  // destructor, has joined the listening thread.
  auto answer = [&s](const httplib::Request& req, httplib::Response& res) { s.Answer(req, res); };
  const std::string any = "(.*)";  // absolute targets too, as a proxy gets them
  s.http->Get(any, answer);
  s.http->Post(any, answer);
  s.http->Put(any, answer);
  s.http->Delete(any, answer);
  s.http->Patch(any, answer);
  s.http->Options(any, answer);
  int port = options.port;
  if (port > 0) {
    if (!s.http->bind_to_port("127.0.0.1", port)) return;
  } else {
    // Binding happens here, before the thread starts, so the port is known when the constructor
    // returns and a failure can be reported.
    port = s.http->bind_to_any_port("127.0.0.1");
    if (port <= 0) return;
  }
  s.port = port;
  s.thread = std::thread([&s] { s.http->listen_after_bind(); });
  // listen_after_bind marks the server running at once; wait for that, boundedly.
  for (int i = 0; i < 200 && !s.http->is_running(); ++i) std::this_thread::sleep_for(5ms);
}

Server::~Server() { Stop(); }

// The order matters: the flag comes first so that paused handlers finish, then the listener is
// stopped, then the thread is joined. Joining while a handler slept on would take as long as its
// pause. A second call, such as the destructor's after an explicit Stop, finds nothing left to
// join.
void Server::Stop() {
  State& s = *state_;
  s.stopping = true;
  if (s.http) s.http->stop();
  if (s.thread.joinable()) s.thread.join();
}

bool Server::Running() const { return state_->http && state_->port > 0 && state_->http->is_running(); }
int Server::Port() const { return state_->port; }
std::string Server::HostPort() const { return "127.0.0.1:" + std::to_string(Port()); }
std::string Server::BaseUrl() const { return (state_->options.tls ? "https://" : "http://") + HostPort(); }

std::u16string Server::BaseUrlU() const { return txt::FromUtf8(BaseUrl()); }
std::u16string Server::UrlU(std::string_view path) const { return txt::FromUtf8(Url(path)); }

// Takes effect from the next file lookup; a file already being read still comes from the earlier
// folder.
void Server::ServeFolder(const std::string& dir) {
  std::lock_guard lock(state_->mutex);
  state_->root = dir;
}

void Server::Route(const std::string& path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->routes[path] = std::move(handler);
}

void Server::RouteReply(const std::string& path, Reply reply) {
  Route(path, [reply](const Request&) { return reply; });
}

// Returns a copy taken under the lock, so the caller can go through it while further requests
// arrive.
std::vector<Request> Server::Requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

Request Server::LastRequest() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.empty() ? Request{} : state_->requests.back();
}

// Compares with the decoded path without its query, so "/a?x=1" counts for "/a".
size_t Server::RequestCount(std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  if (path.empty()) return state_->requests.size();
  return static_cast<size_t>(std::count_if(state_->requests.begin(), state_->requests.end(),
                                           [&](const Request& r) { return r.path == path; }));
}

// Counts from the last ClearRequests, not from this call: requests that are already recorded
// satisfy it at once. The time-out is stretched by testtime::Ms, so 1000 waits up to 2000 ms with
// the default factor.
bool Server::WaitForRequests(size_t n, int timeoutMs) const {
  std::unique_lock lock(state_->mutex);
  return state_->arrived.wait_for(lock, std::chrono::milliseconds(testtime::Ms(timeoutMs)),
                                  [&] { return state_->requests.size() >= n; });
}

void Server::ClearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

std::string Server::CaFile() const { return state_->options.tls ? TestCertificate().pemFile : std::string(); }

// ---------------------------------------------------------------------------------------------

namespace {

// A socket bound to an ephemeral port of 127.0.0.1, listening or not; -1 when that fails.
int BoundLoopback(bool listening, int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // The port is left at zero, which asks the kernel for a free one; getsockname then reads back
  // which one it chose.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The && chain keeps the order bind, listen, getsockname. The caller's port is written only when
  // all of them worked and otherwise keeps its value.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && (!listening || ::listen(fd, 64) == 0) &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

// The kernel completes the connections in the backlog; nobody ever reads them.
SilentPort::SilentPort() { fd_ = BoundLoopback(true, port_); }

SilentPort::~SilentPort() {
  if (fd_ >= 0) ::close(fd_);
}

RefusedPort::RefusedPort() { fd_ = BoundLoopback(false, port_); }

RefusedPort::~RefusedPort() {
  if (fd_ >= 0) ::close(fd_);
}

// One thread handles the connections one after another, so a client that sends nothing can delay
// the next by up to two seconds.
ResetPort::ResetPort() {
  fd_ = BoundLoopback(true, port_);
  if (fd_ < 0) return;
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      // Waits at most 50 ms at a time, so the thread notices stopping_ even when nobody connects;
      // a blocking accept would keep the destructor waiting.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      // Counted on accept, before the reset, so a test can see the number rise while its client is
      // still waiting.
      ++connections_;
      // The request is read first: a reset before it arrived could pass for a refused send.
      pollfd in{c, POLLIN, 0};
      char buffer[4096];
      if (::poll(&in, 1, 2000) > 0) (void)::recv(c, buffer, sizeof buffer, 0);
      // Lingering switched on with a time of zero makes close discard the connection with a reset
      // instead of the normal orderly end.
      linger l{1, 0};
      ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      ::close(c);
    }
  });
}

// The thread is joined before the socket is closed, since it still polls that descriptor and the
// number could be reused by another open.
ResetPort::~ResetPort() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

std::string RefusedPort::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TrustCertificate(const Server& server) {
  std::string file = server.CaFile();
  // A server without TLS has no CA file, so the process-wide certificate is used, and made now if
  // need be. That lets a test set up trust before it starts its TLS server.
  if (file.empty()) file = TestCertificate().pemFile;
  ::setenv("VIDRELLA_TEST_CA_FILE", file.c_str(), 1);
}

bool PointHosts(const std::string& file, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Binary mode writes the line ends exactly as given, and an existing file is replaced.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << "[Hosts]\r\n";
  for (auto& [k, v] : entries) out << k << "=" << v << "\r\n";
  // Closing flushes the buffered text, so the check after it also catches a late write error such
  // as a full disk. The variable is set only for a file written completely.
  out.close();
  if (!out) return false;
  ::setenv("VIDRELLA_HOSTS", file.c_str(), 1);
  return true;
}

// The path is a macro fixed when the library is built, so it does not depend on the working
// directory of the test unless that macro holds a relative path.
std::string StandaloneProgramPath() { return VIDRELLA_TESTSERVER_PATH; }

}  // namespace testsrv
