/*
 * Builds a ServerResponse from a decoded JSON reply; the HTTP part is ignored and only two text
 * fields are read.
 */
#include "service/serverresponse.h"

namespace morvane {

ServerResponse::ServerResponse(QString shortName, QString continent)
    : m_shortName(std::move(shortName)), m_continent(std::move(continent))
{
}

std::optional<ServerResponse> ServerResponse::fromResponse(const HTTPResponse &, const JSON &representation)
{
    const std::optional<QString> shortName = representation["short_name"].string();
    const std::optional<QString> continent = representation["continent"].string();
    // If either field is absent or not text, nothing is returned; no partial record is ever built.
    if (!shortName || !continent)
        return std::nullopt;
    return ServerResponse(*shortName, *continent);
}

} // namespace morvane
