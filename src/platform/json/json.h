#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

namespace morvane {

// A parsed JSON value read leniently: looking up a missing key or indexing a non-container
// yields a null value that remembers the failed lookup, and the typed accessors fall back to
// empty text, zero or false instead of failing. Copies share the parsed document.
class JSON {
public:
    enum class LookupError { none, notExist, wrongType, indexOutOfBounds };

    JSON(); // null
    explicit JSON(nlohmann::json value);

    // The reply body as JSON, or nothing when it is not a JSON object or array (a bare
    // scalar at the top level is not accepted, and neither is invalid UTF-8).
    static std::optional<JSON> fromData(const QByteArray &data);

    JSON operator[](const QString &key) const;
    JSON operator[](const char *key) const { return (*this)[QString::fromUtf8(key)]; }
    JSON operator[](qsizetype index) const;

    // False only for the result of a failed lookup; a present null exists.
    bool exists() const { return m_error == LookupError::none; }
    LookupError lookupError() const { return m_error; }

    bool isNull() const { return node().is_null(); }
    bool isObject() const { return node().is_object(); }
    bool isArray() const { return node().is_array(); }
    bool isString() const { return node().is_string(); }
    bool isNumber() const { return node().is_number(); }
    bool isBool() const { return node().is_boolean(); }

    // A string as is; a number as its shortest decimal text; a boolean as "true"/"false"; else "".
    QString stringValue() const;
    // A value only for a JSON string.
    std::optional<QString> string() const;
    // A number truncated toward zero; a boolean 1/0; a numeric string its number; else 0.
    qint64 intValue() const;
    // A boolean as is; a number other than 0; a string equal, ignoring case, to
    // "true", "y", "t", "yes" or "1"; else false.
    bool boolValue() const;
    // The elements of an array, else empty.
    QList<JSON> arrayValue() const;

    const nlohmann::json &raw() const { return node(); }

    friend bool operator==(const JSON &a, const JSON &b) { return a.node() == b.node(); }

private:
    JSON(std::shared_ptr<const nlohmann::json> document, const nlohmann::json *node, LookupError error);
    const nlohmann::json &node() const;
    JSON failed(LookupError error) const;

    std::shared_ptr<const nlohmann::json> m_document;
    const nlohmann::json *m_node = nullptr;
    LookupError m_error = LookupError::none;
};

} // namespace morvane
