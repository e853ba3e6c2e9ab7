/*
 * Holds a tagged XML-RPC value and turns it to and from the protocol's XML. Scalars live in the
 * union, while strings, times, binary data, arrays and structs are heap objects the value owns;
 * these are copied deeply and freed by clear, so m_type must name what the union holds. Typed
 * accessors turn an invalid value into the type asked for and throw on any other type. toXml
 * appends to a caller's string, and generateRequest wraps parameters in a methodCall. fromXml
 * reads one value with a cursor over zero-ended text, using NextTag and the text readers and
 * throwing XmlRpcException on anything it cannot read; parseResponse uses it for a methodResponse
 * or a fault.
 */
#include "sharing/XmlRpcValue.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <locale>
#include <sstream>
#include <strings.h>

#include "sharing/Base64.h"

namespace
{
// Tags longer than this are cut: nothing the protocol uses comes near it.
constexpr std::size_t kMaxTagLength = 127;

const char kValueTag[] = "<value>";
const char kEndValueTag[] = "</value>";

// Only the four XML whitespace bytes count; other control bytes are content.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t SkipSpaces(const char *text, std::size_t offset)
{
    while (IsSpace(text[offset]))
        ++offset;
    return offset;
}

// The next tag, "<" through ">", after any whitespace. Without a tag there the result is
// empty and the cursor does not move.
std::string NextTag(const char *text, std::size_t *offset)
{
    // The cursor moves past the whole tag even when the returned text is cut to kMaxTagLength, so
    // parsing resumes after its '>'. Example: "  <i4>5" read from offset 0 returns "<i4>" and
    // leaves the offset at 6.
    const std::size_t start = SkipSpaces(text, *offset);
    if (text[start] != '<')
        return {};
    const char *close = std::strchr(text + start, '>');
    if (!close)
        return {};
    const std::size_t length = static_cast<std::size_t>(close - (text + start)) + 1;
    *offset = start + length;
    return std::string(text + start, std::min(length, kMaxTagLength));
}

// The whole tag text is compared, so "<value >" or a tag with attributes does not match "<value>".
void ExpectTag(const char *text, std::size_t *offset, const char *expected)
{
    if (NextTag(text, offset) != expected)
        throw XmlRpcException(std::string("Expecting tag: ") + expected);
}

// Tests a prefix at a point in the text without moving any cursor; the array and struct loops use
// it to look ahead for "</data>" or "<member>".
bool StartsWith(const char *text, const char *prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The five XML special bytes become entities. Every other byte, non-ASCII included, is copied
// unchanged, so the text stays in whatever byte encoding the caller gave it.
void AppendEscaped(std::string &out, const std::string &text)
{
    for (const char c : text)
    {
        switch (c)
        {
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
            break;
        }
    }
}

// Decodes only the entities in the table, the numeric "&#039;" among them; any other "&" sequence,
// such as "&#60;", stays as written. A match must fit before end, so an entity cut off by the end
// of the range is kept literally.
std::string Unescape(const char *begin, const char *end)
{
    static const struct
    {
        const char *entity;
        char byte;
    } kEntities[] = {{"&amp;", '&'},  {"&lt;", '<'},    {"&gt;", '>'},
                     {"&quot;", '"'}, {"&apos;", '\''}, {"&#039;", '\''}};

    std::string out;
    out.reserve(static_cast<std::size_t>(end - begin));
    for (const char *p = begin; p < end;)
    {
        bool replaced = false;
        if (*p == '&')
        {
            for (const auto &entity : kEntities)
            {
                const std::size_t length = std::strlen(entity.entity);
                if (static_cast<std::size_t>(end - p) >= length && std::memcmp(p, entity.entity, length) == 0)
                {
                    out += entity.byte;
                    p += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += *p++;
    }
    return out;
}

// The text from the cursor up to the next "<", or null when no "<" is left.
const char *TextEnd(const char *text, std::size_t offset)
{
    return std::strchr(text + offset, '<');
}

// Numbers are read in the C locale whatever the process locale is.
locale_t CLocale()
{
    // Made once on first use and kept for the life of the process; the integer and double readers
    // share it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The classic locale always gives a '.' decimal point. The stream's default precision keeps six
// significant digits, so 0.5 is written as "0.5" and 1234567.0 as "1.23457e+06".
std::string FormatDouble(double value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}
} // namespace

XmlRpcValue::XmlRpcValue(bool value) : m_type(TypeBoolean)
{
    m_value.asBool = value;
}

XmlRpcValue::XmlRpcValue(int value) : m_type(TypeInt)
{
    m_value.asInt = value;
}

XmlRpcValue::XmlRpcValue(double value) : m_type(TypeDouble)
{
    m_value.asDouble = value;
}

// A null text makes an empty string value rather than throwing.
XmlRpcValue::XmlRpcValue(const char *value) : XmlRpcValue(std::string(value ? value : "")) {}

XmlRpcValue::XmlRpcValue(const std::string &value)
{
    m_value.asString = new std::string(value);
    m_type = TypeString;
}

XmlRpcValue::XmlRpcValue(const XmlRpcTime &value)
{
    m_value.asTime = new XmlRpcTime(value);
    m_type = TypeDateTime;
}

XmlRpcValue::XmlRpcValue(const BinaryData &value)
{
    m_value.asBinary = new BinaryData(value);
    m_type = TypeBase64;
}

// Deep copy: each heap-held kind gets a new object of its own, and arrays and structs copy their
// elements recursively. Scalars and nil copy the union bytes.
XmlRpcValue::XmlRpcValue(const XmlRpcValue &other)
{
    switch (other.m_type)
    {
    case TypeString:
        m_value.asString = new std::string(*other.m_value.asString);
        break;
    case TypeDateTime:
        m_value.asTime = new XmlRpcTime(*other.m_value.asTime);
        break;
    case TypeBase64:
        m_value.asBinary = new BinaryData(*other.m_value.asBinary);
        break;
    case TypeArray:
        m_value.asArray = new ValueArray(*other.m_value.asArray);
        break;
    case TypeStruct:
        m_value.asStruct = new ValueStruct(*other.m_value.asStruct);
        break;
    default:
        m_value = other.m_value;
        break;
    }
    m_type = other.m_type;
}

// other is left invalid with an empty union, so its destructor frees nothing that now belongs to
// this value.
XmlRpcValue::XmlRpcValue(XmlRpcValue &&other) noexcept : m_type(other.m_type), m_value(other.m_value)
{
    other.m_type = TypeInvalid;
    other.m_value = {};
}

XmlRpcValue::~XmlRpcValue()
{
    clear();
}

XmlRpcValue &XmlRpcValue::operator=(const XmlRpcValue &other)
{
    // The copy is complete before this value lets go of anything, so other may live
    // inside this value.
    XmlRpcValue copy(other);
    swap(copy);
    return *this;
}

XmlRpcValue &XmlRpcValue::operator=(XmlRpcValue &&other) noexcept
{
    // Taken out first: swapping with other directly would leave other's slot, when it
    // lives inside this value, holding the container it is part of.
    XmlRpcValue taken(std::move(other));
    swap(taken);
    return *this;
}

// Each scalar and text assignment builds a temporary and goes through move assignment, so the old
// content is freed only after the new value exists.
XmlRpcValue &XmlRpcValue::operator=(bool value)
{
    return *this = XmlRpcValue(value);
}

XmlRpcValue &XmlRpcValue::operator=(int value)
{
    return *this = XmlRpcValue(value);
}

XmlRpcValue &XmlRpcValue::operator=(double value)
{
    return *this = XmlRpcValue(value);
}

XmlRpcValue &XmlRpcValue::operator=(const char *value)
{
    return *this = XmlRpcValue(value);
}

XmlRpcValue &XmlRpcValue::operator=(const std::string &value)
{
    return *this = XmlRpcValue(value);
}

// Swaps only the tag and the union; no heap object is copied or freed.
void XmlRpcValue::swap(XmlRpcValue &other) noexcept
{
    std::swap(m_type, other.m_type);
    std::swap(m_value, other.m_value);
}

// Frees the object owned for the current kind and leaves the value invalid with a zeroed union, so
// a second call frees nothing.
void XmlRpcValue::clear()
{
    switch (m_type)
    {
    case TypeString:
        delete m_value.asString;
        break;
    case TypeDateTime:
        delete m_value.asTime;
        break;
    case TypeBase64:
        delete m_value.asBinary;
        break;
    case TypeArray:
        delete m_value.asArray;
        break;
    case TypeStruct:
        delete m_value.asStruct;
        break;
    default:
        break;
    }
    m_type = TypeInvalid;
    m_value = {};
}

// Becomes the given type with empty content. For scalar kinds the union stays zeroed from clear,
// so a new int reads 0 and a new bool reads false.
void XmlRpcValue::becomeEmpty(Type type)
{
    clear();
    switch (type)
    {
    case TypeString:
        m_value.asString = new std::string();
        break;
    case TypeDateTime:
        m_value.asTime = new XmlRpcTime();
        break;
    case TypeBase64:
        m_value.asBinary = new BinaryData();
        break;
    case TypeArray:
        m_value.asArray = new ValueArray();
        break;
    case TypeStruct:
        m_value.asStruct = new ValueStruct();
        break;
    default:
        break;
    }
    m_type = type;
}

void XmlRpcValue::setNil()
{
    clear();
    m_type = TypeNil;
}

// An invalid value takes the type asked for on first typed access, which is how
// result["x"].asInt() = 5 builds a fresh member; any other mismatch throws.
void XmlRpcValue::assertTypeOrInvalid(Type type)
{
    if (m_type == TypeInvalid)
        becomeEmpty(type);
    else if (m_type != type)
        throw XmlRpcException("type error");
}

// Turns an invalid value into an array. A non-positive n, or one not above the current size,
// changes nothing, so the array never shrinks here. Growth reserves the next power of two: n = 5
// with capacity 4 reserves 8, and then holds 5 elements, the new ones invalid.
void XmlRpcValue::setSize(int n)
{
    if (m_type == TypeInvalid)
        becomeEmpty(TypeArray);
    else if (m_type != TypeArray)
        throw XmlRpcException("type error: expected an array");
    if (n <= 0)
        return;
    ValueArray &array = *m_value.asArray;
    const std::size_t wanted = static_cast<std::size_t>(n);
    if (wanted <= array.size())
        return;
    if (wanted >= array.capacity())
    {
        std::size_t capacity = 1;
        while (capacity < wanted)
            capacity <<= 1;
        array.reserve(capacity);
    }
    array.resize(wanted);
}

// Counts bytes for strings and binary data, elements for arrays and members for structs; scalars,
// nil and invalid values throw.
int XmlRpcValue::size() const
{
    switch (m_type)
    {
    case TypeString:
        return static_cast<int>(m_value.asString->size());
    case TypeBase64:
        return static_cast<int>(m_value.asBinary->size());
    case TypeArray:
        return static_cast<int>(m_value.asArray->size());
    case TypeStruct:
        return static_cast<int>(m_value.asStruct->size());
    default:
        throw XmlRpcException("type error");
    }
}

// Unlike setSize and lookup by name, lookup by position never creates or grows the array; an index
// outside the array throws.
XmlRpcValue &XmlRpcValue::operator[](int index)
{
    if (m_type != TypeArray)
        throw XmlRpcException("type error: expected an array");
    if (index < 0 || static_cast<std::size_t>(index) >= m_value.asArray->size())
        throw XmlRpcException("range error: array index too large");
    return (*m_value.asArray)[static_cast<std::size_t>(index)];
}

// Reuses the checked non-const form, which changes nothing because its only path returns an
// existing element or throws.
const XmlRpcValue &XmlRpcValue::operator[](int index) const
{
    return const_cast<XmlRpcValue &>(*this)[index];
}

// A missing name is inserted as an invalid value, so a lookup by name adds the member; hasMember
// tests without adding.
XmlRpcValue &XmlRpcValue::operator[](const std::string &name)
{
    if (m_type == TypeInvalid)
        becomeEmpty(TypeStruct);
    else if (m_type != TypeStruct)
        throw XmlRpcException("type error: expected a struct");
    return (*m_value.asStruct)[name];
}

bool XmlRpcValue::hasMember(const std::string &name) const
{
    return m_type == TypeStruct && m_value.asStruct->count(name) != 0;
}

// Each accessor returns a reference into the value, so it serves both reading and writing; on an
// invalid value it first creates an empty one of that type.
bool &XmlRpcValue::asBool()
{
    assertTypeOrInvalid(TypeBoolean);
    return m_value.asBool;
}

int &XmlRpcValue::asInt()
{
    assertTypeOrInvalid(TypeInt);
    return m_value.asInt;
}

double &XmlRpcValue::asDouble()
{
    assertTypeOrInvalid(TypeDouble);
    return m_value.asDouble;
}

std::string &XmlRpcValue::asString()
{
    assertTypeOrInvalid(TypeString);
    return *m_value.asString;
}

XmlRpcTime &XmlRpcValue::asTime()
{
    assertTypeOrInvalid(TypeDateTime);
    return *m_value.asTime;
}

XmlRpcValue::BinaryData &XmlRpcValue::asBinary()
{
    assertTypeOrInvalid(TypeBase64);
    return *m_value.asBinary;
}

XmlRpcValue::ValueArray &XmlRpcValue::asArray()
{
    assertTypeOrInvalid(TypeArray);
    return *m_value.asArray;
}

XmlRpcValue::ValueStruct &XmlRpcValue::asStruct()
{
    assertTypeOrInvalid(TypeStruct);
    return *m_value.asStruct;
}

std::string XmlRpcValue::toXml() const
{
    std::string out;
    toXml(out);
    return out;
}

// Appends one <value> element. An invalid value writes nothing, so an array element that setSize
// left invalid disappears from the output.
void XmlRpcValue::toXml(std::string &out) const
{
    switch (m_type)
    {
    case TypeInvalid:
        return;
    case TypeBoolean:
        out += "<value><boolean>";
        out += m_value.asBool ? "1" : "0";
        out += "</boolean></value>";
        return;
    case TypeInt:
        out += "<value><i4>";
        out += std::to_string(m_value.asInt);
        out += "</i4></value>";
        return;
    case TypeDouble:
        out += "<value><double>";
        out += FormatDouble(m_value.asDouble);
        out += "</double></value>";
        return;
    case TypeString:
        // An empty string is written as "<string/>" and a non-empty one goes untyped inside
        // <value>; fromXml reads both back as strings.
        if (m_value.asString->empty())
            out += "<value><string/></value>";
        else
        {
            out += kValueTag;
            AppendEscaped(out, *m_value.asString);
            out += kEndValueTag;
        }
        return;
    case TypeDateTime: {
        const XmlRpcTime &t = *m_value.asTime;
        char text[96];
        // The month is held counting from 0 and written counting from 1, so month 0 is written as
        // "01"; the other fields are written as held.
        std::snprintf(text, sizeof text, "%4d%02d%02dT%02d:%02d:%02d", t.year, t.month + 1, t.day, t.hour,
                      t.minute, t.second);
        out += "<value><dateTime.iso8601>";
        out += text;
        out += "</dateTime.iso8601></value>";
        return;
    }
    case TypeBase64:
        out += "<value><base64>";
        // Lines of 72 characters joined by a single line feed, produced by the shared encoder.
        out += vxsharing::BreakLines(
            vxsharing::Base64Encode(m_value.asBinary->data(), m_value.asBinary->size()), 72, "\n");
        out += "</base64></value>";
        return;
    case TypeArray:
        out += "<value><array><data>";
        for (const XmlRpcValue &element : *m_value.asArray)
            element.toXml(out);
        out += "</data></array></value>";
        return;
    case TypeStruct:
        out += "<value><struct>";
        // Members are written in the struct container's iteration order, and their names are
        // escaped like string content.
        for (const auto &[name, member] : *m_value.asStruct)
        {
            out += "<member><name>";
            AppendEscaped(out, name);
            out += "</name>";
            member.toXml(out);
            out += "</member>";
        }
        out += "</struct></value>\n";
        return;
    case TypeNil:
        out += "<value><nil/></value>";
        return;
    }
}

void XmlRpcValue::fromXml(const char *text, std::size_t *offset)
{
    fromXml(text, offset, 0);
}

// Starts from an invalid value and reads "<value>", the type tag, the content, the type's closing
// tag and "</value>", leaving the cursor after "</value>". depth counts the arrays and structs
// that enclose this value.
void XmlRpcValue::fromXml(const char *text, std::size_t *offset, int depth)
{
    clear();
    ExpectTag(text, offset, kValueTag);
    const std::string tag = NextTag(text, offset);

    // String content: the bytes up to the next "<", unescaped.
    auto readText = [&](const char *error) {
        const char *end = TextEnd(text, *offset);
        if (!end)
            throw XmlRpcException(error);
        std::string content = Unescape(text + *offset, end);
        *offset = static_cast<std::size_t>(end - text);
        return content;
    };

    const char *closing = nullptr;
    // No type tag means a plain string: NextTag returns empty when text rather than '<' follows
    // "<value>". For example "<value>abc</value>" reads "abc", and no closing type tag is
    // expected.
    if (tag.empty() || tag == "<string>")
    {
        std::string content = readText("Bad string");
        *this = XmlRpcValue(content);
        closing = tag.empty() ? nullptr : "</string>";
    }
    else if (tag == "<boolean>")
    {
        const char *p = text + *offset;
        // Exactly one digit, 0 or 1, directly followed by '<'; "true" or " 1" is refused.
        if ((p[0] != '0' && p[0] != '1') || p[1] != '<')
            throw XmlRpcException("bad BOOL");
        *this = XmlRpcValue(p[0] == '1');
        *offset += 1;
        closing = "</boolean>";
    }
    else if (tag == "<i4>" || tag == "<int>")
    {
        const char *start = text + *offset;
        char *end = nullptr;
        // Read as a 64-bit number in the C locale and clamped to the 32-bit range, so 3000000000
        // becomes 2147483647. strtoll accepts leading whitespace and a sign, and the cursor stops
        // where the digits end.
        const long long number = strtoll_l(start, &end, 10, CLocale());
        if (end == start)
            throw XmlRpcException("Bad double");
        *this = XmlRpcValue(static_cast<int>(std::clamp<long long>(number, INT32_MIN, INT32_MAX)));
        *offset = static_cast<std::size_t>(end - text);
        closing = tag == "<i4>" ? "</i4>" : "</int>";
    }
    else if (tag == "<double>")
    {
        const char *start = text + *offset;
        char *end = nullptr;
        // Any text strtod accepts in the C locale, exponent included; the cursor stops after the
        // number, and the closing tag must come right after it.
        const double number = strtod_l(start, &end, CLocale());
        if (end == start)
            throw XmlRpcException("Bad double");
        *this = XmlRpcValue(number);
        *offset = static_cast<std::size_t>(end - text);
        closing = "</double>";
    }
    else if (tag == "<dateTime.iso8601>")
    {
        const char *end = TextEnd(text, *offset);
        if (!end)
            throw XmlRpcException("Bad time value");
        const std::string content(text + *offset, end);
        XmlRpcTime time;
        // Fixed widths in the form YYYYMMDDThh:mm:ss, and all six fields must be read. The month
        // is then stored counting from 0, and daylight is set to -1.
        if (std::sscanf(content.c_str(), "%4d%2d%2dT%2d:%2d:%2d", &time.year, &time.month, &time.day,
                        &time.hour, &time.minute, &time.second) != 6)
            throw XmlRpcException("Bad time value");
        time.month -= 1;
        time.daylight = -1;
        *this = XmlRpcValue(time);
        *offset = static_cast<std::size_t>(end - text);
        closing = "</dateTime.iso8601>";
    }
    else if (tag == "<base64>")
    {
        const char *end = TextEnd(text, *offset);
        if (!end)
            throw XmlRpcException("Bad base64");
        *this = XmlRpcValue(vxsharing::Base64Decode(text + *offset, end));
        *offset = static_cast<std::size_t>(end - text);
        closing = "</base64>";
    }
    else if (tag == "<array>")
    {
        // Nesting deeper than kMaxNesting arrays and structs is refused before any element is
        // read, which bounds the recursion.
        if (depth >= kMaxNesting)
            throw XmlRpcException("Bad nesting");
        becomeEmpty(TypeArray);
        // An array must hold either "<data>...</data>" or the empty form "<data/>"; elements are
        // read until "</data>" is next after whitespace.
        const std::string dataTag = NextTag(text, offset);
        if (dataTag == "<data>")
        {
            while (!StartsWith(text + SkipSpaces(text, *offset), "</data>"))
            {
                XmlRpcValue element;
                element.fromXml(text, offset, depth + 1);
                m_value.asArray->push_back(std::move(element));
            }
            ExpectTag(text, offset, "</data>");
        }
        else if (dataTag != "<data/>")
            throw XmlRpcException("Expecting tag:  <data>");
        closing = "</array>";
    }
    else if (tag == "<struct>")
    {
        if (depth >= kMaxNesting)
            throw XmlRpcException("Bad nesting");
        becomeEmpty(TypeStruct);
        // Members are read while "<member>" is next. A name is unescaped text and may be empty,
        // and for a repeated name the last value is the one kept.
        while (StartsWith(text + SkipSpaces(text, *offset), "<member>"))
        {
            ExpectTag(text, offset, "<member>");
            ExpectTag(text, offset, "<name>");
            std::string name = readText("Bad 'name' tag in struct");
            ExpectTag(text, offset, "</name>");
            XmlRpcValue member;
            member.fromXml(text, offset, depth + 1);
            (*m_value.asStruct)[name] = std::move(member);
            ExpectTag(text, offset, "</member>");
        }
        closing = "</struct>";
    }
    else if (tag == "<string/>")
    {
        // The self-closed forms end at their own tag, so only "</value>" follows.
        becomeEmpty(TypeString);
    }
    else if (tag == "<nil/>")
    {
        setNil();
    }
    else if (tag == kEndValueTag)
    {
        return;
    }
    else
    {
        throw XmlRpcException("Unknown type tag: " + tag);
    }

    if (closing)
        ExpectTag(text, offset, closing);
    ExpectTag(text, offset, kEndValueTag);
}

// An array of params becomes one <param> for each element; any other value is a single <param>,
// empty when that value is invalid. A null method name is sent as empty.
std::string generateRequest(const char *methodName, const XmlRpcValue &params)
{
    std::string out = "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>";
    out += methodName ? methodName : "";
    out += "</methodName>\r\n<params>";
    if (params.getType() == XmlRpcValue::TypeArray)
    {
        for (int i = 0; i < params.size(); ++i)
        {
            out += "<param>";
            params[i].toXml(out);
            out += "</param>";
        }
    }
    else
    {
        out += "<param>";
        params.toXml(out);
        out += "</param>";
    }
    out += "</params></methodCall>\r\n";
    return out;
}

// Returns true with the first param's value, or false with the fault's value; malformed text
// throws. The declaration must be the first tag and is compared case-insensitively on its first 13
// bytes. Otherwise the exception message is the reply after that first tag, or all of the reply
// when it does not open with a tag.
bool parseResponse(XmlRpcValue &result, const char *reply)
{
    result.clear();
    if (!reply)
        reply = "";
    std::size_t offset = 0;
    const std::string declaration = NextTag(reply, &offset);
    if (strncasecmp(declaration.c_str(), "<?xml version", 13) != 0)
        throw XmlRpcException(reply + offset);
    if (NextTag(reply, &offset) != "<methodResponse>")
    {
        // An HTML page titled "Bad request!" anywhere in place of a response is reported as plain
        // HTTP sent to an HTTPS server.
        if (std::strstr(reply, "<title>Bad request!</title>"))
            throw XmlRpcException("Talking HTTP to a HTTPS server?");
        throw XmlRpcException("Expecting tag: <methodResponse>");
    }
    offset = SkipSpaces(reply, offset);
    // The fault is recognized by looking ahead, so "<fault>" is consumed only when it is there.
    if (StartsWith(reply + offset, "<fault>"))
    {
        ExpectTag(reply, &offset, "<fault>");
        result.fromXml(reply, &offset);
        ExpectTag(reply, &offset, "</fault>");
        return false;
    }
    // Only the first param is read, and nothing after its value is checked.
    ExpectTag(reply, &offset, "<params>");
    ExpectTag(reply, &offset, "<param>");
    result.fromXml(reply, &offset);
    return true;
}
