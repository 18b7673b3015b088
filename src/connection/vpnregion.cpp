#include "connection/vpnregion.h"

#include "platform/json/strictreader.h"

#include <nlohmann/json.hpp>

namespace morvane {

VPNRegion::VPNRegion(qint64 id, bool is_streaming, bool is_free, bool is_alive, QString server_domain, QString city,
                     QString country_code, bool is_p2p, QString ip, qint64 load_percentage, QString country_name,
                     std::optional<qint64> distance, bool is_nearest, Location location, QString short_name,
                     QString continent)
    : m_id(id), m_is_streaming(is_streaming), m_is_free(is_free), m_is_alive(is_alive),
      m_server_domain(std::move(server_domain)), m_city(std::move(city)), m_country_code(std::move(country_code)),
      m_is_p2p(is_p2p), m_ip(std::move(ip)), m_load_percentage(load_percentage),
      m_country_name(std::move(country_name)), m_distance(distance), m_is_nearest(is_nearest), m_location(location),
      m_short_name(std::move(short_name)), m_continent(std::move(continent))
{
}

VPNRegion VPNRegion::decode(const StrictReader &reader)
{
    // Read in field order, so the first failing field is the one reported.
    const qint64 id = reader.int64("id");
    const bool is_streaming = reader.boolean("is_streaming");
    const bool is_free = reader.boolean("is_free");
    const bool is_alive = reader.boolean("is_alive");
    QString server_domain = reader.string("server_domain");
    QString city = reader.string("city");
    QString country_code = reader.string("country_code");
    const bool is_p2p = reader.boolean("is_p2p");
    QString ip = reader.string("ip");
    const qint64 load_percentage = reader.int64("load_percentage");
    QString country_name = reader.string("country_name");
    const std::optional<qint64> distance = reader.optionalInt64("distance");
    const bool is_nearest = reader.boolean("is_nearest");
    const Location location = Location::decode(reader.object("location"));
    QString short_name = reader.string("short_name");
    QString continent = reader.string("continent");
    return VPNRegion(id, is_streaming, is_free, is_alive, std::move(server_domain), std::move(city),
                     std::move(country_code), is_p2p, std::move(ip), load_percentage, std::move(country_name),
                     distance, is_nearest, location, std::move(short_name), std::move(continent));
}

QList<VPNRegion> VPNRegion::decodeList(const nlohmann::json &array)
{
    QList<VPNRegion> regions;
    const std::vector<StrictReader> elements = StrictReader::arrayOfObjects(array);
    regions.reserve(qsizetype(elements.size()));
    for (const StrictReader &element : elements)
        regions.append(decode(element));
    return regions;
}

QList<VPNRegion> VPNRegion::decodeList(const QByteArray &body)
{
    const nlohmann::json document = nlohmann::json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (document.is_discarded())
        throw DecodingError(QStringLiteral("the top level"), QStringLiteral("the data is not valid JSON"));
    return decodeList(document);
}

} // namespace morvane
