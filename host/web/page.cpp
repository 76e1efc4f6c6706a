/*
 * Reads untrusted text from the web view's side: URLs, HTML pages and JSON call arguments. Loading
 * a URL goes from tsWebFileUrlPath, which yields a native path, through a size-limited read to
 * tsWebPageTitle, whose result replaces the URL as title if it is not empty. Argument parsing
 * stands apart and reports failure as script error text. The functions share no changing state,
 * and the two with an output value assign it on success alone.
 */
#include "host/web/page.h"

#include "host/pal/fs.h"

#include <json/reader.h>

#include <cctype>
#include <cerrno>
#include <exception>
#include <memory>

namespace {

// 16 << 20 is 16,777,216 bytes and 1 << 20 is 1,048,576 bytes.
constexpr size_t kPageReadLimit = 16 << 20;
constexpr size_t kArgumentsLimit = 1 << 20;
constexpr int kArgumentsDepth = 64;

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds ASCII letters alone, independent of the locale; other bytes must match exactly.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(prefix[i])) return false;
    return true;
}

// The bound is written as a sum because text.size() - sub.size() would wrap around for a text
// shorter than sub.
size_t findNoCase(std::string_view text, std::string_view sub, size_t from) {
    for (size_t i = from; i + sub.size() <= text.size(); ++i)
        if (startsWithNoCase(text.substr(i), sub)) return i;
    return std::string_view::npos;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A referenced character; what no character may be becomes the replacement character.
void appendReferenced(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    tsAppendUtf8(out, static_cast<char32_t>(cp));
}

// A character reference at text[0] ('&'): its length, or 0 when it is none this reader knows.
size_t decodeReference(std::string_view text, std::string& out) {
    // Names match with exact case and need their semicolon; "&AMP;" or "&amp" is left for the
    // caller to copy literally.
    static const struct {
        std::string_view name;
        char value;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&nbsp;", ' '}};
    for (const auto& n : kNamed)
        if (text.substr(0, n.name.size()) == n.name) {
            out += n.value;
            return n.name.size();
        }
    if (text.size() < 3 || text[1] != '#') return 0;
    const bool hex = text[2] == 'x' || text[2] == 'X';
    size_t i = hex ? 3 : 2;
    std::uint32_t cp = 0;
    size_t digits = 0;
    // Eight digits at most keep cp within 32 bits, as eight hex digits reach 0xFFFFFFFF. A ninth
    // digit fails the semicolon test below. For "&#x41;" cp becomes 4 * 16 + 1 = 65, 'A', and the
    // length returned is 6.
    for (; i < text.size() && digits < 8; ++i, ++digits) {
        int d = hex ? hexValue(text[i]) : (std::isdigit(static_cast<unsigned char>(text[i])) ? text[i] - '0' : -1);
        if (d < 0) break;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    }
    if (digits == 0 || i >= text.size() || text[i] != ';') return 0;
    appendReferenced(out, cp);
    return i + 1;
}

// 404 when the file is missing, 0 when it cannot be read (not a regular file, or too long).
std::int64_t readPage(const std::string& nativePath, std::string& bytes) {
    int err = 0;
    if (tsPalReadFile(tsPalPathFromNative(nativePath), bytes, kPageReadLimit, &err)) return 200;
    return (err == ENOENT || err == ENOTDIR) ? 404 : 0;
}

}  // namespace

bool tsWebFileUrlPath(std::string_view url, std::string& path) {
    if (!startsWithNoCase(url, "file://")) return false;
    std::string_view rest = url.substr(7);
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view host = rest.substr(0, slash);
    // The length test makes the host match whole; the prefix test alone would also accept
    // "localhost2".
    if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return false;
    rest = rest.substr(slash);
    // Query and fragment are cut before decoding, so an escaped "%3F" or "%23" stays part of the
    // file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string decoded;
    for (size_t i = 0; i < rest.size(); ++i) {
        // "%41" gives 4 * 16 + 1 = 65, 'A'. A '%' without two hex digits after it is kept as an
        // ordinary character.
        if (rest[i] == '%' && i + 2 < rest.size() && hexValue(rest[i + 1]) >= 0 && hexValue(rest[i + 2]) >= 0) {
            char c = static_cast<char>(hexValue(rest[i + 1]) * 16 + hexValue(rest[i + 2]));
            // A NUL would end the path early for system calls that take C strings.
            if (c == '\0') return false;
            decoded += c;
            i += 2;
        } else {
            decoded += rest[i];
        }
    }
    path = std::move(decoded);
    return true;
}

TsString tsWebPageTitle(std::string_view html) {
    size_t open = 0;
    for (;;) {
        open = findNoCase(html, "<title", open);
        if (open == std::string_view::npos) return TsString();
        size_t after = open + 6;
        if (after >= html.size()) return TsString();
        if (html[after] == '>' || isHtmlSpace(html[after]) || html[after] == '/') break;
        open = after;  // "<titles" and the like are other elements
    }
    size_t start = html.find('>', open);
    if (start == std::string_view::npos) return TsString();
    ++start;
    // Without an end tag, the title runs to the end of the page.
    size_t end = findNoCase(html, "</title", start);
    std::string_view raw = html.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string text;
    bool pendingSpace = false;
    for (size_t i = 0; i < raw.size();) {
        // A space is only noted here and written before the next character, which drops leading
        // and trailing white space: " A \n B " becomes "A B".
        if (isHtmlSpace(raw[i])) {
            pendingSpace = !text.empty();
            ++i;
            continue;
        }
        if (pendingSpace) text += ' ';
        pendingSpace = false;
        if (raw[i] == '&') {
            // Decoded characters go straight to the text, so a space from a reference is not
            // collapsed. An unknown reference uses 0 characters and its '&' is copied below.
            if (size_t used = decodeReference(raw.substr(i), text)) {
                i += used;
                continue;
            }
        }
        text += raw[i++];
    }
    return TsString::fromUtf8(text);
}

TsWebPageLoad tsWebLoadUrl(const TsString& url) {
    TsWebPageLoad load;
    // The URL stands as title for a failed load and for a page with no title.
    load.title = url;
    const std::string text = url.toUtf8();
    // Matches the whole URL, so "about:blank#top" goes on to the file check and fails with status
    // 0.
    if (text.size() == 11 && startsWithNoCase(text, "about:blank")) {
        load.status = 200;
        return load;
    }
    std::string path;
    if (!tsWebFileUrlPath(text, path)) return load;
    std::string bytes;
    load.status = readPage(path, bytes);
    if (load.status == 200) {
        TsString title = tsWebPageTitle(bytes);
        if (!title.isEmpty()) load.title = title;
    }
    return load;
}

bool tsWebParseScriptArguments(std::string_view text, Json::Value& arguments, std::string& error) {
    if (text.size() > kArgumentsLimit) {
        error = "RangeError: the arguments are too long";
        return false;
    }
    Json::CharReaderBuilder builder;
    Json::CharReaderBuilder::strictMode(&builder.settings_);
    // Must follow strictMode, which sets a stack limit of its own and would overwrite this one.
    builder.settings_["stackLimit"] = kArgumentsDepth;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &value, &errors);
    } catch (const std::exception&) {
        parsed = false;  // nested beyond the limit
    }
    if (!parsed) {
        error = "SyntaxError: the arguments are not JSON";
        return false;
    }
    if (!value.isArray()) {
        error = "TypeError: the arguments are not an array";
        return false;
    }
    arguments = std::move(value);
    return true;
}
