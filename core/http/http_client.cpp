/*
 * Runs HttpClient's requests through one libcurl easy handle that the client keeps for its life,
 * so the open connection is reused. Each perform builds a Transfer on its own stack and hands it
 * to libcurl's header and body callbacks. The header callback reads the status, gathers Set-Cookie
 * and Content-Length fields, and at the end of the final head stores cookies, checks the length
 * against the limit and raises OnWorkBegin. The body callback enforces the limit, feeds the sink
 * and raises OnWork. An exception in either callback is kept, libcurl is told to stop, and perform
 * rethrows it once curl_easy_perform returns.
 */
#include "http/http_client.h"

#include "http/http_url.h"
#include "platform/text.h"

#include <curl/curl.h>

#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

namespace upd {

namespace {

// curl_global_init must run before any easy handle is made; call_once keeps clients built on
// several threads from racing on it.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string stripLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return std::string(line);
}

// nameLength covers the name and its colon: "Content-Length:  42\r\n" with 15 gives "42".
std::string headerValue(std::string_view line, size_t nameLength) {
    std::string_view v = line.substr(nameLength);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    return stripLineEnd(v);
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    // The list is replaced only when the append succeeds, so the destructor still frees every line
    // added before a failure.
    void add(const std::string& line) {
        curl_slist* next = curl_slist_append(list, line.c_str());
        if (!next) throw std::bad_alloc();
        list = next;
    }
};

} // namespace

// Per-request state that libcurl's callbacks share through the HEADERDATA and WRITEDATA pointers.
struct HttpClient::Transfer {
    HttpClient& client;
    bool head = false;
    HttpUrl url;
    const HttpBodySink* sink = nullptr;
    uint64_t limit = 0;
    int status = 0;
    std::string statusLine;
    int64_t contentLength = -1;
    std::vector<std::string> contentLengths;  // the fields' values, as received
    std::vector<std::string> setCookies;
    // Set only once the final head of a GET is 2xx and passes the length check; until then body
    // bytes are not counted.
    bool working = false;
    int64_t count = 0;
    std::exception_ptr handlerError;

    // Returning anything other than size * n makes libcurl abort the transfer with an error;
    // perform then rethrows handlerError rather than that error.
    static size_t onHeader(char* data, size_t size, size_t n, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        try {
            t.header(std::string_view(data, size * n));
        } catch (...) {
            t.handlerError = std::current_exception();
            return 0;
        }
        return size * n;
    }

    static size_t onBody(char* data, size_t size, size_t n, void* self) {
        auto& t = *static_cast<Transfer*>(self);
        if (!t.working) return size * n;  // the body of a failure is read and dropped
        try {
            // The check comes before the sink, so it never gets more than limit: with limit 100,
            // count 90 and a 20-byte piece, 110 > 100 throws and the sink keeps 90.
            if (static_cast<uint64_t>(t.count) + size * n > t.limit) throw bodyTooLarge(t.status, t.limit);
            if (t.sink) (*t.sink)(std::string_view(data, size * n));
            t.count += static_cast<int64_t>(size * n);
            if (t.client.OnWork) t.client.OnWork(HttpWorkMode::Read, t.count);
        } catch (...) {
            t.handlerError = std::current_exception();
            return 0;
        }
        return size * n;
    }

    void header(std::string_view line) {
        if (text::startsWithIgnoreCase(line, "HTTP/")) {
            // A new response begins (interim 1xx responses come before the final one).
            statusLine = stripLineEnd(line);
            const size_t sp = statusLine.find(' ');
            // A status line with no number leaves status 0, which later fails as a non-2xx answer.
            status = 0;
            if (sp != std::string::npos)
                std::from_chars(statusLine.data() + sp + 1, statusLine.data() + statusLine.size(), status);
            // Each new head starts empty, so fields of an interim 1xx head do not mix with the
            // final one's.
            contentLength = -1;
            contentLengths.clear();
            setCookies.clear();
        } else if (line == "\r\n" || line == "\n") {
            // An interim head ends here; the final head follows.
            if (status < 200) return;
            for (const auto& c : setCookies) client.cookies_.store(c, url.hostName, url.path, std::time(nullptr));
            // Read here, not by libcurl: it takes a length past its range for none at all.
            if (status < 300) contentLength = contentLengthOf(contentLengths, status);
            if (!head && status >= 200 && status < 300) {
                // Refused before a byte of it arrives.
                if (contentLength > 0 && static_cast<uint64_t>(contentLength) > limit) throw bodyTooLarge(status, limit);
                working = true;
                if (client.OnWorkBegin) client.OnWorkBegin(HttpWorkMode::Read, contentLength > 0 ? contentLength : 0);
            }
        } else if (text::startsWithIgnoreCase(line, "Set-Cookie:")) {
            setCookies.push_back(headerValue(line, std::strlen("Set-Cookie:")));
        } else if (text::startsWithIgnoreCase(line, "Content-Length:")) {
            contentLengths.push_back(headerValue(line, std::strlen("Content-Length:")));
        }
    }
};

HttpClient::HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {
    initialiseCurlOnce();
    handle_ = curl_easy_init();
    if (!handle_) throw HttpError(0, "The HTTP library could not be started");
}

HttpClient::~HttpClient() { curl_easy_cleanup(static_cast<CURL*>(handle_)); }

int HttpClient::ResponseCode() const { return responseCode_; }

HttpClient::Received HttpClient::perform(const std::string& url, bool head, const HttpBodySink* sink, uint64_t limit) {
    CURL* curl = static_cast<CURL*>(handle_);
    Transfer t{*this};
    t.head = head;
    t.sink = sink;
    t.limit = limit;
    t.url = parseHttpUrl(url);

    // curl's own Host, Accept and User-Agent are replaced by these lines, which keeps
    // their order; its cookie engine stays off so that the Cookie line comes last.
    HeaderList headers;
    headers.add("Host: " + t.url.hostHeader);
    headers.add("Accept: " + settings_.accept);
    headers.add("Accept-Encoding: identity");
    headers.add("User-Agent: " + settings_.userAgent);
    const std::string cookie = cookies_.headerFor(t.url.hostName, t.url.path, false, std::time(nullptr));
    if (!cookie.empty()) headers.add("Cookie: " + cookie);

    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Only plain http is allowed.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    // A redirect is not followed; its 3xx status fails the request below.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings_.connectTimeoutMs);
    // A transfer slower than 1 byte per second for the whole stall time is aborted.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings_.stallTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    if (head) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        // The handle is reused, so a GET after a HEAD must turn NOBODY off again; HTTPGET does
        // this.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = curl_easy_perform(curl);
    // The handle outlives this call; nothing of it may point into this frame afterwards.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, nullptr);

    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    // Set before any throw, so ResponseCode reports a failed request's status too.
    responseCode_ = static_cast<int>(code);

    // A callback's error comes first, since it is the cause of libcurl's abort code.
    if (t.handlerError) std::rethrow_exception(t.handlerError);
    if (rc != CURLE_OK)
        throw HttpError(0, errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc)));
    if (t.status < 200 || t.status >= 300) throw HttpError(t.status, t.statusLine);
    return {t.working, static_cast<uint64_t>(t.count), t.contentLength};
}

} // namespace upd
