/*
 * Reads and writes the line-based traffic-block request. A request is a fixed header line, then
 * either "down" alone, or "up" followed by the kill-switch flag, the local-network flag, the
 * server addresses and then the API addresses. read() accepts only that order, with every line
 * ended by a line feed. text() writes the fields back in the same order.
 */
#include "trafficblock/blockrequest.h"

#include <algorithm>

namespace morvane::trafficblock {

namespace {

// Version 1 of the format; any other header line is refused outright.
constexpr std::string_view header = "morvane-traffic-block 1";
constexpr std::string_view upLine = "up";
constexpr std::string_view downLine = "down";
// Each key includes its trailing space, so a line such as "kill-switch yes" splits into key and
// value with a single prefix check.
constexpr std::string_view killSwitchKey = "kill-switch ";
constexpr std::string_view excludeLocalKey = "exclude-local-networks ";
constexpr std::string_view serverKey = "server ";
constexpr std::string_view apiKey = "api ";
constexpr std::string_view yes = "yes";
constexpr std::string_view no = "no";

// The text's lines, each one ended by a line feed; absent when the last is not ended.
std::optional<std::vector<std::string_view>> linesOf(std::string_view text)
{
    // Example: "a\nb\n" gives {"a","b"}, "a\nb" gives nothing, and "a\n\n" gives {"a",""}; an
    // empty line is later refused wherever it appears. Empty text gives an empty list.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<bool> flagAfter(std::string_view key, std::string_view line)
{
    // The value must be exactly "yes" or "no" after the key, so "kill-switch yes " with a trailing
    // space is refused.
    if (!line.starts_with(key))
        return std::nullopt;
    line.remove_prefix(key.size());
    if (line == yes)
        return true;
    if (line == no)
        return false;
    return std::nullopt;
}

// Reads the lines that start with `key` from `next` on into `addresses`; false when one of them
// holds no canonical address, or when there are too many or a repeated one.
bool readAddresses(std::string_view key, const std::vector<std::string_view> &lines, std::size_t &next,
                   std::vector<IPAddress> &addresses)
{
    // Stops at the first line without the key and leaves next there for the caller; a run of zero
    // matching lines is accepted.
    for (; next < lines.size() && lines[next].starts_with(key); ++next) {
        const std::optional<IPAddress> address = IPAddress::fromCanonicalText(lines[next].substr(key.size()));
        // The size check runs before the push, so each list accepts at most mostAddresses entries;
        // repeats are found by a linear search.
        if (!address || addresses.size() == BlockRequest::mostAddresses
            || std::find(addresses.begin(), addresses.end(), *address) != addresses.end())
            return false;
        addresses.push_back(*address);
    }
    return true;
}

void writeLine(std::string &text, std::string_view line)
{
    text.append(line);
    text.push_back('\n');
}

} // namespace

std::optional<BlockRequest> BlockRequest::read(std::string_view text)
{
    // The size is checked before splitting, which bounds the work done on oversized input.
    if (text.size() > largestSize)
        return std::nullopt;
    const std::optional<std::vector<std::string_view>> lines = linesOf(text);
    if (!lines || lines->size() < 2 || (*lines)[0] != header)
        return std::nullopt;
    BlockRequest request;
    // A down request is exactly two lines; anything after "down" is refused, and the request is
    // returned with its default-constructed fields.
    if ((*lines)[1] == downLine)
        return lines->size() == 2 ? std::optional(request) : std::nullopt;
    // An up request needs both flag lines, so it has at least four lines.
    if ((*lines)[1] != upLine || lines->size() < 4)
        return std::nullopt;
    request.action = Action::Up;
    const std::optional<bool> killSwitch = flagAfter(killSwitchKey, (*lines)[2]);
    const std::optional<bool> excludeLocal = flagAfter(excludeLocalKey, (*lines)[3]);
    if (!killSwitch || !excludeLocal)
        return std::nullopt;
    request.killSwitch = *killSwitch;
    request.excludeLocalNetworks = *excludeLocal;
    // Servers must come before API lines. A server line after an API line stops the API run early,
    // so next falls short of the end and the request is refused.
    std::size_t next = 4;
    if (!readAddresses(serverKey, *lines, next, request.serverAddresses)
        || !readAddresses(apiKey, *lines, next, request.apiAddresses) || next != lines->size())
        return std::nullopt;
    return request;
}

std::string BlockRequest::text() const
{
    std::string text;
    writeLine(text, header);
    // A down request writes only the header and "down"; the other fields are ignored, which
    // matches what read() accepts.
    if (action == Action::Down) {
        writeLine(text, downLine);
        return text;
    }
    writeLine(text, upLine);
    writeLine(text, std::string(killSwitchKey).append(killSwitch ? yes : no));
    writeLine(text, std::string(excludeLocalKey).append(excludeLocalNetworks ? yes : no));
    // Server lines are written before API lines, the order read() requires.
    for (const IPAddress &address : serverAddresses)
        writeLine(text, std::string(serverKey).append(address.text()));
    for (const IPAddress &address : apiAddresses)
        writeLine(text, std::string(apiKey).append(address.text()));
    return text;
}

} // namespace morvane::trafficblock
