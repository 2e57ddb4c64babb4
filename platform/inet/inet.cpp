// Internet sessions and requests over libcurl.
//
// Each request owns one easy handle driven by its own multi handle, so that reading can be
// pulled in chunks by the caller (as the programs do) instead of pushed through callbacks.
// The transfer runs only while the caller waits in InetOpenUrl/InetSendRequest/InetReadFile;
// every such wait is bounded by the handle's time-outs.
#include "platform/inet/inet.h"

#include <curl/curl.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/text/text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kMagic = 0x496e6574u;  // "Inet"
// Defaults when a caller sets no time-out; a zero from the caller also means "default",
// never "wait forever".
constexpr uint32_t kDefaultConnectMs = 60000;
constexpr uint32_t kDefaultSendMs = 60000;
constexpr uint32_t kDefaultReceiveMs = 60000;
// Received bytes held for the reader before the transfer is paused. Small enough that the
// bytes stay in the processor's cache between arriving and being read.
constexpr size_t kPendingLimit = 1u << 20;
constexpr long kReceiveBuffer = 64L * 1024L;
constexpr long kMaxRedirects = 10;
// How much of a page without a declared character set is looked through for a <meta> that
// declares one, before any of it is handed on.
constexpr size_t kCharsetSniffBytes = 1024;

enum class Kind { Session, Connection, Request };

// What happens to the bytes of a body on their way to the reader. The programs read every
// page as UTF-8: a page in another declared character set is turned into UTF-8 here, the one
// place all of them share.
enum class Recode { Undecided, None, Sniff, Convert };

struct Options {
  std::atomic<uint32_t> connectMs{kDefaultConnectMs};
  std::atomic<uint32_t> sendMs{kDefaultSendMs};
  std::atomic<uint32_t> receiveMs{kDefaultReceiveMs};
  std::atomic<uint64_t> maxBytes{INET_DEFAULT_MAX_RESPONSE_BYTES};
  std::atomic<uint32_t> totalMs{0};
  std::atomic<InetAbortCheck> abortCheck{nullptr};
  std::atomic<void*> abortUser{nullptr};

  void CopyFrom(const Options& o) {
    connectMs = o.connectMs.load();
    sendMs = o.sendMs.load();
    receiveMs = o.receiveMs.load();
    maxBytes = o.maxBytes.load();
    totalMs = o.totalMs.load();
    abortCheck = o.abortCheck.load();
    abortUser = o.abortUser.load();
  }
};

struct Session {
  std::string agent;
  int access = INET_ACCESS_PRECONFIG;
  std::string proxy;
};

}  // namespace

struct InetHandle {
  uint32_t magic = kMagic;
  Kind kind;
  Options options;
  Session session;  // copied into connections and requests, so that closing order is free

  // connection
  std::string host;
  int port = 0;

  // request
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headerList = nullptr;
  std::string url;
  std::string verb = "GET";
  std::string referrer;
  std::vector<std::string> extraHeaders;  // "Name: value"
  std::string body;
  uint32_t flags = 0;
  bool started = false;
  bool connected = false;
  bool headersDone = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  bool readFailed = false;
  bool paused = false;
  std::string rawHeaders;  // header block of the final answer, lines ended by CR LF
  std::string pending;     // received, not yet read
  size_t pendingPos = 0;
  uint64_t received = 0;   // body bytes taken from curl
  uint64_t delivered = 0;  // body bytes handed to the reader
  Clock::time_point lastActivity;
  Clock::time_point openedAt;
  Clock::time_point lastAbortCheck;
  curl_off_t lastUpload = 0;
  int stopReason = INET_ERROR_NONE;  // why Drive gave up, when it did
  Recode recode = Recode::Undecided;
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
  std::string sniffed;   // start of an undeclared page, held until its charset is known
  std::string unconverted;  // an incomplete multi-byte character at the end of the last piece

  explicit InetHandle(Kind k) : kind(k) {}
};

