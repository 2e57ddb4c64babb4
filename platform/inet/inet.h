/* Internet sessions and requests over libcurl, with the semantics the programs expect of a
 * Windows-style internet API: a session carries the agent, the proxy choice and the
 * time-outs; a request opened from it is read in chunks until the end.
 *
 * Handles are plain pointers with a C interface because a session crosses library
 * boundaries: the programs hand their session to the plug-ins. Every function is safe to
 * call with a null handle (it fails). Texts are UTF-16. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct InetHandle InetHandle;

/* access types of InetOpen */
#define INET_ACCESS_PRECONFIG 0
#define INET_ACCESS_DIRECT 1
#define INET_ACCESS_PROXY 3

/* flags of InetOpenUrl / InetOpenRequest (the values the programs pass) */
#define INET_FLAG_RELOAD 0x80000000u
#define INET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INET_FLAG_PRAGMA_NOCACHE 0x00000100u
#define INET_FLAG_KEEP_CONNECTION 0x00400000u
#define INET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INET_FLAG_SECURE 0x00800000u
#define INET_FLAG_NO_COOKIES 0x00080000u
#define INET_FLAG_IGNORE_CERT_CN_INVALID 0x00001000u
#define INET_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000u

/* options of InetSetOption (milliseconds, as a 32-bit value) */
#define INET_OPTION_CONNECT_TIMEOUT 2
#define INET_OPTION_SEND_TIMEOUT 5
#define INET_OPTION_RECEIVE_TIMEOUT 6
/* Upper bound of the body bytes one request delivers; more is a read error after the bytes
 * that fit. 0 restores the default. */
#define INET_OPTION_MAX_RESPONSE_BYTES 1000
#define INET_DEFAULT_MAX_RESPONSE_BYTES 0x40000000u /* 1 GiB */
/* Upper bound of a whole request in milliseconds, from its opening to its last byte, however
 * the server paces its answer; 0 (the default) sets none. Past it, opening or reading fails
 * as on a time-out. */
#define INET_OPTION_TOTAL_TIMEOUT 1001

/* Time-outs: options set on a session are copied into the connections and requests opened
 * from it afterwards; set on a request they govern its later reads. 0 means the default
 * (60 s each), never "wait forever". The connect time-out bounds the connection set-up, the
 * send time-out the sending of a request body, and the receive time-out every wait for the
 * answer and for more of its body.
 *
 * HTTPS peers are verified against the system's certificates; the environment variable
 * VIDRELLA_TEST_CA_FILE (a PEM file) replaces them, for tests against local servers only. */

/* info levels of InetQueryInfo */
#define INET_QUERY_CONTENT_LENGTH 5
#define INET_QUERY_STATUS_CODE 19
#define INET_QUERY_RAW_HEADERS_CRLF 22
#define INET_QUERY_LOCATION 33
#define INET_QUERY_FLAG_NUMBER 0x20000000u

/* Opens a session. proxy is used with INET_ACCESS_PROXY ("host:port"). */
InetHandle* InetOpen(const char16_t* agent, int accessType, const char16_t* proxy);
int InetSetOption(InetHandle* h, int option, uint32_t value);
/* A new session with the agent, proxy choice and options of `session`, to be closed by the
 * caller: a download can carry options of its own (a stop question, a bound) from its
 * very start without touching a session that other threads share. Null for a null handle. */
InetHandle* InetCopySession(InetHandle* session);

/* Opens an address (http or https); extra headers are CR LF separated, may be null. The
 * request is made at once: the status and headers are known when this returns. With
 * INET_FLAG_NO_AUTO_REDIRECT a 3xx answer is returned as it is, with its Location. Returns
 * null when the address cannot be opened (bad address, refused, time-out). */
InetHandle* InetOpenUrl(InetHandle* session, const char16_t* url, const char16_t* headers, uint32_t flags);

/* Reads up to `size` bytes; *read = 0 at the end. Returns 1 on success, 0 on a read error
 * (connection lost, early close under Content-Length, time-out, size cap exceeded). */
int InetReadFile(InetHandle* request, void* buffer, uint32_t size, uint32_t* read);

/* Header queries. Text results are UTF-16 into buffer with *length in bytes (in: capacity,
 * out: bytes written without the terminator); with INET_QUERY_FLAG_NUMBER the result is a
 * uint32_t. Returns 1 on success, 0 when absent or too small (then *length is the need). */
int InetQueryInfo(InetHandle* request, uint32_t infoLevel, void* buffer, uint32_t* length);

/* A connection to one host and port, and requests on it. */
InetHandle* InetConnect(InetHandle* session, const char16_t* host, int port);
InetHandle* InetOpenRequest(InetHandle* connection, const char16_t* verb, const char16_t* object,
                            const char16_t* referrer, uint32_t flags);
/* Adds CR LF separated headers to a request before it is sent. */
int InetAddRequestHeaders(InetHandle* request, const char16_t* headers);
/* Sends the request with an optional body; afterwards it reads like an opened address. */
int InetSendRequest(InetHandle* request, const char16_t* headers, const void* body, uint32_t bodyLength);

int InetCloseHandle(InetHandle* h);

/* Why the last InetOpenUrl, InetSendRequest or InetReadFile of this thread failed (0 after
 * one that worked), so that a caller can tell the user more than "it did not work". */
#define INET_ERROR_NONE 0
#define INET_ERROR_CANNOT_CONNECT 1 /* refused, unknown host, no route, connect time-out */
#define INET_ERROR_CONNECTION_LOST 2 /* the server dropped the connection */
#define INET_ERROR_TIMEOUT 3 /* connected, but the server went silent */
#define INET_ERROR_OTHER 4 /* anything else, a stop asked by the owner included */
int InetGetLastError(void);

/* A question asked on the reading thread at least every 100 ms while a request waits for its
 * server: a non-zero answer ends the request at once, as a time-out. Set on a session, it is
 * copied into the requests opened from it afterwards; null removes it. Returns 1, or 0 for
 * a null handle. */
typedef int (*InetAbortCheck)(void* user);
int InetSetAbortCheck(InetHandle* h, InetAbortCheck check, void* user);

#ifdef __cplusplus
}
#endif
