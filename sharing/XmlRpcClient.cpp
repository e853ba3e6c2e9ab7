/*
 * Carries one XML-RPC call at a time over the internet library. The constructor splits an http or
 * https URI into host, port and object path and opens the session and connection handles. Each
 * execute posts the generated request, reads the reply in chunks up to kMaxReplyLength bytes and
 * parses it. execute wraps executeRequest so that every exception becomes false with a reason in
 * errorText, and a fault reply also ends as false, its faultString being the reason. Progress goes
 * to an optional status callback through onStatus, which finds its object from the context value
 * given to the connection and the request; XmlRpcClient only forwards to one XmlRpcImplementation
 * it owns.
 */
#include "sharing/XmlRpcClient.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <strings.h>

namespace
{
const char kAgent[] = "XmlRpc";
const char kContentType[] = "Content-Type: text/xml";
const char kUnspecifiedError[] = "unspecified error";

// Both sets stop the reply from being written to the cache and ask to keep the connection. The
// https set also sets the secure flag and ignores certificate date and name mismatches; an unknown
// authority is ignored only when ignoreCertificateAuthority asks for it.
constexpr std::uint32_t kHttpsRequestFlags =
    INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE | INTERNET_FLAG_KEEP_CONNECTION |
    INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_CERT_CN_INVALID;
constexpr std::uint32_t kHttpRequestFlags = INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;

// Closes a request handle on every way out of a call.
class RequestHandle
{
  public:
    explicit RequestHandle(HINTERNET handle) : m_handle(handle) {}
    ~RequestHandle() { close(); }
    RequestHandle(const RequestHandle &) = delete;
    RequestHandle &operator=(const RequestHandle &) = delete;
    HINTERNET get() const { return m_handle; }
    void close()
    {
        if (m_handle)
            InternetCloseHandle(m_handle);
        m_handle = nullptr;
    }

  private:
    HINTERNET m_handle;
};
} // namespace

XmlRpcImplementation::XmlRpcImplementation(const char *uri)
{
    const char *p = uri ? uri : "";
    if (strncasecmp(p, "https://", 8) == 0)
    {
        protocol = 2;
        port = INTERNET_DEFAULT_HTTPS_PORT;
        p += 8;
    }
    else if (strncasecmp(p, "http://", 7) == 0)
    {
        protocol = 1;
        port = INTERNET_DEFAULT_HTTP_PORT;
        p += 7;
    }
    else
    {
        errorText = "The URI must begin with \"https://\" or \"http://\".";
        return;
    }

    const char *hostStart = p;
    while (*p && *p != ':' && *p != '/')
        ++p;
    host.assign(hostStart, p);
    if (*p == ':')
    {
        ++p;
        if (*p >= '0' && *p <= '9')
        {
            // Saturates, so an absurd port is refused by the connect step instead of
            // wrapping to some other port.
            std::uint64_t value = 0;
            // Example: ":99999999999" stops growing at 0xFFFFFFFF instead of keeping only its low
            // 32 bits.
            for (; *p >= '0' && *p <= '9'; ++p)
                value =
                    std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(*p - '0'), 0xFFFFFFFFu);
            port = static_cast<std::uint32_t>(value);
        }
    }
    // Everything after the host and port, query included, becomes the request's object; it is
    // empty when the URI has no path.
    object = p;
    connect();
}

XmlRpcImplementation::~XmlRpcImplementation()
{
    if (connection)
        InternetCloseHandle(connection);
    if (internet)
        InternetCloseHandle(internet);
}

// Opens the session with the system's preconfigured proxy settings, then the connection, passing
// this as context so onStatus can find the object. On a failure errorText holds "<step> :
// <reason>" and the later handle stays null, which the destructor and executeRequest both check.
void XmlRpcImplementation::connect()
{
    statusCallback = nullptr;
    statusContext = nullptr;
    bytesReceived = 0;

    internet = InternetOpenA(kAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!internet)
    {
        errorText = internetErrorText("InternetOpen", InternetGetLastError());
        return;
    }
    connection = InternetConnectA(internet, host.c_str(), port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0,
                                  reinterpret_cast<std::uintptr_t>(this));
    if (!connection)
    {
        errorText = internetErrorText("InternetConnect", InternetGetLastError());
        return;
    }
    // The timeout is set on both handles here and again on each request in executeRequest, so a
    // receiveTimeoutMs changed after construction still reaches every request.
    InternetSetOptionA(internet, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeoutMs, sizeof receiveTimeoutMs);
    InternetSetOptionA(connection, INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeoutMs,
                       sizeof receiveTimeoutMs);
}

