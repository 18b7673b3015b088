/*
 * Turns a multipart/form-data request into a map from field name to text value. boundaryOf takes
 * the boundary from the Content-Type header. parseMultipartForm walks the body from delimiter to
 * delimiter and hands each part's header block to fieldNameOf, which finds the Content-Disposition
 * line and asks parameterOf for its name. The caller gets either every field or nothing.
 */
#include "multipartform.h"

#include <algorithm>
#include <cctype>

namespace morvane::standin {

namespace {

constexpr std::string_view lineBreak = "\r\n";
constexpr std::string_view headerEnd = "\r\n\r\n";

// Folds ASCII letters byte by byte, so the copy keeps the input's length and parameterOf can apply
// offsets found in it to the original text.
std::string lowercase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The value of `parameter` (e.g. "name") among the "; key=value" parameters of a header value,
// with or without quotes.
std::optional<std::string> parameterOf(std::string_view headerValue, std::string_view parameter)
{
    const std::string lower = lowercase(headerValue);
    const std::string key = std::string(parameter) + "=";
    for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, at + 1)) {
        const size_t before = lower.find_last_not_of(" \t", at == 0 ? 0 : at - 1);
        // A match counts only at the very start or right after a semicolon and optional blanks. In
        // form-data; filename="a"; name="b" the hit inside filename is skipped and b is returned.
        if (at != 0 && (before == std::string::npos || lower[before] != ';'))
            continue;
        std::string_view value = headerValue.substr(at + key.size());
        // A quoted value ends at the next double quote; without one the parameter counts as
        // absent.
        if (value.starts_with('"')) {
            value.remove_prefix(1);
            const size_t close = value.find('"');
            if (close == std::string_view::npos)
                return std::nullopt;
            return std::string(value.substr(0, close));
        }
        return std::string(trimmed(value.substr(0, value.find(';'))));
    }
    return std::nullopt;
}

// The field name of one part's headers, from its Content-Disposition line.
std::optional<std::string> fieldNameOf(std::string_view headers)
{
    while (!headers.empty()) {
        const size_t end = std::min(headers.find(lineBreak), headers.size());
        const std::string_view line = headers.substr(0, end);
        headers.remove_prefix(std::min(end + lineBreak.size(), headers.size()));
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || lowercase(trimmed(line.substr(0, colon))) != "content-disposition")
            continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        // Only the first Content-Disposition line decides: any disposition other than form-data
        // leaves the part without a name.
        if (!lowercase(value).starts_with("form-data"))
            return std::nullopt;
        return parameterOf(value, "name");
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> boundaryOf(std::string_view contentType)
{
    const size_t semicolon = contentType.find(';');
    if (lowercase(trimmed(contentType.substr(0, semicolon))) != "multipart/form-data"
        || semicolon == std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> boundary = parameterOf(contentType.substr(semicolon), "boundary");
    if (!boundary || boundary->empty())
        return std::nullopt;
    return boundary;
}

std::optional<FormFields> parseMultipartForm(std::string_view body, std::string_view boundary)
{
    if (boundary.empty())
        return std::nullopt;
    const std::string delimiter = std::string(lineBreak) + "--" + std::string(boundary);
    // Reading every part as "after a delimiter" needs the line break in front of the first one.
    const std::string text = body.starts_with(lineBreak) ? std::string(body) : std::string(lineBreak) + std::string(body);
    std::string_view rest = text;
    if (!rest.starts_with(delimiter))
        return std::nullopt;

    FormFields fields;
    while (true) {
        rest.remove_prefix(delimiter.size());
        // Two hyphens after a delimiter close the body, and anything after them is ignored. With
        // boundary xy, the body --xy CRLF Content-Disposition: form-data; name="a" CRLF CRLF 1
        // CRLF --xy-- gives a = 1.
        if (rest.starts_with("--"))
            return fields;
        if (!rest.starts_with(lineBreak))
            return std::nullopt;
        rest.remove_prefix(lineBreak.size());

        const size_t headersEnd = rest.find(headerEnd);
        // A delimiter inside the header block means this part never had its blank line.
        if (headersEnd == std::string_view::npos || rest.substr(0, headersEnd).find(delimiter) != std::string_view::npos)
            return std::nullopt;
        const std::optional<std::string> name = fieldNameOf(rest.substr(0, headersEnd));
        const size_t valueStart = headersEnd + headerEnd.size();
        const size_t next = rest.find(delimiter, valueStart);
        if (!name || next == std::string_view::npos)
            return std::nullopt;
        // The CR LF before the next delimiter belongs to the delimiter, so the value leaves it
        // out; a repeated name keeps its last value.
        fields.insert_or_assign(*name, std::string(rest.substr(valueStart, next - valueStart)));
        rest.remove_prefix(next);
    }
}

} // namespace morvane::standin
