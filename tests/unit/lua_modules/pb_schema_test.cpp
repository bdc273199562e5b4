// Loading descriptor sets and looking into the loaded schema.
#include "pb_lua_fixture.h"

namespace tilehaven::test {
namespace {

class PbSchemaTest : public PbLuaTest {
 protected:
  void SetUp() override {
    PbLuaTest::SetUp();
    LoadFixtures();
  }
};

TEST_F(PbSchemaTest, SmokeRoundTrip) {
  EXPECT_EQ(Run(R"(
    local bytes = pb.encode("fixture3.Player", {name = "a", id = 5, hand = {1, 2, 3}})
    local t = pb.decode("fixture3.Player", bytes)
    eq(t.name, "a") eq(t.id, 5) eq(t.hand, {1, 2, 3})
  )"), "");
}

}  // namespace
}  // namespace tilehaven::test