namespace {

thread_local int t_lastError = INET_ERROR_NONE;

// The failure of a request as the caller's user would put it: could the server be reached at
// all, did it drop the line, or did it go quiet.
int FailureOf(const InetHandle* r) {
  if (r->stopReason != INET_ERROR_NONE) return r->stopReason;
  switch (r->result) {
    case CURLE_OK: return INET_ERROR_NONE;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return INET_ERROR_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT: return r->connected ? INET_ERROR_TIMEOUT : INET_ERROR_CANNOT_CONNECT;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return INET_ERROR_CONNECTION_LOST;
    default: return INET_ERROR_OTHER;
  }
}

int Failed(const InetHandle* r) {
  t_lastError = FailureOf(r);
  if (t_lastError == INET_ERROR_NONE) t_lastError = INET_ERROR_OTHER;
  return 0;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool IsKind(const InetHandle* h, Kind k) { return h && h->magic == kMagic && h->kind == k; }

std::string Utf8(const char16_t* s) { return s ? txt::ToUtf8(txt::View(s)) : std::string(); }

// Splits CR LF (or LF) separated header text into single lines, dropping empty ones and
// any stray CR or LF, so that a header can never smuggle a second one in.
std::vector<std::string> HeaderLines(const std::string& text) {
  std::vector<std::string> out;
  std::string line;
  auto flush = [&] {
    size_t b = line.find_first_not_of(" \t");
    if (b != std::string::npos) out.push_back(line.substr(b));
    line.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n') flush();
    else line += c;
  }
  flush();
  return out;
}

std::string HeaderName(const std::string& line) {
  size_t colon = line.find(':');
  std::string name = line.substr(0, colon == std::string::npos ? line.size() : colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

void AddHeaders(InetHandle* r, const std::string& text) {
  for (auto& line : HeaderLines(text)) {
    std::string name = HeaderName(line);
    if (name.empty()) continue;
    auto& v = r->extraHeaders;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const std::string& l) { return HeaderName(l) == name; }),
            v.end());
    v.push_back(line);
  }
}

std::string NoProxyList() {
  // The preconfigured setting follows the environment, but never sends loopback traffic
  // through a proxy.
  std::string list = "127.0.0.1,localhost,::1";
  for (const char* var : {"no_proxy", "NO_PROXY"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      list += ",";
      list += v;
      break;
    }
  }
  return list;
}

bool FindHeader(const std::string& raw, const std::string& lowerName, std::string& value);

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The label after "charset" in `text` (a Content-Type value or a <meta> tag), lower case;
// "" when there is none.
std::string CharsetLabel(const std::string& text) {
  const std::string low = Lower(text);
  for (size_t at = low.find("charset"); at != std::string::npos; at = low.find("charset", at + 7)) {
    size_t p = low.find_first_not_of(" \t", at + 7);
    if (p == std::string::npos || low[p] != '=') continue;
    p = low.find_first_not_of(" \t\"'", p + 1);
    if (p == std::string::npos) return {};
    size_t end = low.find_first_of(" \t\"';>/,", p);
    return low.substr(p, end == std::string::npos ? std::string::npos : end - p);
  }
  return {};
}

// The character set iconv knows a label by; "" for UTF-8 and for labels nobody knows, which
// leave the bytes as they are. Latin-1 and ASCII labels mean windows-1252, as in browsers:
// pages that say ISO-8859-1 use its quotes and dashes all the time.
std::string CharsetName(const std::string& label) {
  static const char* const kUtf8[] = {"utf-8", "utf8", "unicode-1-1-utf-8", "x-unicode20utf8"};
  static const char* const kWestern[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "cp819",
                                         "ibm819", "iso-ir-100", "csisolatin1", "us-ascii", "ascii",
                                         "windows-1252", "cp1252", "x-cp1252", "iso_8859-1:1987"};
  if (label.empty()) return {};
  for (const char* l : kUtf8)
    if (label == l) return {};
  for (const char* l : kWestern)
    if (label == l) return "WINDOWS-1252";
  if (label.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_.:") != std::string::npos) return {};
  return label;
}

void UseCharset(InetHandle* r, const std::string& label) {
  r->recode = Recode::None;
  const std::string name = CharsetName(label);
  if (name.empty()) return;
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  r->converter = cd;
  r->recode = Recode::Convert;
}

// How the body of the final answer will be handed on, from its headers: converted from a
// declared charset, looked through for a <meta> one (HTML without a declaration), or as is.
void ChooseRecode(InetHandle* r) {
  std::string type;
  FindHeader(r->rawHeaders, "content-type", type);
  const std::string label = CharsetLabel(type);
  if (!label.empty()) return UseCharset(r, label);
  const std::string media = Lower(type.substr(0, type.find(';')));
  const bool html = media.find("text/html") != std::string::npos || media.find("xhtml") != std::string::npos;
  r->recode = html ? Recode::Sniff : Recode::None;
}

// The charset a <meta> in the start of a page declares; "" when none does.
std::string MetaCharset(const std::string& start) {
  const std::string low = Lower(start);
  for (size_t at = low.find("<meta"); at != std::string::npos; at = low.find("<meta", at + 5)) {
    size_t end = low.find('>', at);
    std::string label = CharsetLabel(start.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (!label.empty()) return label;
  }
  return {};
}

void AppendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// Hands bytes of the body to the reader, converted to UTF-8 where the page asks for it. A
// byte the charset does not define becomes U+FFFD; nothing is dropped.
void Deliver(InetHandle* r, const char* data, size_t n) {
  if (r->recode != Recode::Convert) {
    r->pending.append(data, n);
    return;
  }
  std::string in = std::move(r->unconverted);
  r->unconverted.clear();
  in.append(data, n);
  char* src = in.data();
  size_t left = in.size();
  char out[4096];
  while (left > 0) {
    char* dst = out;
    size_t room = sizeof out;
    size_t rc = iconv(r->converter, &src, &left, &dst, &room);
    r->pending.append(out, static_cast<size_t>(dst - out));
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EINVAL) {  // a character cut at the end of this piece: finished by the next
      r->unconverted.assign(src, left);
      return;
    }
    AppendReplacement(r->pending);
    ++src;
    --left;
  }
}

// The page has ended, or enough of it is in to know its charset: what was held back goes on.
void FlushRecode(InetHandle* r, bool atEnd) {
  if (r->recode == Recode::Sniff) {
    const std::string held = std::move(r->sniffed);
    r->sniffed.clear();
    const bool bom = held.rfind("\xEF\xBB\xBF", 0) == 0;
    if (bom) r->recode = Recode::None;
    else UseCharset(r, MetaCharset(held));
    Deliver(r, held.data(), held.size());
  }
  if (atEnd && !r->unconverted.empty()) {
    r->unconverted.clear();
    AppendReplacement(r->pending);
  }
}

// The body as it arrives from curl (already inflated when it came compressed).
void Receive(InetHandle* r, const char* data, size_t n) {
  if (r->recode == Recode::Undecided) ChooseRecode(r);
  if (r->recode != Recode::Sniff) return Deliver(r, data, n);
  r->sniffed.append(data, n);
  if (r->sniffed.size() >= kCharsetSniffBytes) FlushRecode(r, false);
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<InetHandle*>(user);
  size_t n = size * count;
  std::string line(data, n);
  r->lastActivity = Clock::now();
  if (line.rfind("HTTP/", 0) == 0) r->rawHeaders.clear();  // a new answer (after a redirect or 1xx)
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (!line.empty()) {
    r->rawHeaders += line;
    r->rawHeaders += "\r\n";
    return n;
  }
  // End of one header block: it is final unless curl goes on to another answer.
  long code = 0;
  curl_easy_getinfo(r->easy, CURLINFO_RESPONSE_CODE, &code);
  if (code >= 100 && code < 200) return n;
  bool follows = !(r->flags & INET_FLAG_NO_AUTO_REDIRECT);
  bool redirects = code == 300 || code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
  std::string location;
  if (follows && redirects && FindHeader(r->rawHeaders, "location", location) && !location.empty()) return n;
  r->headersDone = true;
  return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<InetHandle*>(user);
  size_t n = size * count;
  r->lastActivity = Clock::now();
  r->headersDone = true;
  if (r->pending.size() - r->pendingPos >= kPendingLimit) {
    r->paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  uint64_t cap = r->options.maxBytes.load();
  if (r->received + n > cap) {
    // Keep what fits, then fail the transfer: the reader sees a read error after it.
    size_t fits = static_cast<size_t>(cap - r->received);
    Receive(r, data, fits);
    FlushRecode(r, true);
    r->received += fits;
    return 0;
  }
  if (r->pendingPos > 0 && r->pendingPos == r->pending.size()) {
    r->pending.clear();
    r->pendingPos = 0;
  }
  Receive(r, data, n);
  r->received += n;
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* r = static_cast<InetHandle*>(user);
  if (ulnow != r->lastUpload) {
    r->lastUpload = ulnow;
    r->lastActivity = Clock::now();
  }
  return 0;
}

int OnConnected(void* user, char*, char*, int, int) {
  auto* r = static_cast<InetHandle*>(user);
  r->connected = true;
  r->lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

void FreeTransfer(InetHandle* r) {
  if (r->multi && r->easy) curl_multi_remove_handle(r->multi, r->easy);
  if (r->easy) curl_easy_cleanup(r->easy);
  if (r->multi) curl_multi_cleanup(r->multi);
  if (r->headerList) curl_slist_free_all(r->headerList);
  if (r->converter != reinterpret_cast<iconv_t>(-1)) iconv_close(r->converter);
  r->converter = reinterpret_cast<iconv_t>(-1);
  r->easy = nullptr;
  r->multi = nullptr;
  r->headerList = nullptr;
}

uint32_t OrDefault(uint32_t v, uint32_t def) { return v ? v : def; }

bool Start(InetHandle* r) {
  GlobalInit();
  r->easy = curl_easy_init();
  r->multi = curl_multi_init();
  if (!r->easy || !r->multi) return false;
  CURL* e = r->easy;
  curl_easy_setopt(e, CURLOPT_URL, r->url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  // Offer every compression curl can undo: servers and proxies send pages compressed, often
  // even to a client that did not ask, and the reader wants the page itself.
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  r->pending.reserve(kPendingLimit + static_cast<size_t>(kReceiveBuffer));
  if (!r->session.agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, r->session.agent.c_str());
  if (!r->referrer.empty()) curl_easy_setopt(e, CURLOPT_REFERER, r->referrer.c_str());
  if (!(r->flags & INET_FLAG_NO_AUTO_REDIRECT)) {
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  }
  switch (r->session.access) {
    case INET_ACCESS_DIRECT:
      curl_easy_setopt(e, CURLOPT_PROXY, "");
      break;
    case INET_ACCESS_PROXY:
      curl_easy_setopt(e, CURLOPT_PROXY, r->session.proxy.c_str());
      break;
    default: {
      std::string noProxy = NoProxyList();
      curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());  // copied by curl
      break;
    }
  }
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(OrDefault(r->options.connectMs, kDefaultConnectMs)));
  if (const char* ca = std::getenv("VIDRELLA_TEST_CA_FILE"); ca && *ca) curl_easy_setopt(e, CURLOPT_CAINFO, ca);
  if (r->flags & INET_FLAG_IGNORE_CERT_CN_INVALID) curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);

  std::vector<std::string> headers = r->extraHeaders;
  if (r->flags & INET_FLAG_PRAGMA_NOCACHE) headers.push_back("Pragma: no-cache");
  headers.push_back("Expect:");  // no 100-continue round trip for bodies
  for (auto& h : headers) r->headerList = curl_slist_append(r->headerList, h.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headerList);

  if (r->verb == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body.size()));
    curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r->body.c_str());
  } else if (r->verb == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (r->verb != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r->verb.c_str());
    if (!r->body.empty()) {
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->body.size()));
      curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, r->body.c_str());
    }
  }
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, r);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, r);
  if (curl_multi_add_handle(r->multi, e) != CURLM_OK) return false;
  r->started = true;
  r->lastActivity = Clock::now();
  r->openedAt = r->lastActivity;
  return true;
}

