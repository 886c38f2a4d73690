#include "base/json_writer.h"

#include <gtest/gtest.h>

namespace vantrel::base {
namespace {

TEST(JsonWriterTest, IndentedRecordWithMapsAndEmptyContainers) {
  JsonWriter w(true);
  w.BeginObject();
  w.Key("version");
  w.Int(5);
  w.Key("params");
  w.Value(nlohmann::json::parse(R"({"z": 1, "a": [true, null], "Type": "x", "type": "y"})"));
  w.Key("empty_obj");
  w.Value(nlohmann::json::object());
  w.Key("empty_list");
  w.BeginArray();
  w.EndArray();
  w.Key("none");
  w.Null();
  w.EndObject();
  EXPECT_EQ(w.str(),
            "{\n"
            "  \"version\": 5,\n"
            "  \"params\": {\n"
            "    \"Type\": \"x\",\n"
            "    \"a\": [\n"
            "      true,\n"
            "      null\n"
            "    ],\n"
            "    \"type\": \"y\",\n"
            "    \"z\": 1\n"
            "  },\n"
            "  \"empty_obj\": {},\n"
            "  \"empty_list\": [],\n"
            "  \"none\": null\n"
            "}");
}

TEST(JsonWriterTest, CompactForm) {
  EXPECT_EQ(MarshalJson(nlohmann::json::parse(R"({"b": [1, {}], "a": "x"})"), false),
            R"({"a":"x","b":[1,{}]})");
  EXPECT_EQ(MarshalJson(nlohmann::json::array(), true), "[]");
}

TEST(JsonWriterTest, Escapes) {
  EXPECT_EQ(JsonQuote("a&b<c>d"), R"("a\u0026b\u003cc\u003ed")");
  EXPECT_EQ(JsonQuote("\"\\\n\r\t\b\f"), R"("\"\\\n\r\t\b\f")");
  EXPECT_EQ(JsonQuote(std::string("\x01\x1f", 2)), R"("\u0001\u001f")");
  EXPECT_EQ(JsonQuote("x\xE2\x80\xA8y\xE2\x80\xA9"), R"("x\u2028y\u2029")");
  EXPECT_EQ(JsonQuote("屏幕 é /"), "\"屏幕 é /\"");
  EXPECT_EQ(JsonQuote("bad\xff"), R"("bad\ufffd")");
}

TEST(JsonWriterTest, NumbersIntegerAndFloatAlike) {
  const struct {
    nlohmann::json v;
    const char* want;
  } cases[] = {
      {32, "32"},         {32.0, "32"},           {-7, "-7"},
      {0.5, "0.5"},       {1e21, "1e+21"},        {1e20, "100000000000000000000"},
      {1.5e-7, "1.5e-7"}, {0.000001, "0.000001"}, {18446744073709551615ULL, "18446744073709551615"},
      {-0.0, "-0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarshalJson(c.v, false), c.want) << c.v.dump();
  }
}

}  // namespace
}  // namespace vantrel::base
