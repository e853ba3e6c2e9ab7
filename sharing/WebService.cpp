/*
 * Talks to the XML-RPC web service. Each public Ws call builds an array of parameters, sends it
 * through a new client to the endpoint URL and reads the reply. Host names come from a machine
 * registry value, with built-in defaults when the value is absent or empty. Texts go out in the
 * ANSI code page of the language last set with WsSetLanguage, and passwords only after the
 * shared-key transform and base64. Login fills the caller's session buffer, the other calls send
 * it back, and Logout empties it.
 */
#include "sharing/WebService.h"

#include "platform/sys/Languages.h"
#include "platform/sys/Registry.h"
#include "platform/sys/TextConvert.h"
#include "sharing/Base64.h"
#include "sharing/Rc4Crypt.h"
#include "sharing/XmlRpcClient.h"
#include "sharing/XmlRpcValue.h"

#include <atomic>
#include <vector>

namespace
{
// The shared key of the password transform; all 69 characters are key bytes.
constexpr char kSharedKey[] = "qwmrtplkvbzxnmqertyuioplkj740391;pqwzmrvo fpt;mnbvcxz w38q 602p7m ;4w";
constexpr int kSharedKeyLength = 69;
// sizeof counts the terminator, hence the minus one; the assertion keeps the length constant equal
// to the literal.
static_assert(sizeof kSharedKey - 1 == kSharedKeyLength);

// Read by WsCodePage on every conversion; it stays English until WsSetLanguage changes it.
std::atomic<std::uint16_t> g_language{kLangEnglish};

std::u16string RegistryHost(const char16_t *valueName)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Tarvex\\Vormatik", 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::u16string host;
    std::uint32_t type = REG_NONE;
    std::uint32_t size = 0;
    // The first query only reads the type and the size in bytes. A value under 2 bytes holds no
    // character.
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size >= 2)
    {
        std::vector<std::uint8_t> bytes(size);
        if (RegQueryValueExW(key, valueName, nullptr, &type, bytes.data(), &size) == ERROR_SUCCESS)
        {
            // Byte pairs are read as little-endian UTF-16 up to the first NUL, and an odd trailing
            // byte is ignored. A missing key or value, or a value of another type, gives the empty
            // text.
            for (std::size_t i = 0; i + 1 < size; i += 2)
            {
                const char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
                if (c == 0)
                    break;
                host.push_back(c);
            }
        }
    }
    RegCloseKey(key);
    return host;
}

// The session token as the caller holds it: up to its terminator within the buffer.
std::u16string SessionText(const char16_t *session)
{
    std::u16string token;
    if (!session)
        return token;
    // Stops after kWsSessionLength characters even when the buffer holds no terminator.
    for (std::size_t i = 0; i < kWsSessionLength && session[i]; ++i)
        token.push_back(session[i]);
    return token;
}

void Append(XmlRpcValue &params, const XmlRpcValue &value)
{
    // A params value that is not valid yet counts as size 0, so the first Append puts its value at
    // index 0.
    const int index = params.valid() ? params.size() : 0;
    params.setSize(index + 1);
    params[index] = value;
}

// One call on a client of its own. False for every failure of the transport or the reply.
bool Call(const char *method, const XmlRpcValue &params, XmlRpcValue &result)
{
    const std::string url = WsEndpointUrl();
    XmlRpcClient client(url.c_str());
    client.setIgnoreCertificateAuthority(true);
    return client.execute(method, params, result);
}
} // namespace

std::string WsEndpointUrl()
{
    std::string host = vxsys::Utf16ToUtf8(RegistryHost(kWsHostValueName));
    if (host.empty())
        host = kWsDefaultHost;
    return "http://" + host + kWsPath;
}

std::string WebAppPageUrl()
{
    std::string host = vxsys::Utf16ToUtf8(RegistryHost(kWebAppHostValueName));
    if (host.empty())
        host = kWebAppDefaultHost;
    return "http://" + host + kWebAppPath;
}

void WsSetLanguage(std::uint16_t languageId)
{
    g_language = languageId;
}

unsigned WsCodePage()
{
    return vxsys::AnsiCodePageOfLanguage(g_language);
}

std::string WsText(const char16_t *text)
{
    if (!text)
        return {};
    // A null text gives the empty text; any other text is converted and cut to kWsTextLength - 1.
    return vxsys::Utf16ToCodePage(text, WsCodePage(), kWsTextLength - 1);
}

