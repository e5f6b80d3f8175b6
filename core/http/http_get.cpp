// What the clients of both platforms share: the requests over perform, the error of a body
// past its limit, the reading of Content-Length, and the check that a body arrived whole.
#include "http/http_client.h"

#include <charconv>
#include <limits>

namespace upd {

namespace {

// The number of one list element of a Content-Length value: digits only, no sign, no blank
// within, and no more than a length can hold.
bool readLength(std::string_view digits, int64_t& length) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    uint64_t n = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size()) return false;
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    length = static_cast<int64_t>(n);
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A body that is not exactly as long as announced: by its own Content-Length, or before the
// request (a HEAD). A shorter one was cut off; a longer one belongs to another file.
void requireWholeBody(uint64_t received, int64_t contentLength, int64_t announced) {
    for (const int64_t expected : {contentLength, announced}) {
        if (expected < 0 || received == static_cast<uint64_t>(expected)) continue;
        throw HttpError(0, "The response's body has " + std::to_string(received) + " bytes where " +
                               std::to_string(expected) + " were announced");
    }
}

} // namespace

HttpError bodyTooLarge(int status, uint64_t limit) {
    return HttpError(status, "The response's body is larger than " + std::to_string(limit) + " bytes");
}

int64_t contentLengthOf(const std::vector<std::string>& values, int status) {
    int64_t length = -1;
    for (const std::string& value : values) {
        std::string_view rest = value;
        for (;;) {
            const size_t comma = rest.find(',');
            int64_t n = 0;
            if (!readLength(trimmed(rest.substr(0, comma)), n))
                throw HttpError(status, "The response's Content-Length cannot be read: \"" + value + "\"");
            if (length >= 0 && n != length)
                throw HttpError(status, "The response gives two lengths: " + std::to_string(length) + " and " +
                                            std::to_string(n));
            length = n;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return length;
}

void HttpClient::request(const std::string& url, bool head, const HttpBodySink* sink, uint64_t limit,
                         int64_t announced) {
    contentLength_ = -1;
    const Received received = perform(url, head, sink, limit);
    if (received.body) requireWholeBody(received.count, received.contentLength, announced);
    contentLength_ = received.contentLength;
    if (received.body && OnWorkEnd) OnWorkEnd(HttpWorkMode::Read);
}

void HttpClient::Head(const std::string& url) { request(url, true, nullptr, 0, -1); }

void HttpClient::Get(const std::string& url, std::string& body) {
    std::string received;
    const HttpBodySink sink = [&](std::string_view piece) { received.append(piece); };
    request(url, false, &sink, kHttpMemoryBodyLimit, -1);
    body = std::move(received);
}

void HttpClient::Get(const std::string& url, const HttpBodySink& sink, uint64_t limit, int64_t announced) {
    request(url, false, &sink, limit, announced);
}

} // namespace upd
