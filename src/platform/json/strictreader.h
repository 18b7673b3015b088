#pragma once

#include "platform/json/decodingerror.h"

#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <optional>

namespace morvane {

// Reads one JSON object field by field with no leniency: a missing key, a null in a required
// field, a value of another type, a fraction for an integer or a number beyond the range of the
// target type throws a DecodingError naming the path. Keys that are not asked for are ignored.
class StrictReader {
public:
    StrictReader(const nlohmann::json &object, QString codingPath);

    qint64 int64(const char *key) const;
    std::optional<qint64> optionalInt64(const char *key) const; // a missing key or null gives nothing
    bool boolean(const char *key) const;
    QString string(const char *key) const;
    float float32(const char *key) const;
    StrictReader object(const char *key) const;

    // The elements of a JSON array, each checked to be an object, with "[i]" paths.
    static std::vector<StrictReader> arrayOfObjects(const nlohmann::json &array);

private:
    const nlohmann::json &required(const char *key) const;
    QString pathOf(const char *key) const;

    const nlohmann::json &m_object;
    QString m_codingPath;
};

} // namespace morvane
