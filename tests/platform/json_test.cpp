#include "platform/json/json.h"

#include <gtest/gtest.h>

using morvane::JSON;

namespace {

struct ReadingCase {
    const char *name;
    const char *value; // a JSON text placed under the key "v"
    const char *stringValue;
    std::optional<const char *> string;
    qint64 intValue;
    bool boolValue;
    int arrayCount;
};

void PrintTo(const ReadingCase &c, std::ostream *os)
{
    *os << c.name;
}

JSON valueOf(const char *text)
{
    const auto document = JSON::fromData(QByteArray("{\"v\":") + text + "}");
    EXPECT_TRUE(document.has_value()) << text;
    return (*document)["v"];
}

class JsonReading : public testing::TestWithParam<ReadingCase> {};

TEST_P(JsonReading, EveryAccessorFollowsTheLenientRules)
{
    const ReadingCase &c = GetParam();
    const JSON v = valueOf(c.value);
    EXPECT_TRUE(v.exists());
    EXPECT_EQ(v.stringValue(), QString::fromUtf8(c.stringValue));
    if (c.string)
        EXPECT_EQ(v.string(), QString::fromUtf8(*c.string));
    else
        EXPECT_FALSE(v.string().has_value());
    EXPECT_EQ(v.intValue(), c.intValue);
    EXPECT_EQ(v.boolValue(), c.boolValue);
    EXPECT_EQ(v.arrayValue().size(), c.arrayCount);
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, JsonReading,
    testing::Values(
        ReadingCase{"text", "\"hello\"", "hello", "hello", 0, false, 0},
        ReadingCase{"numericText", "\"42\"", "42", "42", 42, false, 0},
        ReadingCase{"fractionText", "\"-7.9\"", "-7.9", "-7.9", -7, false, 0},
        ReadingCase{"trueText", "\"TRUE\"", "TRUE", "TRUE", 0, true, 0},
        ReadingCase{"yesText", "\"Yes\"", "Yes", "Yes", 0, true, 0},
        ReadingCase{"oneText", "\"1\"", "1", "1", 1, true, 0},
        ReadingCase{"tText", "\"t\"", "t", "t", 0, true, 0},
        ReadingCase{"noText", "\"no\"", "no", "no", 0, false, 0},
        ReadingCase{"emptyText", "\"\"", "", "", 0, false, 0},
        ReadingCase{"integer", "42", "42", std::nullopt, 42, true, 0},
        ReadingCase{"negative", "-3", "-3", std::nullopt, -3, true, 0},
        ReadingCase{"zero", "0", "0", std::nullopt, 0, false, 0},
        ReadingCase{"wholeFloat", "5.0", "5", std::nullopt, 5, true, 0},
        ReadingCase{"fraction", "48.8566", "48.8566", std::nullopt, 48, true, 0},
        ReadingCase{"negativeFraction", "-2.7", "-2.7", std::nullopt, -2, true, 0},
        ReadingCase{"bigUnsigned", "18446744073709551615", "18446744073709551615", std::nullopt, 9223372036854775807, true, 0},
        ReadingCase{"true", "true", "true", std::nullopt, 1, true, 0},
        ReadingCase{"false", "false", "false", std::nullopt, 0, false, 0},
        ReadingCase{"null", "null", "", std::nullopt, 0, false, 0},
        ReadingCase{"array", "[1,\"a\",null]", "", std::nullopt, 0, false, 3},
        ReadingCase{"emptyArray", "[]", "", std::nullopt, 0, false, 0},
        ReadingCase{"object", "{\"a\":1}", "", std::nullopt, 0, false, 0}),
    [](const testing::TestParamInfo<ReadingCase> &info) { return std::string(info.param.name); });

TEST(Json, MissingKeyAndWrongContainerReadAsEmptyAndRememberTheFailure)
{
    const JSON document = *JSON::fromData(R"({"a":{"b":null},"list":[10,20]})");
    EXPECT_TRUE(document["a"]["b"].exists()) << "a present null exists";
    EXPECT_TRUE(document["a"]["b"].isNull());

    const JSON missing = document["nope"];
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.lookupError(), JSON::LookupError::notExist);
    EXPECT_EQ(missing.stringValue(), QString());
    EXPECT_EQ(missing.intValue(), 0);
    EXPECT_FALSE(missing.boolValue());

    EXPECT_EQ(document["list"]["x"].lookupError(), JSON::LookupError::wrongType);
    EXPECT_EQ(document["list"][1].intValue(), 20);
    EXPECT_EQ(document["list"][2].lookupError(), JSON::LookupError::indexOutOfBounds);
    EXPECT_FALSE(document["nope"]["deeper"].exists()) << "a lookup on a failed lookup fails too";
}

TEST(Json, OnlyObjectsAndArraysAreAcceptedAsDocuments)
{
    EXPECT_TRUE(JSON::fromData("{}").has_value());
    EXPECT_TRUE(JSON::fromData(" [1] ").has_value());
    for (const char *notADocument : {"", "   ", "42", "\"text\"", "null", "<html></html>", "{\"a\":", "{} {}"})
        EXPECT_FALSE(JSON::fromData(notADocument).has_value()) << notADocument;
    EXPECT_FALSE(JSON::fromData("{\"a\":\"\xff\xfe\"}").has_value()) << "invalid UTF-8";
}

TEST(Json, ValuesOutliveTheDocumentTheyCameFrom)
{
    JSON inner;
    {
        const JSON document = *JSON::fromData(R"({"a":{"b":"kept"}})");
        inner = document["a"];
    }
    EXPECT_EQ(inner["b"].stringValue(), QStringLiteral("kept"));
}

TEST(Json, EqualityComparesValues)
{
    EXPECT_EQ(*JSON::fromData(R"({"a":[1,2]})"), JSON(nlohmann::json::parse(R"({"a":[1,2]})")));
    EXPECT_FALSE(*JSON::fromData(R"({"a":1})") == *JSON::fromData(R"({"a":2})"));
}

} // namespace