// Four common codes get fixed short reasons. Any other code takes the library's message text, or
// "Error <code>" when there is none; for example "HttpSendRequest : Error 12345".
std::string XmlRpcImplementation::internetErrorText(const char *step, std::uint32_t code)
{
    std::string reason;
    switch (code)
    {
    case ERROR_INTERNET_TIMEOUT:
        reason = "Internet timeout";
        break;
    case ERROR_INTERNET_INVALID_CA:
        reason = "Invalid certificate authority";
        break;
    case ERROR_INTERNET_SECURITY_CHANNEL_ERROR:
        reason = "Talking HTTPS to an HTTP server?";
        break;
    case ERROR_INTERNET_CANNOT_CONNECT:
        reason = "Failed to connect";
        break;
    default:
        if (!InternetErrorMessageText(code, &reason))
        {
            char text[32];
            std::snprintf(text, sizeof text, "Error %d", static_cast<int>(code));
            reason = text;
        }
        break;
    }
    return std::string(step) + " : " + reason;
}

// The receiving state reads "Waiting for response" until bytesReceived is above 0. Unlisted codes
// are written into the caller's buffer, so the returned pointer is good only while that buffer
// lives, as onStatus's local buffer does for its report call.
const char *XmlRpcImplementation::statusText(std::uint32_t status, std::uint32_t received, char (&buffer)[32])
{
    switch (status)
    {
    case INTERNET_STATUS_SENDING_REQUEST:
        return "Sending data";
    case INTERNET_STATUS_REQUEST_SENT:
        return "Data sent";
    case INTERNET_STATUS_RECEIVING_RESPONSE:
        return received > 0 ? "Receiving response" : "Waiting for response";
    case INTERNET_STATUS_RESPONSE_RECEIVED:
        return "Response received";
    case INTERNET_STATUS_HANDLE_CLOSING:
        return "Handle closing";
    default:
        std::snprintf(buffer, sizeof buffer, "Status %d", static_cast<int>(status));
        return buffer;
    }
}

// Set on each request handle. The context is the this pointer given to HttpOpenRequest, so a null
// context or a missing callback means there is nothing to report.
void XmlRpcImplementation::onStatus(HINTERNET, std::uintptr_t context, std::uint32_t status, void *,
                                    std::uint32_t)
{
    auto *self = reinterpret_cast<XmlRpcImplementation *>(context);
    if (!self || !self->statusCallback)
        return;
    char buffer[32];
    // This runs inside the internet library's own steps, which an exception must not
    // cross; the caller's callback only reports, so what it throws is dropped.
    try
    {
        self->report(statusText(status, self->bytesReceived, buffer));
    }
    catch (...)
    {
    }
}

void XmlRpcImplementation::report(const char *status)
{
    if (statusCallback)
        statusCallback(statusContext, status);
}

// Resets the error, the fault flag and the byte count so that nothing from a previous call shows
// in this call's result.
bool XmlRpcImplementation::execute(const char *method, const XmlRpcValue &params, XmlRpcValue &result)
{
    errorText.clear();
    isFault = false;
    bytesReceived = 0;
    // Nothing may leave this call: every failure, running out of memory included, ends
    // as false with a reason.
    try
    {
        return executeRequest(method, params, result);
    }
    catch (const XmlRpcException &e)
    {
        errorText = e.getMessage();
    }
    catch (const std::bad_alloc &)
    {
        errorText = "Out of memory";
    }
    catch (const std::exception &e)
    {
        errorText = e.what();
    }
    catch (...)
    {
    }
    // A catch-all, or an exception with an empty message, still leaves a reason here.
    if (errorText.empty())
        errorText = kUnspecifiedError;
    // A half-read reply is no result.
    result.clear();
    return false;
}

