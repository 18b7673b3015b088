#include "platform/json/json.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace morvane {

namespace {
const nlohmann::json &nullNode()
{
    static const nlohmann::json value;
    return value;
}

qint64 truncatedToInt64(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}
} // namespace

JSON::JSON() = default;

JSON::JSON(nlohmann::json value)
    : m_document(std::make_shared<const nlohmann::json>(std::move(value)))
{
    m_node = m_document.get();
}

JSON::JSON(std::shared_ptr<const nlohmann::json> document, const nlohmann::json *node, LookupError error)
    : m_document(std::move(document)), m_node(node), m_error(error)
{
}

std::optional<JSON> JSON::fromData(const QByteArray &data)
{
    nlohmann::json parsed = nlohmann::json::parse(data.cbegin(), data.cend(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_array()))
        return std::nullopt;
    return JSON(std::move(parsed));
}

const nlohmann::json &JSON::node() const
{
    return m_node ? *m_node : nullNode();
}

JSON JSON::failed(LookupError error) const
{
    return JSON(nullptr, nullptr, error);
}

JSON JSON::operator[](const QString &key) const
{
    const nlohmann::json &value = node();
    if (!value.is_object())
        return failed(LookupError::wrongType);
    const auto found = value.find(key.toStdString());
    if (found == value.end())
        return failed(LookupError::notExist);
    return JSON(m_document, &*found, LookupError::none);
}

JSON JSON::operator[](qsizetype index) const
{
    const nlohmann::json &value = node();
    if (!value.is_array())
        return failed(LookupError::wrongType);
    if (index < 0 || size_t(index) >= value.size())
        return failed(LookupError::indexOutOfBounds);
    return JSON(m_document, &value[size_t(index)], LookupError::none);
}

QString JSON::stringValue() const
{
    const nlohmann::json &value = node();
    switch (value.type()) {
    case nlohmann::json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case nlohmann::json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case nlohmann::json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case nlohmann::json::value_t::number_float: {
        const double number = value.get<double>();
        if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return QString();
    }
}

std::optional<QString> JSON::string() const
{
    const nlohmann::json &value = node();
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string &>());
}

qint64 JSON::intValue() const
{
    const nlohmann::json &value = node();
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        return value.get<bool>() ? 1 : 0;
    case nlohmann::json::value_t::number_integer:
        return value.get<qint64>();
    case nlohmann::json::value_t::number_unsigned: {
        const quint64 number = value.get<quint64>();
        return number > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(number);
    }
    case nlohmann::json::value_t::number_float:
        return truncatedToInt64(value.get<double>());
    case nlohmann::json::value_t::string: {
        const QString text = QString::fromStdString(value.get_ref<const std::string &>()).trimmed();
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok)
            return whole;
        const double number = text.toDouble(&ok);
        return ok ? truncatedToInt64(number) : 0;
    }
    default:
        return 0;
    }
}

bool JSON::boolValue() const
{
    const nlohmann::json &value = node();
    switch (value.type()) {
    case nlohmann::json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::json::value_t::number_integer:
        return value.get<qint64>() != 0;
    case nlohmann::json::value_t::number_unsigned:
        return value.get<quint64>() != 0;
    case nlohmann::json::value_t::number_float:
        return value.get<double>() != 0.0;
    case nlohmann::json::value_t::string: {
        const QString text = QString::fromStdString(value.get_ref<const std::string &>()).toLower();
        return text == u"true" || text == u"y" || text == u"t" || text == u"yes" || text == u"1";
    }
    default:
        return false;
    }
}

QList<JSON> JSON::arrayValue() const
{
    const nlohmann::json &value = node();
    QList<JSON> elements;
    if (!value.is_array())
        return elements;
    elements.reserve(qsizetype(value.size()));
    for (const nlohmann::json &element : value)
        elements.append(JSON(m_document, &element, LookupError::none));
    return elements;
}

} // namespace morvane