void CollectResult(InetHandle* r) {
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(r->multi, &left)) {
    if (m->msg == CURLMSG_DONE) {
      r->finished = true;
      r->result = m->data.result;
      FlushRecode(r, true);
    }
  }
}

// Runs the transfer until `until` holds, it ends, or nothing moved for the idle time-out.
// Returns false on the time-out.
// True when the request has to end now: its whole time is up, or its owner asks it to stop.
// The owner's question is asked at most every 100 ms.
bool OverTime(InetHandle* r, Clock::time_point now) {
  if (const uint32_t totalMs = r->options.totalMs.load();
      totalMs && now - r->openedAt >= std::chrono::milliseconds(totalMs)) {
    r->stopReason = r->connected ? INET_ERROR_TIMEOUT : INET_ERROR_CANNOT_CONNECT;
    return true;
  }
  InetAbortCheck check = r->options.abortCheck.load();
  if (!check || now - r->lastAbortCheck < std::chrono::milliseconds(100)) return false;
  r->lastAbortCheck = now;
  if (check(r->options.abortUser.load()) == 0) return false;
  r->stopReason = INET_ERROR_OTHER;
  return true;
}

// Runs the transfer until `until` holds, it ends, nothing moved for the idle time-out, or
// the request's whole time is up. Returns false on a time-out.
template <typename Pred>
bool Drive(InetHandle* r, Pred until) {
  while (!until() && !r->finished) {
    int running = 0;
    if (curl_multi_perform(r->multi, &running) != CURLM_OK) {
      r->finished = true;
      r->result = CURLE_FAILED_INIT;
      break;
    }
    CollectResult(r);
    const auto now = Clock::now();
    // Before the data is handed on: a server that sends a little now and then keeps no
    // reader past the bound.
    if (OverTime(r, now)) return false;
    if (until() || r->finished) break;
    // curl itself ends a connect that takes too long; ours is only the backstop. While the
    // body goes out the send time-out applies, afterwards the receive time-out.
    uint32_t idleMs = OrDefault(r->options.receiveMs, kDefaultReceiveMs);
    if (!r->connected)
      idleMs = OrDefault(r->options.connectMs, kDefaultConnectMs) + 1000;
    else if (!r->headersDone && r->lastUpload < static_cast<curl_off_t>(r->body.size()))
      idleMs = OrDefault(r->options.sendMs, kDefaultSendMs);
    auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - r->lastActivity).count();
    if (idle >= static_cast<long long>(idleMs)) {
      r->stopReason = r->connected ? INET_ERROR_TIMEOUT : INET_ERROR_CANNOT_CONNECT;
      return false;
    }
    long long waitLimit = idleMs - idle;
    if (const uint32_t totalMs = r->options.totalMs.load()) {
      auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - r->openedAt).count();
      waitLimit = std::min<long long>(waitLimit, std::max<long long>(1, totalMs - age));
    }
    int waitMs = static_cast<int>(std::min<long long>(100, waitLimit));
    curl_multi_poll(r->multi, nullptr, 0, waitMs, nullptr);
  }
  return true;
}

