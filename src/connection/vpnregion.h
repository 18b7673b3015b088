#pragma once

#include "connection/location.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace morvane {

class StrictReader;

// One region of the service, as its region list describes it. Only the id and the display name
// can change after decoding: the optimal entry of the list rewrites its name.
class VPNRegion {
public:
    VPNRegion(qint64 id, bool is_streaming, bool is_free, bool is_alive, QString server_domain, QString city,
              QString country_code, bool is_p2p, QString ip, qint64 load_percentage, QString country_name,
              std::optional<qint64> distance, bool is_nearest, Location location, QString short_name,
              QString continent);

    // Throws DecodingError when a key is missing, null, of another type, a fraction where an
    // integer belongs, or a coordinate beyond a 32-bit float. Unknown keys are ignored.
    static VPNRegion decode(const StrictReader &reader);
    // The whole reply must decode: one malformed element fails the list.
    static QList<VPNRegion> decodeList(const nlohmann::json &array);
    static QList<VPNRegion> decodeList(const QByteArray &body);

    qint64 id() const { return m_id; }
    void setId(qint64 id) { m_id = id; }
    bool is_streaming() const { return m_is_streaming; }
    bool is_free() const { return m_is_free; }
    bool is_alive() const { return m_is_alive; }
    const QString &server_domain() const { return m_server_domain; }
    const QString &city() const { return m_city; }
    const QString &country_code() const { return m_country_code; }
    bool is_p2p() const { return m_is_p2p; }
    const QString &ip() const { return m_ip; }
    qint64 load_percentage() const { return m_load_percentage; }
    const QString &country_name() const { return m_country_name; }
    void setCountryName(QString name) { m_country_name = std::move(name); }
    std::optional<qint64> distance() const { return m_distance; }
    bool is_nearest() const { return m_is_nearest; }
    const Location &location() const { return m_location; }
    const QString &short_name() const { return m_short_name; }
    const QString &continent() const { return m_continent; }

private:
    qint64 m_id;
    bool m_is_streaming;
    bool m_is_free;
    bool m_is_alive;
    QString m_server_domain;
    QString m_city;
    QString m_country_code;
    bool m_is_p2p;
    QString m_ip;
    qint64 m_load_percentage;
    QString m_country_name;
    std::optional<qint64> m_distance;
    bool m_is_nearest;
    Location m_location;
    QString m_short_name;
    QString m_continent;
};

} // namespace morvane