std::string WsBase64(const unsigned char *data, std::size_t length)
{
    if (!data)
        length = 0;
    // Only the whole groups go into lines, each line (a full last one too) followed by CR LF; a
    // padded group follows on the line it ends: the rule of the platform's encoder that the
    // service was written for.
    const std::size_t whole = length - length % 3;
    return vxsharing::BreakLines(vxsharing::Base64Encode(data, whole), 76, "\r\n") +
           vxsharing::Base64Encode(data + whole, length % 3);
}

std::string WsTransformPassword(const char16_t *password)
{
    std::string bytes = WsText(password);
    std::vector<unsigned char> data(bytes.begin(), bytes.end());
    Rc4Crypt(reinterpret_cast<const unsigned char *>(kSharedKey), kSharedKeyLength, data.data(),
             static_cast<int>(data.size()));
    return WsBase64(data.data(), data.size());
}

namespace
{
// The parameters of both calls that check credentials: the e-mail and the transformed password.
XmlRpcValue CredentialParams(const char16_t *email, const char16_t *password)
{
    XmlRpcValue params;
    Append(params, WsText(email));
    Append(params, WsTransformPassword(password));
    return params;
}
} // namespace

int WsCheckFacebookLogin(const char16_t *email, const char16_t *password)
{
    try
    {
        XmlRpcValue params = CredentialParams(email, password);
        XmlRpcValue result;
        if (!Call("CheckFacebookLogin", params, result))
            return -1;
        // The service's integer is passed on unchanged; -1 also stands for a failed call or an
        // XmlRpcException.
        return result.asInt();
    }
    catch (const XmlRpcException &)
    {
        return -1;
    }
}

int WsLogin(const char16_t *email, const char16_t *password, char16_t *session)
{
    if (!session)
        return 0;
    try
    {
        XmlRpcValue params = CredentialParams(email, password);
        XmlRpcValue result;
        if (!Call("Login", params, result))
            return 0;
        const std::u16string token = vxsys::CodePageToUtf16(result.asString(), WsCodePage());
        // An empty token, or one too long to fit with its terminator, counts as a failed login and
        // leaves the buffer untouched.
        if (token.empty() || token.size() >= kWsSessionLength)
            return 0;
        vxsys::U16CopyBounded(session, kWsSessionLength, token);
        return 1;
    }
    catch (const XmlRpcException &)
    {
        return 0;
    }
}

int WsLogout(char16_t *session)
{
    try
    {
        XmlRpcValue params;
        Append(params, vxsys::Utf16ToCodePage(SessionText(session), WsCodePage()));
        XmlRpcValue result;
        if (!Call("Logout", params, result))
            return 0;
        if (!result.asBool())
            return 0;
        // The buffer is emptied only after the service confirms, so a failed logout keeps the
        // token.
        if (session)
            session[0] = 0;
        return 1;
    }
    catch (const XmlRpcException &)
    {
        return 0;
    }
}

int WsAddRunData(const char16_t *session, const std::int32_t *runData, int count)
{
    // A negative count, or a positive count with no run data, is refused before any call. A count
    // of 0 sends only the session and the count.
    if (count < 0 || (count > 0 && !runData))
        return 0;
    try
    {
        XmlRpcValue params;
        Append(params, vxsys::Utf16ToCodePage(SessionText(session), WsCodePage()));
        Append(params, count);
        // The records follow the count flattened, so run i fills parameters 2 + i * 10 through 11
        // + i * 10.
        for (std::size_t i = 0; i < static_cast<std::size_t>(count) * 10; ++i)
            Append(params, static_cast<int>(runData[i]));
        XmlRpcValue result;
        if (!Call("AddRunData", params, result))
            return 0;
        return result.asBool() ? 1 : 0;
    }
    catch (const XmlRpcException &)
    {
        return 0;
    }
}

int WsGetLastRecordDateTime(const char16_t *session, std::int32_t *lastTime)
{
    try
    {
        XmlRpcValue params;
        Append(params, vxsys::Utf16ToCodePage(SessionText(session), WsCodePage()));
        XmlRpcValue result;
        if (!Call("GetLastRecordDateTime", params, result))
            return -1;
        // A reply without a value is no answer: read as 0 it would send the whole history again,
        // and the service keeps out duplicates only through this call.
        if (!result.valid())
            return -1;
        const int value = result.asInt();
        // A time of zero or less means the service holds no runs. lastTime then keeps the value
        // the caller set.
        if (value <= 0)
            return 0;
        if (lastTime)
            *lastTime = value;
        return 1;
    }
    catch (const XmlRpcException &)
    {
        return -1;
    }
}