// Builds the request body first, opens a POST request on the existing connection, applies the
// per-request options, sends, reads and then parses. Every failure before parsing returns false
// with the failing step's reason.
bool XmlRpcImplementation::executeRequest(const char *method, const XmlRpcValue &params, XmlRpcValue &result)
{
    if (!connection)
    {
        errorText = "No connection";
        return false;
    }

    const std::string request = generateRequest(method, params);
    report("Sending data");

    // The null pointer ends the list of accepted media types.
    static const char *const kAcceptTypes[] = {"text/*", nullptr};
    RequestHandle handle(HttpOpenRequestA(
        connection, "POST", object.c_str(), "HTTP/1.0", nullptr, kAcceptTypes,
        protocol == 2 ? kHttpsRequestFlags : kHttpRequestFlags, reinterpret_cast<std::uintptr_t>(this)));
    if (!handle.get())
    {
        errorText = internetErrorText("HttpOpenRequest", InternetGetLastError());
        return false;
    }
    InternetSetStatusCallbackA(handle.get(), &XmlRpcImplementation::onStatus);

    // The current security flags are read first and only the unknown-authority bit is added, so
    // the flags the library already holds are kept.
    if (ignoreCertificateAuthority)
    {
        std::uint32_t flags = 0;
        std::uint32_t length = sizeof flags;
        InternetQueryOptionA(handle.get(), INTERNET_OPTION_SECURITY_FLAGS, &flags, &length);
        flags |= SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        InternetSetOptionA(handle.get(), INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    InternetSetOptionA(handle.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &receiveTimeoutMs,
                       sizeof receiveTimeoutMs);
    // Bounds the transfer's overall time and low speed by transferLimits, which the header notes
    // matters because the call holds the caller's thread.
    vxnet::SetTransferLimits(handle.get(), transferLimits);
    // One byte beyond the cap is enough to know a reply is too long.
    vxnet::SetResponseLimit(handle.get(), kMaxReplyLength + 1);
    HttpAddRequestHeadersA(handle.get(), kContentType, sizeof kContentType - 1, HTTP_ADDREQ_FLAG_ADD);

    if (!HttpSendRequestA(handle.get(), nullptr, 0, request.data(),
                          static_cast<std::uint32_t>(request.size())))
    {
        errorText = internetErrorText("HttpSendRequest", InternetGetLastError());
        return false;
    }
    report("Data sent...");

    std::string reply;
    // Reads whatever the library reports as available until it reports zero. The size check comes
    // before growing the buffer, so the reply never passes kMaxReplyLength bytes; with 10 bytes of
    // room left, an offer of 11 bytes fails as "Reply too large". The buffer grows first and is
    // then cut back to what was really read.
    for (;;)
    {
        std::uint32_t available = 0;
        if (!InternetQueryDataAvailable(handle.get(), &available, 0, 0))
        {
            errorText = internetErrorText("InternetQueryDataAvailable", InternetGetLastError());
            break;
        }
        if (available == 0)
            break;
        if (available > kMaxReplyLength - reply.size())
        {
            errorText = "Reply too large";
            break;
        }
        const std::size_t total = reply.size();
        reply.resize(total + available);
        std::uint32_t read = 0;
        if (!InternetReadFile(handle.get(), reply.data() + total, available, &read))
        {
            reply.resize(total);
            errorText = internetErrorText("InternetReadFile", InternetGetLastError());
            break;
        }
        reply.resize(total + read);
        bytesReceived = static_cast<std::uint32_t>(reply.size());
    }
    // Closed before parsing, so a parse that throws out to execute finds the request already
    // released; the guard would close it otherwise.
    handle.close();

    if (!errorText.empty())
        return false;
    // An empty reply is a failure, and no reason is set for it here or in execute.
    if (reply.empty())
        return false;

    // The reply ends at its first zero byte, like any text.
    isFault = !parseResponse(result, reply.c_str());
    if (isFault)
    {
        // operator[] on a fault value that has no faultString adds an empty member, which then
        // fails the type test. A fault value that is not a struct throws a type error up to
        // execute, which clears result.
        XmlRpcValue &faultString = result["faultString"];
        if (faultString.getType() == XmlRpcValue::TypeString)
            errorText = faultString.asString();
        // A fault must never pass for success, whatever it says.
        if (errorText.empty())
            errorText = kUnspecifiedError;
    }
    // True only when neither the reading nor the fault check set a reason.
    return errorText.empty();
}

// The implementation connects during construction and is owned for the client's lifetime, being
// deleted in the destructor.
XmlRpcClient::XmlRpcClient(const char *uri) : m_implementation(new XmlRpcImplementation(uri)) {}

XmlRpcClient::~XmlRpcClient()
{
    delete m_implementation;
}

void XmlRpcClient::setIgnoreCertificateAuthority(bool value)
{
    m_implementation->ignoreCertificateAuthority = value;
}

bool XmlRpcClient::execute(const char *method, const XmlRpcValue &params, XmlRpcValue &result)
{
    return m_implementation->execute(method, params, result);
}

// The reason from the last failed call, or from construction; execute clears it at the start of
// each call.
const std::string &XmlRpcClient::getError() const
{
    return m_implementation->errorText;
}

bool XmlRpcClient::isFault() const
{
    return m_implementation->isFault;
}
