#pragma once

#include "platform/json/json.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <concepts>
#include <optional>

namespace morvane {

// The HTTP side of a reply, for records built from a response and its decoded body.
struct HTTPResponse {
    QUrl url;
    qint64 statusCode = 0;
};

// A record that can be made from a reply, or refuses to be.
template <typename T>
concept ResponseObjectSerializable = requires(const HTTPResponse &response, const JSON &representation) {
    { T::fromResponse(response, representation) } -> std::same_as<std::optional<T>>;
};

// A server's short name and continent.
class ServerResponse {
public:
    // Nothing unless the representation holds both "short_name" and "continent" as texts.
    static std::optional<ServerResponse> fromResponse(const HTTPResponse &response, const JSON &representation);

    const QString &shortName() const { return m_shortName; }
    const QString &continent() const { return m_continent; }

private:
    ServerResponse(QString shortName, QString continent);

    QString m_shortName;
    QString m_continent;
};

static_assert(ResponseObjectSerializable<ServerResponse>);

} // namespace morvane