bool Open(InetHandle* r) {
  if (!Start(r)) return false;
  if (!Drive(r, [r] { return r->headersDone; })) return false;
  if (!r->headersDone) return false;  // ended without an answer: refused, bad address, ...
  return true;
}

// Addresses from web pages carry blanks and non-ASCII characters; they go out as UTF-8
// percent escapes, as a browser sends them.
std::string EscapeUnsafe(const std::string& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

InetHandle* NewRequest(const InetHandle* parent, std::string url, uint32_t flags) {
  auto* r = new InetHandle(Kind::Request);
  r->options.CopyFrom(parent->options);
  r->session = parent->session;
  r->url = EscapeUnsafe(url);
  r->flags = flags;
  return r;
}

// Header value of the final answer, without the name; empty when absent.
bool FindHeader(const std::string& raw, const std::string& lowerName, std::string& value) {
  size_t pos = 0;
  bool first = true;
  while (pos < raw.size()) {
    size_t end = raw.find("\r\n", pos);
    if (end == std::string::npos) end = raw.size();
    std::string line = raw.substr(pos, end - pos);
    pos = end + 2;
    if (first) {  // status line
      first = false;
      continue;
    }
    if (HeaderName(line) == lowerName) {
      size_t colon = line.find(':');
      value = colon == std::string::npos ? std::string() : line.substr(colon + 1);
      size_t b = value.find_first_not_of(" \t");
      value = b == std::string::npos ? std::string() : value.substr(b);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" {

InetHandle* InetOpen(const char16_t* agent, int accessType, const char16_t* proxy) {
  if (accessType != INET_ACCESS_PRECONFIG && accessType != INET_ACCESS_DIRECT && accessType != INET_ACCESS_PROXY)
    return nullptr;
  if (accessType == INET_ACCESS_PROXY && (!proxy || !*proxy)) return nullptr;
  GlobalInit();
  auto* s = new InetHandle(Kind::Session);
  s->session.agent = Utf8(agent);
  s->session.access = accessType;
  if (accessType == INET_ACCESS_PROXY) s->session.proxy = Utf8(proxy);
  return s;
}

InetHandle* InetCopySession(InetHandle* session) {
  if (!IsKind(session, Kind::Session)) return nullptr;
  auto* s = new InetHandle(Kind::Session);
  s->session = session->session;
  s->options.CopyFrom(session->options);
  return s;
}

int InetSetOption(InetHandle* h, int option, uint32_t value) {
  if (!h || h->magic != kMagic) return 0;
  switch (option) {
    case INET_OPTION_CONNECT_TIMEOUT: h->options.connectMs = value; return 1;
    case INET_OPTION_SEND_TIMEOUT: h->options.sendMs = value; return 1;
    case INET_OPTION_RECEIVE_TIMEOUT: h->options.receiveMs = value; return 1;
    case INET_OPTION_TOTAL_TIMEOUT: h->options.totalMs = value; return 1;
    case INET_OPTION_MAX_RESPONSE_BYTES:
      h->options.maxBytes = value ? value : INET_DEFAULT_MAX_RESPONSE_BYTES;
      return 1;
    default: return 0;
  }
}

InetHandle* InetOpenUrl(InetHandle* session, const char16_t* url, const char16_t* headers, uint32_t flags) {
  t_lastError = INET_ERROR_OTHER;
  if (!IsKind(session, Kind::Session) || !url) return nullptr;
  std::string u = Utf8(url);
  std::string lower = u;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) return nullptr;
  if (u.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return nullptr;
  InetHandle* r = NewRequest(session, u, flags);
  if (headers) AddHeaders(r, Utf8(headers));
  if (!Open(r)) {
    Failed(r);
    InetCloseHandle(r);
    return nullptr;
  }
  t_lastError = INET_ERROR_NONE;
  return r;
}

int InetReadFile(InetHandle* request, void* buffer, uint32_t size, uint32_t* read) {
  if (read) *read = 0;
  t_lastError = INET_ERROR_OTHER;
  if (!IsKind(request, Kind::Request) || !request->started || !read || (!buffer && size > 0)) return 0;
  InetHandle* r = request;
  if (r->readFailed) return Failed(r);
  t_lastError = INET_ERROR_NONE;
  if (size == 0) return 1;
  auto available = [r] { return r->pending.size() > r->pendingPos; };
  if (!available() && !r->finished) {
    if (r->paused) {
      r->paused = false;
      r->lastActivity = Clock::now();
      curl_easy_pause(r->easy, CURLPAUSE_CONT);
    }
    if (!Drive(r, available)) {
      r->readFailed = true;  // time-out: the transfer cannot be resumed consistently
      return Failed(r);
    }
  }
  if (available()) {
    // The cap may have been lowered after data arrived: it holds for what the reader gets.
    uint64_t cap = r->options.maxBytes.load();
    if (r->delivered >= cap) {
      r->readFailed = true;
      t_lastError = INET_ERROR_OTHER;
      return 0;
    }
    size_t n = std::min<size_t>(size, r->pending.size() - r->pendingPos);
    n = static_cast<size_t>(std::min<uint64_t>(n, cap - r->delivered));
    r->delivered += n;
    std::memcpy(buffer, r->pending.data() + r->pendingPos, n);
    r->pendingPos += n;
    if (r->pendingPos == r->pending.size()) {
      r->pending.clear();
      r->pendingPos = 0;
    }
    *read = static_cast<uint32_t>(n);
    return 1;
  }
  // Everything delivered: the end is a success only when the transfer completed.
  if (r->result != CURLE_OK) {
    r->readFailed = true;
    return Failed(r);
  }
  return 1;
}

int InetQueryInfo(InetHandle* request, uint32_t infoLevel, void* buffer, uint32_t* length) {
  if (!IsKind(request, Kind::Request) || !request->headersDone || !length) return 0;
  bool asNumber = infoLevel & INET_QUERY_FLAG_NUMBER;
  uint32_t level = infoLevel & ~INET_QUERY_FLAG_NUMBER;
  std::string value;
  const std::string& raw = request->rawHeaders;
  switch (level) {
    case INET_QUERY_RAW_HEADERS_CRLF:
      value = raw + "\r\n";
      break;
    case INET_QUERY_STATUS_CODE: {
      size_t sp = raw.find(' ');
      if (sp == std::string::npos) return 0;
      value = raw.substr(sp + 1, 3);
      break;
    }
    case INET_QUERY_CONTENT_LENGTH: {
      // The length counts the bytes as sent; a page that arrives compressed or in another
      // charset reaches the reader in another length, which nobody knows in advance.
      std::string encoding;
      if (FindHeader(raw, "content-encoding", encoding) && Lower(encoding) != "identity") return 0;
      if (request->recode == Recode::Undecided) ChooseRecode(request);
      if (request->recode != Recode::None) return 0;
      if (!FindHeader(raw, "content-length", value)) return 0;
      break;
    }
    case INET_QUERY_LOCATION:
      if (!FindHeader(raw, "location", value)) return 0;
      break;
    default:
      return 0;
  }
  if (asNumber) {
    if (*length < sizeof(uint32_t) || !buffer) {
      *length = sizeof(uint32_t);
      return 0;
    }
    uint32_t v = static_cast<uint32_t>(std::clamp<int64_t>(txt::Val(txt::FromAscii(value)), 0, UINT32_MAX));
    std::memcpy(buffer, &v, sizeof v);
    *length = sizeof v;
    return 1;
  }
  txt::Text t = txt::FromUtf8(value);
  uint32_t need = static_cast<uint32_t>((t.size() + 1) * sizeof(char16_t));
  if (!buffer || *length < need) {
    *length = need;
    return 0;
  }
  std::memcpy(buffer, t.c_str(), need);
  *length = need - sizeof(char16_t);
  return 1;
}

InetHandle* InetConnect(InetHandle* session, const char16_t* host, int port) {
  if (!IsKind(session, Kind::Session) || !host || !*host || port <= 0 || port > 65535) return nullptr;
  std::string h = Utf8(host);
  if (h.find_first_of(std::string("/\\ \r\n@?#\0", 10)) != std::string::npos) return nullptr;
  auto* c = new InetHandle(Kind::Connection);
  c->options.CopyFrom(session->options);
  c->session = session->session;
  c->host = h;
  c->port = port;
  return c;
}

InetHandle* InetOpenRequest(InetHandle* connection, const char16_t* verb, const char16_t* object,
                            const char16_t* referrer, uint32_t flags) {
  if (!IsKind(connection, Kind::Connection)) return nullptr;
  std::string path = Utf8(object);
  if (path.find_first_of(std::string(" \r\n\0", 4)) != std::string::npos) return nullptr;
  if (path.empty() || path[0] != '/') path = "/" + path;
  std::string host = connection->host;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";  // IPv6 literal
  std::string scheme = (flags & INET_FLAG_SECURE) ? "https://" : "http://";
  InetHandle* r = NewRequest(connection, scheme + host + ":" + std::to_string(connection->port) + path, flags);
  std::string v = Utf8(verb);
  r->verb = v.empty() ? "GET" : v;
  for (char& c : r->verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  r->referrer = Utf8(referrer);
  if (r->referrer.find_first_of("\r\n") != std::string::npos) r->referrer.clear();
  return r;
}

int InetAddRequestHeaders(InetHandle* request, const char16_t* headers) {
  if (!IsKind(request, Kind::Request) || request->started || !headers) return 0;
  AddHeaders(request, Utf8(headers));
  return 1;
}

int InetSendRequest(InetHandle* request, const char16_t* headers, const void* body, uint32_t bodyLength) {
  if (!IsKind(request, Kind::Request) || request->started) return 0;
  if (headers) AddHeaders(request, Utf8(headers));
  if (body && bodyLength) request->body.assign(static_cast<const char*>(body), bodyLength);
  if (!Open(request)) {
    Failed(request);
    FreeTransfer(request);
    request->readFailed = true;
    return 0;
  }
  t_lastError = INET_ERROR_NONE;
  return 1;
}

int InetSetAbortCheck(InetHandle* h, InetAbortCheck check, void* user) {
  if (!h || h->magic != kMagic) return 0;
  h->options.abortUser = user;
  h->options.abortCheck = check;
  return 1;
}

int InetGetLastError(void) { return t_lastError; }

int InetCloseHandle(InetHandle* h) {
  if (!h || h->magic != kMagic) return 0;
  FreeTransfer(h);
  h->magic = 0;
  delete h;
  return 1;
}

}  // extern "C"
