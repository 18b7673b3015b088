#include "platform/json/strictreader.h"

#include <cmath>
#include <limits>

namespace morvane {

namespace {
QString typeName(const nlohmann::json &value)
{
    if (value.is_number())
        return QStringLiteral("a number");
    if (value.is_string())
        return QStringLiteral("a string");
    if (value.is_boolean())
        return QStringLiteral("a boolean");
    if (value.is_array())
        return QStringLiteral("an array");
    if (value.is_object())
        return QStringLiteral("an object");
    return QStringLiteral("null");
}

[[noreturn]] void mismatch(const QString &path, const char *expected, const nlohmann::json &found)
{
    throw DecodingError(path, QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), typeName(found)));
}

qint64 asInt64(const nlohmann::json &value, const QString &path)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const quint64 number = value.get<quint64>();
        if (number > quint64(std::numeric_limits<qint64>::max()))
            throw DecodingError(path, QStringLiteral("the number %1 does not fit a 64-bit integer").arg(number));
        return qint64(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // A whole number written with a fraction part or an exponent (40.0, 1e3) is still an integer.
        if (std::trunc(number) != number)
            throw DecodingError(path, QStringLiteral("the number %1 is not an integer").arg(number));
        if (number < -9223372036854775808.0 || number >= 9223372036854775808.0)
            throw DecodingError(path, QStringLiteral("the number %1 does not fit a 64-bit integer").arg(number));
        return qint64(number);
    }
    mismatch(path, "an integer", value);
}
} // namespace

StrictReader::StrictReader(const nlohmann::json &object, QString codingPath)
    : m_object(object), m_codingPath(std::move(codingPath))
{
    if (!m_object.is_object())
        mismatch(m_codingPath.isEmpty() ? QStringLiteral("the top level") : m_codingPath, "an object", m_object);
}

QString StrictReader::pathOf(const char *key) const
{
    return m_codingPath.isEmpty() ? QLatin1String(key) : m_codingPath + u'.' + QLatin1String(key);
}

const nlohmann::json &StrictReader::required(const char *key) const
{
    const auto found = m_object.find(key);
    if (found == m_object.end())
        throw DecodingError(pathOf(key), QStringLiteral("the key is missing"));
    if (found->is_null())
        throw DecodingError(pathOf(key), QStringLiteral("the value is null"));
    return *found;
}

qint64 StrictReader::int64(const char *key) const
{
    return asInt64(required(key), pathOf(key));
}

std::optional<qint64> StrictReader::optionalInt64(const char *key) const
{
    const auto found = m_object.find(key);
    if (found == m_object.end() || found->is_null())
        return std::nullopt;
    return asInt64(*found, pathOf(key));
}

bool StrictReader::boolean(const char *key) const
{
    const nlohmann::json &value = required(key);
    if (!value.is_boolean())
        mismatch(pathOf(key), "a boolean", value);
    return value.get<bool>();
}

QString StrictReader::string(const char *key) const
{
    const nlohmann::json &value = required(key);
    if (!value.is_string())
        mismatch(pathOf(key), "a string", value);
    return QString::fromStdString(value.get_ref<const std::string &>());
}

float StrictReader::float32(const char *key) const
{
    const nlohmann::json &value = required(key);
    if (!value.is_number())
        mismatch(pathOf(key), "a number", value);
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::fabs(number) > double(std::numeric_limits<float>::max()))
        throw DecodingError(pathOf(key), QStringLiteral("the number %1 does not fit a 32-bit float").arg(number));
    return float(number);
}

StrictReader StrictReader::object(const char *key) const
{
    return StrictReader(required(key), pathOf(key));
}

std::vector<StrictReader> StrictReader::arrayOfObjects(const nlohmann::json &array)
{
    if (!array.is_array())
        mismatch(QStringLiteral("the top level"), "an array", array);
    std::vector<StrictReader> elements;
    elements.reserve(array.size());
    for (size_t i = 0; i < array.size(); ++i)
        elements.emplace_back(array[i], QStringLiteral("[%1]").arg(i));
    return elements;
}

} // namespace morvane
